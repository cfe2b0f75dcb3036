#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

namespace vesk {

class Workspace;

// The four tasks that tie a window's life to its workspace: its first
// start, a change of its project, its end, and a file or folder handed to
// it. One object serves all the windows of a run, since it holds the
// run's launch restore. Main thread only.
class WindowLifecycle {
public:
    // Registers the workspace; in the first window of the run only, and
    // only while it has no project, reopens the most recent project folder
    // that still exists when "restoreProject" is on; then begins the
    // document session, loads the console history and starts R. Run once
    // per window.
    void firstTask(Workspace &workspace);
    // The run's launch is about to make its window, on `project` if one
    // was named. R starts as soon as that window's workspace exists,
    // before its views are built and shown: R's own start is the longest
    // step, and the window is made meanwhile.
    void launching(std::optional<QUrl> project);
    // Called by the window once its workspace exists: after launching(),
    // takes the project (or the restored one) and starts R; the first task
    // then skips both. Otherwise nothing.
    void workspaceMade(Workspace &workspace);
    // Called with each workspace just before its first start of R (the
    // start-up trace follows the session from its launch).
    void observeStarts(std::function<void(Workspace &)> observer) { m_startObserver = std::move(observer); }
    // Whether a first task has had its chance at reopening the last project.
    bool launchRestoreDone() const { return m_launchRestoreDone; }

    // The project changed: the document session, the console history and
    // the find results follow it; R is left to whoever changed the project.
    static void projectChanged(Workspace &workspace);
    // The window has gone: the document session ends and the workspace shuts
    // down (history saved, R ended).
    static void disappeared(Workspace &workspace);
    // Paths handed to the window together (a launch's, a drop's): the
    // first existing folder becomes the project and the others open as
    // documents, by their kind, once it is; every further folder opens in
    // a window of its own (the workspace's openWindow hook).
    static void openURLs(Workspace &workspace, const QList<QUrl> &urls);

private:
    void restoreLastProject(Workspace &workspace);
    // Tells the launch's window which other projects kept unsaved text.
    static void nameKeptWork(Workspace &workspace);
    // What a killed run left in the project: the temporary files of its
    // writes are removed (off the main thread) and a replacement it cut
    // short is told.
    static void projectOpened(Workspace &workspace);
    void start(Workspace &workspace);

    bool m_launchRestoreDone = false;
    // Set between launching() and the window's workspaceMade().
    std::optional<std::optional<QUrl>> m_launch;
    QPointer<Workspace> m_startedEarly;
    // The window that had the launch's restore, until its session began.
    QPointer<Workspace> m_launchWindow;
    std::function<void(Workspace &)> m_startObserver;
};

} // namespace vesk
