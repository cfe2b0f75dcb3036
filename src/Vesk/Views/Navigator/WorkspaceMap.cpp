/*
 * Keeps the painted object map in a scroll area that scrolls only vertically. The canvas is laid
 * out to the viewport's width and chooses its own height, so a resize only places the nodes again,
 * while a changed listing or filter rebuilds them.
 */
#include "Views/Navigator/WorkspaceMap.h"

#include "App/Workspace.h"
#include "Views/Navigator/WorkspaceMapCanvas.h"

#include <QResizeEvent>
#include <QScrollBar>

namespace vesk {

WorkspaceMap::WorkspaceMap(Workspace &workspace, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("workspaceMap"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The canvas resizes itself in layOut(); a resizable area would set its size too.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_canvas = new WorkspaceMapCanvas(workspace);
    m_canvas->setAutoFillBackground(false);
    setWidget(m_canvas);
    connect(&workspace.environment(), &EnvironmentListing::environmentChanged, this, &WorkspaceMap::rebuild);
    connect(&workspace.viewState(), &WorkspaceViewState::navigatorFilterChanged, this, &WorkspaceMap::rebuild);
    m_canvas->layOut(viewport()->width());
}

void WorkspaceMap::rebuild()
{
    m_canvas->rebuild();
}

void WorkspaceMap::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    m_canvas->layOut(viewport()->width());
}

} // namespace vesk
