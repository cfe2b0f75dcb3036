#pragma once

#include <QToolButton>

namespace vesk {

class Workspace;

// The toolbar's switch for the inspector column: checked while it shows.
class InspectorButton : public QToolButton {
    Q_OBJECT
public:
    explicit InspectorButton(Workspace &workspace, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintIcon();

    Workspace &m_workspace;
};

} // namespace vesk
