#pragma once

#include "Keys/InspectorTab.h"
#include "Keys/NavigatorTab.h"
#include "App/SidebarMode.h"
#include "App/ViewerProblem.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

// What the window shows, apart from its documents: the navigator column
// (its tab, the assistant or the navigator, the filter, whether it is open,
// the object map), the inspector (its tab and whether it is open), the
// command palette, the object in focus and the viewer pane's page, activity
// and problem. Each property emits its signal only when it changes. Main
// thread only.
class WorkspaceViewState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // ---- the navigator column ----
    NavigatorTab navigatorTab() const { return m_navigator.tab; }
    void setNavigatorTab(NavigatorTab tab);
    // The assistant brought forward also shows the column.
    SidebarMode sidebarMode() const { return m_navigator.mode; }
    void setSidebarMode(SidebarMode mode);
    // The one filter text of the Files, Workspace and Find tabs.
    const QString &navigatorFilter() const { return m_navigator.filter; }
    void setNavigatorFilter(const QString &text);
    // Whether the window shows its left column.
    bool showSidebar() const { return m_navigator.show; }
    void setShowSidebar(bool show);
    // Selects the tab in the navigator and shows the column.
    void showNavigatorTab(NavigatorTab tab);
    // Whether the Workspace tab shows the object map rather than the list.
    bool workspaceShowsMap() const { return m_navigator.map; }
    void setWorkspaceShowsMap(bool map);

    // ---- the inspector and the rest ----

    InspectorTab inspectorTab() const { return m_inspectorTab; }
    void setInspectorTab(InspectorTab tab);
    bool showInspector() const { return m_showInspector; }
    void setShowInspector(bool show);
    // Selects the tab in the inspector and shows the column.
    void showInspectorTab(InspectorTab tab);
    // Whether the command palette is over the window: toggled by its menu
    // item, set by the toolbar, cleared by the palette itself.
    bool showPalette() const { return m_showPalette; }
    void setShowPalette(bool show);
    const std::optional<QString> &focusedObject() const { return m_focusedObject; }
    void setFocusedObject(const std::optional<QString> &name);
    const std::optional<QUrl> &viewerURL() const { return m_viewerURL; }
    // A URL clears the activity and the problem; none leaves them.
    void setViewerURL(const std::optional<QUrl> &url);
    // Raised to make the viewer load the same page again; only grows.
    qint64 viewerReloads() const { return m_viewerReloads; }
    void reloadViewer();
    const std::optional<QString> &viewerActivity() const { return m_viewerActivity; }
    void setViewerActivity(const std::optional<QString> &text);
    const std::optional<ViewerProblem> &viewerProblem() const { return m_viewerProblem; }
    void setViewerProblem(const std::optional<ViewerProblem> &problem);

signals:
    void navigatorTabChanged();
    void sidebarModeChanged();
    void navigatorFilterChanged();
    void showSidebarChanged();
    void workspaceShowsMapChanged();
    void inspectorTabChanged();
    void showInspectorChanged();
    void showPaletteChanged();
    void focusedObjectChanged();
    void viewerURLChanged();
    void viewerReloadsChanged();
    void viewerActivityChanged();
    void viewerProblemChanged();

private:
    struct NavigatorState {
        // A new window starts on the Workspace tab.
        NavigatorTab tab = NavigatorTab::Workspace;
        SidebarMode mode = SidebarMode::Navigator;
        QString filter;
        bool show = true;
        bool map = false;
    } m_navigator;
    InspectorTab m_inspectorTab = InspectorTab::Plots;
    bool m_showInspector = true;
    bool m_showPalette = false;
    std::optional<QString> m_focusedObject;
    std::optional<QUrl> m_viewerURL;
    qint64 m_viewerReloads = 0;
    std::optional<QString> m_viewerActivity;
    std::optional<ViewerProblem> m_viewerProblem;
};

} // namespace vesk
