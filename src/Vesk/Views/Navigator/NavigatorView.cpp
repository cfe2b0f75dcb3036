/*
 * Fills the sidebar with either the navigator or the assistant, as the view state's sidebar mode
 * says. The navigator is a tab bar, the pane of the current tab and, where the tab's row asks for
 * it, a filter bar below. showTab() and showMode() read the view state themselves, so the
 * constructor calls them directly for the first display and the change signals call them later.
 * Panes are replaced at a tab change, while a change of mode just hides and shows.
 */
#include "Views/Navigator/NavigatorView.h"

#include "Views/Assistant/AssistantPane.h"
#include "App/Workspace.h"
#include "Views/Navigator/NavigatorFilterBar.h"
#include "Views/Navigator/NavigatorPanes.h"
#include "Views/Navigator/NavigatorTabBar.h"
#include "Views/WindowColumns.h"

#include <QVBoxLayout>

namespace vesk {

NavigatorView::NavigatorView(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("navigator"));
    setMinimumWidth(int(WindowColumns::sidebarMin));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The navigator stays while the assistant shows, so its tab, filter
    // and panes are as they were when it comes back.
    m_navigator = new QWidget(this);
    column->addWidget(m_navigator, 1);
    m_layout = new QVBoxLayout(m_navigator);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_tabBar = new NavigatorTabBar(workspace, m_navigator);
    m_layout->addWidget(m_tabBar);
    connect(&workspace.viewState(), &WorkspaceViewState::navigatorTabChanged, this, &NavigatorView::showTab);
    connect(&workspace.viewState(), &WorkspaceViewState::sidebarModeChanged, this, &NavigatorView::showMode);
    showTab();
    showMode();
}

AssistantPane *NavigatorView::assistant() const { return m_assistant; }

void NavigatorView::showMode()
{
    const bool assistant = m_workspace.viewState().sidebarMode() == SidebarMode::Assistant;
    // The assistant is made when first shown and kept from then on, so it too comes back as it was
    // left.
    if (assistant && !m_assistant) {
        m_assistant = new AssistantPane(m_workspace, this);
        layout()->addWidget(m_assistant);
    }
    m_navigator->setVisible(!assistant);
    if (m_assistant)
        m_assistant->setVisible(assistant);
}

QSize NavigatorView::sizeHint() const
{
    return {int(WindowColumns::sidebarIdeal), QWidget::sizeHint().height()};
}

void NavigatorView::showTab()
{
    const NavigatorTab tab = m_workspace.viewState().navigatorTab();
    // Without a pane, as on the first call, m_paneTab says nothing yet, so both are tested. A
    // repeated signal for the same tab keeps the pane and its state.
    if (m_pane && tab == m_paneTab)
        return;
    // The old widgets go first. Deleting them also takes them out of the layout, so the new pane
    // lands right under the tab bar and the filter bar below it.
    delete m_pane;
    delete m_filterBar;
    const NavigatorPanes::Pane &pane = NavigatorPanes::pane(tab);
    m_paneTab = tab;
    m_pane = pane.make(m_workspace, m_navigator);
    // Drops a minimum size the pane may have set for itself, so the layout goes by its minimum
    // size hint.
    m_pane->setMinimumSize(0, 0);
    m_layout->addWidget(m_pane, 1);
    if (pane.filterBar) {
        m_filterBar = new NavigatorFilterBar(m_workspace, tab, m_navigator);
        m_layout->addWidget(m_filterBar);
    }
}

} // namespace vesk
