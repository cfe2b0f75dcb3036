/*
 * Keeps one of two widgets, the object list or the object map, in its layout, following the
 * workspace's view state. The constructor and the view state's signal both go through
 * showChoice(), which replaces the widget and may put a fade on top of the swap.
 */
#include "Views/Navigator/WorkspacePane.h"

#include "App/Workspace.h"
#include "Views/Navigator/PaneCrossFade.h"
#include "Views/Navigator/WorkspaceMap.h"
#include "Views/Navigator/WorkspaceNavigator.h"

#include <QVBoxLayout>

namespace vesk {

WorkspacePane::WorkspacePane(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("workspacePane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&workspace.viewState(), &WorkspaceViewState::workspaceShowsMapChanged, this, &WorkspacePane::showChoice);
    showChoice();
}

WorkspaceNavigator *WorkspacePane::list() const { return m_list; }
WorkspaceMap *WorkspacePane::map() const { return m_map; }
PaneCrossFade *WorkspacePane::crossFade() const { return m_fade; }

void WorkspacePane::showChoice()
{
    const bool map = m_workspace.viewState().workspaceShowsMap();
    // The wanted widget is already there, so a repeated signal neither rebuilds it nor starts a
    // fade.
    if (map ? bool(m_map) : bool(m_list))
        return;
    QWidget *before = m_list ? static_cast<QWidget *>(m_list) : m_map;
    // The constructor's own call has no earlier widget, so it never fades.
    if (s_depth > 0 && before && isVisible()) {
        // The picture is taken before the content goes; a fade still
        // running gives way to the new one.
        const QPixmap picture = grab();
        delete m_fade;
        m_fade = new PaneCrossFade(picture, this);
    }
    // Deleting at once clears the QPointer, so list() or map() gives null for the one not shown.
    delete m_list;
    delete m_map;
    QWidget *shown = nullptr;
    if (map)
        shown = m_map = new WorkspaceMap(m_workspace, this);
    else
        shown = m_list = new WorkspaceNavigator(m_workspace, this);
    layout()->addWidget(shown);
}

} // namespace vesk
