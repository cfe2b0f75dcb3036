#include "Views/Navigator/NavigatorView.h"

#include "App/Workspace.h"
#include "Views/Navigator/NavigatorFilterBar.h"
#include "Views/Navigator/NavigatorPanes.h"
#include "Views/Navigator/NavigatorTabBar.h"
#include "Views/Window/WindowColumns.h"

#include <QVBoxLayout>

namespace vesk {

NavigatorView::NavigatorView(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("navigator"));
    setMinimumWidth(int(WindowColumns::sidebarMin));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_tabBar = new NavigatorTabBar(workspace, this);
    m_layout->addWidget(m_tabBar);
    connect(&workspace, &Workspace::navigatorTabChanged, this, &NavigatorView::showTab);
    showTab();
}

QSize NavigatorView::sizeHint() const
{
    return {int(WindowColumns::sidebarIdeal), QWidget::sizeHint().height()};
}

void NavigatorView::showTab()
{
    const NavigatorTab tab = NavigatorPanes::shown(m_workspace.navigatorTab());
    if (m_pane && tab == m_paneTab)
        return;
    delete m_pane;
    delete m_filterBar;
    const NavigatorPanes::Pane *pane = NavigatorPanes::find(tab);
    if (!pane)
        return;
    m_paneTab = tab;
    m_pane = pane->make(m_workspace, this);
    m_pane->setMinimumSize(0, 0);
    m_layout->addWidget(m_pane, 1);
    if (pane->filterBar) {
        m_filterBar = new NavigatorFilterBar(m_workspace, tab, this);
        m_layout->addWidget(m_filterBar);
    }
}

} // namespace vesk
