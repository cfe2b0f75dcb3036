/*
 * Holds the window's view state. Plain setters hand their member, the new value and the matching
 * signal to assignProperty. The compound ones are built from those setters, so one call can send
 * several signals in the order of its steps, and a listener may run between two steps.
 */
#include "App/WorkspaceViewState.h"

#include "Support/AssignProperty.h"

namespace vesk {

using S = WorkspaceViewState;

void S::setNavigatorTab(NavigatorTab tab) { assignProperty(this, m_navigator.tab, tab, &S::navigatorTabChanged); }
void S::setSidebarMode(SidebarMode mode)
{
    // Worked out before the assignment, which overwrites the old mode it compares with. Choosing
    // the assistant while it is already the mode therefore does not reopen a hidden column.
    const bool toAssistant = mode == SidebarMode::Assistant && m_navigator.mode != SidebarMode::Assistant;
    assignProperty(this, m_navigator.mode, mode, &S::sidebarModeChanged);
    // Whoever brings the assistant forward expects to see it.
    if (toAssistant)
        setShowSidebar(true);
}
void S::setNavigatorFilter(const QString &text)
{
    assignProperty(this, m_navigator.filter, text, &S::navigatorFilterChanged);
}
void S::setShowSidebar(bool show) { assignProperty(this, m_navigator.show, show, &S::showSidebarChanged); }
void S::showNavigatorTab(NavigatorTab tab)
{
    setSidebarMode(SidebarMode::Navigator);
    setNavigatorTab(tab);
    // Needed here because setSidebarMode opens the column only for the assistant.
    setShowSidebar(true);
}
void S::setWorkspaceShowsMap(bool map) { assignProperty(this, m_navigator.map, map, &S::workspaceShowsMapChanged); }

void S::setInspectorTab(InspectorTab tab) { assignProperty(this, m_inspectorTab, tab, &S::inspectorTabChanged); }
void S::setShowInspector(bool show) { assignProperty(this, m_showInspector, show, &S::showInspectorChanged); }
void S::showInspectorTab(InspectorTab tab)
{
    setInspectorTab(tab);
    setShowInspector(true);
}
void S::setShowPalette(bool show) { assignProperty(this, m_showPalette, show, &S::showPaletteChanged); }
void S::setFocusedObject(const std::optional<QString> &name)
{
    assignProperty(this, m_focusedObject, name, &S::focusedObjectChanged);
}
void S::setViewerURL(const std::optional<QUrl> &url)
{
    // A page replaces whatever ran or failed before it, also when it is the
    // page already shown.
    if (url) {
        // Cleared before the URL is assigned, so a listener of viewerURLChanged already finds no
        // activity or problem.
        setViewerActivity(std::nullopt);
        setViewerProblem(std::nullopt);
    }
    assignProperty(this, m_viewerURL, url, &S::viewerURLChanged);
}
void S::reloadViewer()
{
    // A counter, because assigning the URL already shown would send no signal.
    ++m_viewerReloads;
    emit viewerReloadsChanged();
}
void S::setViewerActivity(const std::optional<QString> &text)
{
    assignProperty(this, m_viewerActivity, text, &S::viewerActivityChanged);
}
void S::setViewerProblem(const std::optional<ViewerProblem> &problem)
{
    assignProperty(this, m_viewerProblem, problem, &S::viewerProblemChanged);
}

} // namespace vesk
