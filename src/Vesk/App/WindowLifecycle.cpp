#include "App/WindowLifecycle.h"

#include "Preferences/Preferences.h"
#include "App/RecentProjects.h"
#include "App/Workspace.h"
#include "App/WorkspaceRegistry.h"
#include "Panes/DocumentStore.h"

#include <QFileInfo>

namespace vesk {

void WindowLifecycle::firstTask(Workspace &workspace)
{
    workspace.registry().add(&workspace);
    const bool startedEarly = m_startedEarly == &workspace;
    if (startedEarly)
        m_startedEarly.clear();
    else
        restoreLastProject(workspace);
    if (workspace.hooks().beginSession)
        workspace.hooks().beginSession(workspace);
    workspace.loadHistory();
    if (!startedEarly)
        start(workspace);
}

void WindowLifecycle::launching(std::optional<QUrl> project)
{
    m_launch = std::move(project);
}

void WindowLifecycle::workspaceMade(Workspace &workspace)
{
    if (!m_launch)
        return;
    const std::optional<QUrl> project = *std::exchange(m_launch, std::nullopt);
    if (project)
        workspace.setProject(*project);
    restoreLastProject(workspace);
    start(workspace);
    m_startedEarly = &workspace;
}

void WindowLifecycle::start(Workspace &workspace)
{
    if (m_startObserver)
        m_startObserver(workspace);
    workspace.startR(true);
}

void WindowLifecycle::restoreLastProject(Workspace &workspace)
{
    const bool restoreDone = std::exchange(m_launchRestoreDone, true);
    if (!restoreDone && !workspace.projectURL() && workspace.preferences().restoreProject()) {
        const QList<QUrl> recent = RecentProjects::all(workspace.preferences());
        // The recent list keeps its order: reopening is no new use.
        if (!recent.isEmpty())
            workspace.setProject(recent.first());
    }
}

void WindowLifecycle::projectChanged(Workspace &workspace)
{
    if (workspace.hooks().beginSession)
        workspace.hooks().beginSession(workspace);
    workspace.loadHistory();
    if (workspace.hooks().searchAgain)
        workspace.hooks().searchAgain(workspace);
}

void WindowLifecycle::disappeared(Workspace &workspace)
{
    if (workspace.hooks().endSession)
        workspace.hooks().endSession(workspace);
    workspace.shutDown();
}

void WindowLifecycle::openURL(Workspace &workspace, const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    if (info.exists() && info.isDir())
        workspace.openProject(url);
    else
        workspace.documents().open(url, false);
}

} // namespace vesk
