#include "App/WorkspaceViewState.h"

#include "Support/AssignProperty.h"

namespace vesk {

using S = WorkspaceViewState;

void S::setInspectorTab(InspectorTab tab) { assignProperty(this, m_inspectorTab, tab, &S::inspectorTabChanged); }
void S::setShowInspector(bool show) { assignProperty(this, m_showInspector, show, &S::showInspectorChanged); }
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
        setViewerActivity(std::nullopt);
        setViewerProblem(std::nullopt);
    }
    assignProperty(this, m_viewerURL, url, &S::viewerURLChanged);
}
void S::reloadViewer()
{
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
