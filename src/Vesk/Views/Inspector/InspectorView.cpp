#include "Views/Inspector/InspectorView.h"

#include "App/Workspace.h"
#include "Views/Inspector/InspectorTabBar.h"
#include "Views/Help/HelpPane.h"
#include "Views/Plots/PlotsPane.h"
#include "Views/Viewer/ViewerPane.h"
#include "Views/Web/WindowWebProfile.h"
#include "Views/WindowColumns.h"

#include <QVBoxLayout>

#include <utility>

namespace vesk {

namespace {

QWidget *plotsPane(Workspace &workspace, QWidget *parent)
{
    return new PlotsPane(workspace, parent);
}

QWidget *helpPane(Workspace &workspace, QWidget *parent)
{
    return new HelpPane(workspace, WindowWebProfile::of(parent, workspace), parent);
}

QWidget *viewerPane(Workspace &workspace, QWidget *parent)
{
    return new ViewerPane(workspace, WindowWebProfile::of(parent, workspace), parent);
}

// The panes of the tabs.
const std::pair<InspectorTab, InspectorView::PaneFactory> paneTable[] = {
    {InspectorTab::Plots, plotsPane},
    {InspectorTab::Help, helpPane},
    {InspectorTab::Viewer, viewerPane},
};

} // namespace

InspectorView::PaneFactory InspectorView::paneFactory(InspectorTab tab)
{
    for (const auto &[entry, factory] : paneTable) {
        if (entry == tab)
            return factory;
    }
    return nullptr;
}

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
    if (m_hasPane && tab == m_paneTab)
        return;
    delete m_pane;
    m_paneTab = tab;
    m_hasPane = true;
    if (const PaneFactory factory = paneFactory(tab)) {
        m_pane = factory(m_workspace, m_area);
        m_area->layout()->addWidget(m_pane);
    }
}

} // namespace vesk
