/*
 * Stacks the tab bar over an area that holds one pane at a time. The view state's tab signal
 * drives showPane(), which swaps the old pane for a new one built from the pane table, so a pane's
 * own widget state does not survive a change of tab.
 */
#include "Views/Inspector/InspectorView.h"

#include "App/Workspace.h"
#include "Views/Inspector/InspectorPanes.h"
#include "Views/Inspector/InspectorTabBar.h"
#include "Views/WindowColumns.h"

#include <QVBoxLayout>

namespace vesk {

InspectorView::InspectorView(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("inspector"));
    setMinimumSize(0, 0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabBar = new InspectorTabBar(workspace, this);
    column->addWidget(m_tabBar);
    m_area = new QWidget(this);
    m_area->setMinimumSize(0, 0);
    auto *area = new QVBoxLayout(m_area);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    column->addWidget(m_area, 1);
    connect(&workspace.viewState(), &WorkspaceViewState::inspectorTabChanged, this, &InspectorView::showPane);
    showPane();
}

QSize InspectorView::sizeHint() const
{
    return QSize(int(WindowColumns::inspectorIdeal), QWidget::sizeHint().height());
}

void InspectorView::showPane()
{
    const InspectorTab tab = m_workspace.viewState().inspectorTab();
    // m_paneTab starts as Plots before any pane exists, so without m_hasPane the first call would
    // build nothing for that tab.
    if (m_hasPane && tab == m_paneTab)
        return;
    if (m_pane) {
        // Hidden and taken out of the layout at once, since deleteLater leaves the old pane alive
        // beside the new one for a while.
        m_pane->hide();
        m_area->layout()->removeWidget(m_pane);
        m_pane->deleteLater();
    }
    m_paneTab = tab;
    m_hasPane = true;
    m_pane = InspectorPanes::pane(tab).make(m_workspace, m_area);
    m_area->layout()->addWidget(m_pane);
}

} // namespace vesk
