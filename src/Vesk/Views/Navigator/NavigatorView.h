#pragma once

#include "Keys/NavigatorTab.h"
#include "Views/Navigator/NavigatorFilterBar.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace vesk {

class AssistantPane;
class NavigatorTabBar;
class Workspace;

// The window's left column: the tab bar, the pane of the selected tab
// (Files while the selected tab has no pane yet) and, on tabs that have
// one, the filter bar. A pane is made anew each time its tab is selected
// and the previous one destroyed; what must outlive it lives in the
// workspace.
class NavigatorView : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorView(Workspace &workspace, QWidget *parent = nullptr);

    NavigatorTabBar *tabBar() const { return m_tabBar; }
    // The pane shown now, and the tab it belongs to.
    QWidget *pane() const { return m_pane; }
    NavigatorTab paneTab() const { return m_paneTab; }
    // None on tabs without one.
    NavigatorFilterBar *filterBar() const { return m_filterBar; }
    // The navigator's parts, hidden while the column shows the assistant.
    QWidget *navigator() const { return m_navigator; }
    // Made the first time the column shows the assistant; none before.
    AssistantPane *assistant() const;
    // The column opens at its ideal width; the window caps it.
    QSize sizeHint() const override;

private:
    void showTab();
    void showMode();

    Workspace &m_workspace;
    QWidget *m_navigator = nullptr;
    QPointer<AssistantPane> m_assistant;
    QVBoxLayout *m_layout = nullptr;
    NavigatorTabBar *m_tabBar = nullptr;
    QPointer<QWidget> m_pane;
    NavigatorTab m_paneTab = NavigatorTab::Files;
    QPointer<NavigatorFilterBar> m_filterBar;
};

} // namespace vesk
