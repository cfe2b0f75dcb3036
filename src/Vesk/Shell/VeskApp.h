#pragma once

#include "App/WindowLifecycle.h"
#include "App/Workspace.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QSessionManager;

namespace vesk {

class Preferences;
class WorkspaceRegistry;
class WorkspaceWindow;

// The application as a whole: its workspace windows, the paths a launch
// opens, the quit request with its review of unsaved scripts, and what the
// application's activation and the desktop's logout ask of every window.
// Main thread only.
class VeskApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        // What every window's workspace is made with; the hooks and the
        // registry included.
        Workspace::Services services;
        // Ends the run once the quit has shut everything down.
        std::function<void()> terminate;
    };

    VeskApp(Preferences &preferences, Options options, QObject *parent = nullptr);
    ~VeskApp() override;

    // The first window of the run, with the launch's absolute paths: the
    // first folder is the project before R first starts, so R starts once,
    // there; the files open once the window has started, and each further
    // folder in a window of its own.
    WorkspaceWindow *launch(const QStringList &paths);
    // A new window; on `project` from its start when one is given.
    WorkspaceWindow *newWindow(const std::optional<QUrl> &project = std::nullopt);
    // Paths a later launch handed over, taken as a launch takes them: to
    // the last active window, which comes to the front (the files once the
    // project is open there); no paths only bring it forward. A project
    // that a window has open takes the files there, and a file that a
    // window has open brings that window forward instead.
    void open(const QStringList &paths);
    // The window whose project is the folder, if any.
    WorkspaceWindow *windowOnProject(const QString &folder) const;
    // The window with the file open in a tab, if any.
    WorkspaceWindow *windowWithFile(const QUrl &file) const;
    // Reviews the windows that have unsaved scripts one after another, each
    // brought to the front; any cancel keeps everything running. Then every
    // window's document session ends and its workspace shuts down.
    void quit();
    bool isQuitting() const { return m_quitting; }

    QList<WorkspaceWindow *> windows() const;
    WorkspaceWindow *lastActiveWindow() const;
    WindowLifecycle &lifecycle() { return m_lifecycle; }
    WorkspaceRegistry &registry() const;

    // The application became active, or stopped being so: every window's
    // scripts are checked against their files, or their autosaves flushed.
    void applicationStateChanged(Qt::ApplicationState state);
    // The desktop's logout: with unsaved scripts it is refused and the
    // quit review runs instead; otherwise everything shuts down for it.
    void commitData(QSessionManager &manager);

private:
    void reviewNext(QList<QPointer<Workspace>> pending, QList<QPointer<Workspace>> all);
    void finishTermination(const QList<QPointer<Workspace>> &all);
    void track(WorkspaceWindow *window);

    Preferences &m_preferences;
    Options m_options;
    WindowLifecycle m_lifecycle;
    QList<QPointer<WorkspaceWindow>> m_windows;
    QPointer<WorkspaceWindow> m_lastActive;
    bool m_quitting = false;
    bool m_toldUnreadableSettings = false;
};

} // namespace vesk
