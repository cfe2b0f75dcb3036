#pragma once

#include <QList>
#include <QWidget>

namespace vesk {

class NavigatorTabButton;
class Workspace;

// The row of the navigator's tab buttons, one for each tab, on a faint
// capsule, centred in the column. A click selects its tab, without
// animation; a tab's button alerts as its pane's row says.
class NavigatorTabBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorTabBar(Workspace &workspace, QWidget *parent = nullptr);

    const QList<NavigatorTabButton *> &buttons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void update();

    Workspace &m_workspace;
    QList<NavigatorTabButton *> m_buttons;
};

} // namespace vesk
