/*
 * Orders the steps of a window's life: registration, project, document session, history, start of
 * R, and its end. The launch's window takes an early path: launching() stores the project,
 * workspaceMade() takes it and starts R, and firstTask() then skips both steps. Without that path
 * firstTask() does them itself. A flag set at the first restore attempt keeps later windows from
 * reopening the last project.
 */
#include "App/WindowLifecycle.h"

#include "Preferences/Preferences.h"
#include "App/RecentProjects.h"
#include "App/Workspace.h"
#include "App/WorkspaceRegistry.h"
#include "Panes/DocumentStore.h"

#include "PathText.h"
#include "Panes/FindReplacer.h"
#include "TemporaryLeftovers.h"

#include <QThreadPool>

#include <QFileInfo>

#include <algorithm>

namespace vesk {

void WindowLifecycle::firstTask(Workspace &workspace)
{
    workspace.registry().add(&workspace);
    const bool startedEarly = m_startedEarly == &workspace;
    if (startedEarly)
        m_startedEarly.clear();
    else
        restoreLastProject(workspace);
    // Comes after the restore, so the session begins with the project already set.
    if (workspace.hooks().beginSession)
        workspace.hooks().beginSession(workspace);
    projectOpened(workspace);
    if (m_launchWindow == &workspace) {
        // restoreLastProject() set this, just above or earlier from workspaceMade(). It does so
        // once in a run, so the kept work is named once.
        m_launchWindow.clear();
        nameKeptWork(workspace);
    }
    workspace.loadHistory();
    if (!startedEarly)
        start(workspace);
}

void WindowLifecycle::nameKeptWork(Workspace &workspace)
{
    // Only the last project comes back by itself; the unsaved text other
    // windows left behind is named here, to be opened on a click.
    QList<QUrl> candidates;
    const auto isOpen = [&](const QUrl &folder) {
        const QString path = PathText::standardized(folder.toLocalFile());
        const QList<Workspace *> open = workspace.registry().all();
        return std::any_of(open.cbegin(), open.cend(), [&](Workspace *other) {
            return other->projectURL() && PathText::standardized(other->projectURL()->toLocalFile()) == path;
        });
    };
    for (const QUrl &folder : RecentProjects::all(workspace.preferences())) {
        if (!isOpen(folder))
            candidates.append(folder);
    }
    // A window without a project; this one holds that session when it has
    // no project itself.
    candidates.append(QUrl());
    workspace.documents().setKeptElsewhere(DocumentStore::projectsWithKeptWork(candidates));
}

void WindowLifecycle::launching(std::optional<QUrl> project)
{
    m_launch = std::move(project);
}

void WindowLifecycle::workspaceMade(Workspace &workspace)
{
    if (!m_launch)
        return;
    // The outer optional says that a launch is under way, the inner one whether it named a
    // project. The exchange empties the outer one, so the next window takes the ordinary path.
    const std::optional<QUrl> project = *std::exchange(m_launch, std::nullopt);
    if (project)
        workspace.setProject(*project);
    // Called even when a project was named: it uses up the run's restore and leaves a project that
    // is set alone.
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
    // Set before the preference is read, so a first window that restores nothing still uses up the
    // one chance.
    const bool restoreDone = std::exchange(m_launchRestoreDone, true);
    if (!restoreDone)
        m_launchWindow = &workspace;
    if (!restoreDone && !workspace.projectURL() && workspace.preferences().restoreProject()) {
        const QList<QUrl> recent = RecentProjects::all(workspace.preferences());
        // The recent list keeps its order: reopening is no new use.
        if (!recent.isEmpty())
            workspace.setProject(recent.first());
    }
}

void WindowLifecycle::projectOpened(Workspace &workspace)
{
    if (!workspace.projectURL())
        return;
    const QString folder = PathText::standardized(workspace.projectURL()->toLocalFile());
    // The job holds its own copy of the path, since it may run after the workspace has gone.
    QThreadPool::globalInstance()->start([folder] { TemporaryLeftovers::sweepWritesBelow(folder); });
    workspace.findReplacer().tellCutShortReplacements(folder);
}

void WindowLifecycle::projectChanged(Workspace &workspace)
{
    if (workspace.hooks().beginSession)
        workspace.hooks().beginSession(workspace);
    projectOpened(workspace);
    workspace.loadHistory();
    if (workspace.hooks().searchAgain)
        workspace.hooks().searchAgain(workspace);
}

void WindowLifecycle::disappeared(Workspace &workspace)
{
    // The session ends first, before shutDown() ends R.
    if (workspace.hooks().endSession)
        workspace.hooks().endSession(workspace);
    workspace.shutDown();
}

void WindowLifecycle::openURLs(Workspace &workspace, const QList<QUrl> &urls)
{
    std::optional<QUrl> project;
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        const QFileInfo info(url.toLocalFile());
        // A path that does not exist counts as a file here. Given a file, folder P and folder Q, P
        // becomes the project, the file opens with it and Q goes to the openWindow hook.
        if (!info.exists() || !info.isDir())
            files.append(url);
        else if (!project)
            project = url;
        else if (workspace.hooks().openWindow)
            workspace.hooks().openWindow(url);
    }
    if (project)
        workspace.openProject(*project, files);
    else
        for (const QUrl &file : files)
            workspace.documents().open(file, false);
}

} // namespace vesk
