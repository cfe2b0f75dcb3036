#pragma once

#include <QToolButton>

namespace vesk {

class Workspace;

// The toolbar's switch of the left column between the navigator and the
// assistant: the filled symbol while the assistant shows, and a badge with
// the number of approval cards that wait now, across every conversation,
// while the assistant is not shown or a conversation waits for the user out
// of sight.
class AssistantButton : public QToolButton {
    Q_OBJECT
public:
    explicit AssistantButton(Workspace &workspace, QWidget *parent = nullptr);

    // The number on the badge; 0 while none is painted.
    qsizetype badgeCount() const;
    bool showsBadge() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintIcon();

    Workspace &m_workspace;
};

} // namespace vesk
