#include "Shell/VeskApp.h"

#include "App/RecentProjects.h"
#include "App/WorkspaceRegistry.h"
#include "GuardedContinuation.h"
#include "PathText.h"
#include "Panes/DocumentStore.h"
#include "Panes/FileTreeModel.h"
#include "Preferences/Preferences.h"
#include "Views/Window/WorkspaceWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>

#include <algorithm>

namespace vesk {

namespace {

bool needsSaving(Workspace &workspace)
{
    for (const std::shared_ptr<EditorDocument> &script : workspace.documents().scripts()) {
        if (script->needsSave())
            return true;
    }
    return false;
}

void bringForward(WorkspaceWindow *window)
{
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

QList<QPointer<Workspace>> guarded(const QList<Workspace *> &workspaces)
{
    QList<QPointer<Workspace>> out;
    for (Workspace *workspace : workspaces)
        out.append(workspace);
    return out;
}

} // namespace

VeskApp::VeskApp(Preferences &preferences, Options options, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_options(std::move(options))
{
    if (!m_options.services.registry)
        m_options.services.registry = &WorkspaceRegistry::shared();
    if (!m_options.terminate)
        m_options.terminate = [] { QCoreApplication::exit(0); };
    if (!m_options.services.hooks.openWindow) {
        m_options.services.hooks.openWindow = [this](const QUrl &project) {
            // One project, one window: the one that has it comes forward.
            if (WorkspaceWindow *holder = project.isEmpty() ? nullptr : windowOnProject(project.toLocalFile()))
                bringForward(holder);
            else
                newWindow(project.isEmpty() ? std::nullopt : std::optional<QUrl>(project));
        };
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &VeskApp::applicationStateChanged);
        connect(app, &QGuiApplication::commitDataRequest, this, &VeskApp::commitData);
    }
    // The preferences belong to no window: their failure goes to the one
    // the user was last in.
    connect(&m_preferences, &Preferences::saveFailed, this, [this](const QString &message) {
        if (WorkspaceWindow *window = lastActiveWindow())
            window->workspace().showProblem(
                message, QStringLiteral("The settings file keeps what it held; Vesk tries again with the next change."));
    });
}

VeskApp::~VeskApp()
{
    // The windows end their workspaces as they go.
    for (const QPointer<WorkspaceWindow> &window : std::as_const(m_windows))
        delete window.data();
}

WorkspaceRegistry &VeskApp::registry() const
{
    return *m_options.services.registry;
}

QList<WorkspaceWindow *> VeskApp::windows() const
{
    QList<WorkspaceWindow *> out;
    for (const QPointer<WorkspaceWindow> &window : m_windows) {
        if (window)
            out.append(window.data());
    }
    return out;
}

WorkspaceWindow *VeskApp::lastActiveWindow() const
{
    if (m_lastActive)
        return m_lastActive;
    const QList<WorkspaceWindow *> open = windows();
    return open.isEmpty() ? nullptr : open.last();
}

void VeskApp::track(WorkspaceWindow *window)
{
    m_windows.removeIf([](const QPointer<WorkspaceWindow> &w) { return w.isNull(); });
    m_windows.append(window);
    QPointer<WorkspaceWindow> guard(window);
    connect(window, &WorkspaceWindow::activated, this, [this, guard] { m_lastActive = guard; });
}

WorkspaceWindow *VeskApp::newWindow(const std::optional<QUrl> &project)
{
    if (project) {
        // The project before R first starts, as at launch.
        RecentProjects::add(m_preferences, *project);
        m_lifecycle.launching(project);
    }
    auto *window = new WorkspaceWindow(m_preferences, m_options.services, m_lifecycle);
    window->setAttribute(Qt::WA_DeleteOnClose);
    track(window);
    window->show();
    return window;
}

WorkspaceWindow *VeskApp::launch(const QStringList &paths)
{
    std::optional<QUrl> project;
    QList<QUrl> others;
    for (const QString &path : paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        const QFileInfo info(path);
        if (!project && info.exists() && info.isDir()) {
            project = url;
            RecentProjects::add(m_preferences, url);
            continue;
        }
        others.append(url);
    }
    m_lifecycle.launching(project);
    auto *window = new WorkspaceWindow(m_preferences, m_options.services, m_lifecycle);
    window->setAttribute(Qt::WA_DeleteOnClose);
    track(window);
    // Once the window has started on the project: the files in it, further
    // folders in windows of their own.
    if (!others.isEmpty())
        window->openURLs(project ? QList<QUrl>{*project} + others : others);
    window->show();
    // Told once: the copy is out of the way, so the next start reads a
    // good file or none.
    if (const std::optional<QString> &copy = m_preferences.unreadableCopy(); copy && !m_toldUnreadableSettings) {
        m_toldUnreadableSettings = true;
        const auto [message, detail] = Preferences::unreadableNotice(*copy);
        window->workspace().showProblem(message, detail);
    }
    return window;
}

WorkspaceWindow *VeskApp::windowOnProject(const QString &folder) const
{
    const QString wanted = PathText::standardized(folder);
    for (WorkspaceWindow *window : windows()) {
        const std::optional<QUrl> &project = window->workspace().projectURL();
        if (project && PathText::standardized(project->toLocalFile()) == wanted)
            return window;
    }
    return nullptr;
}

void VeskApp::open(const QStringList &paths)
{
    // As at launch: the first folder is the project and the files open in
    // its window; a further folder opens in a window of its own. A project
    // or a file that a window has open brings that window forward, so two
    // windows never hold one project without the user asking for it.
    QList<QUrl> rest;
    WorkspaceWindow *target = nullptr;
    WorkspaceWindow *raised = nullptr;
    bool projectSeen = false;
    for (const QString &path : paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        if (QFileInfo(path).isDir()) {
            const bool isProject = !std::exchange(projectSeen, true);
            if (WorkspaceWindow *holder = windowOnProject(path)) {
                if (isProject) {
                    // Kept, so the files follow it there.
                    target = holder;
                    rest.prepend(url);
                } else {
                    raised = holder;
                }
                continue;
            }
        } else if (WorkspaceWindow *holder = windowWithFile(url)) {
            // Its tab is selected there.
            holder->openURL(url);
            raised = holder;
            continue;
        }
        rest.append(url);
    }
    if (target && rest.size() == 1) {
        // Nothing but the project: its window comes forward, as it is.
        bringForward(target);
        return;
    }
    if (rest.isEmpty()) {
        if (raised)
            bringForward(raised);
        return;
    }
    WorkspaceWindow *window = target ? target : lastActiveWindow();
    if (!window) {
        // A new window starts on the project, so R starts once, there.
        const auto folder = std::find_if(rest.cbegin(), rest.cend(),
                                         [](const QUrl &url) { return QFileInfo(url.toLocalFile()).isDir(); });
        window = newWindow(folder == rest.cend() ? std::nullopt : std::optional<QUrl>(*folder));
    }
    bringForward(window);
    window->openURLs(rest);
}

WorkspaceWindow *VeskApp::windowWithFile(const QUrl &file) const
{
    for (WorkspaceWindow *window : windows()) {
        if (window->workspace().documents().script(file))
            return window;
    }
    return nullptr;
}

void VeskApp::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    const QList<QPointer<Workspace>> all = guarded(registry().all());
    QList<QPointer<Workspace>> pending;
    for (const QPointer<Workspace> &workspace : all) {
        if (needsSaving(*workspace))
            pending.append(workspace);
    }
    reviewNext(pending, all);
}

void VeskApp::reviewNext(QList<QPointer<Workspace>> pending, QList<QPointer<Workspace>> all)
{
    while (!pending.isEmpty() && !pending.first())
        pending.removeFirst();
    if (pending.isEmpty()) {
        finishTermination(all);
        m_options.terminate();
        return;
    }
    Workspace *workspace = pending.takeFirst();
    if (QWidget *window = workspace->window()) {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
    DocumentStore &documents = workspace->documents();
    documents.reviewUnsaved(documents.scripts(), guarded(this, [this, pending, all](bool proceed) {
        if (!proceed) {
            // Nothing is shut down; what was saved on the way stays saved.
            m_quitting = false;
            return;
        }
        reviewNext(pending, all);
    }));
}

void VeskApp::finishTermination(const QList<QPointer<Workspace>> &all)
{
    for (const QPointer<Workspace> &workspace : all) {
        if (!workspace)
            continue;
        if (workspace->hooks().endSession)
            workspace->hooks().endSession(*workspace);
        workspace->shutDown();
    }
}

void VeskApp::applicationStateChanged(Qt::ApplicationState state)
{
    for (Workspace *workspace : registry().all()) {
        const WorkspaceHooks &hooks = workspace->hooks();
        if (state == Qt::ApplicationActive) {
            workspace->documents().checkDisk();
            workspace->files().refresh();
        } else {
            if (hooks.flushAutosave)
                hooks.flushAutosave(*workspace);
            if (hooks.flushConversations)
                hooks.flushConversations(*workspace);
        }
    }
}

void VeskApp::commitData(QSessionManager &manager)
{
    const QList<Workspace *> all = registry().all();
    const bool unsaved = std::any_of(all.cbegin(), all.cend(), [](Workspace *w) { return needsSaving(*w); });
    if (!unsaved) {
        finishTermination(guarded(all));
        return;
    }
    // The review asks over the windows; the logout waits for another try.
    if (manager.allowsInteraction())
        manager.cancel();
    QTimer::singleShot(0, this, guarded(this, [this] { quit(); }));
}

} // namespace vesk
