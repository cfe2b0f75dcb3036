#include "App/Workspace.h"

#include "GuardedContinuation.h"
#include "Preferences/Preferences.h"
#include "App/RecentProjects.h"
#include "PathText.h"
#include "Panes/DocumentStore.h"
#include "App/WorkspaceRegistry.h"
#include "R/RLiteral.h"

#include <QWidget>

namespace vesk {

namespace {

QString folderName(const QUrl &folder)
{
    return PathText::displayName(PathText::lastComponent(folder.toLocalFile()));
}

bool sameFolder(const QUrl &a, const QUrl &b)
{
    return PathText::standardized(a.toLocalFile()) == PathText::standardized(b.toLocalFile());
}

// Another window's workspace on the folder, if any.
Workspace *otherHolder(const Workspace &workspace, const QUrl &folder)
{
    for (Workspace *other : workspace.registry().all()) {
        if (other != &workspace && other->window() && other->projectURL() && sameFolder(*other->projectURL(), folder))
            return other;
    }
    return nullptr;
}

void bringForward(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

// Brings forward another window that has the folder open, as the project's
// most recent use; none when no other window has it.
Workspace *forwardedToHolder(const Workspace &workspace, const QUrl &folder)
{
    Workspace *holder = otherHolder(workspace, folder);
    if (!holder)
        return nullptr;
    RecentProjects::add(workspace.preferences(), folder);
    bringForward(holder->window());
    return holder;
}

void openFiles(Workspace &workspace, const QList<QUrl> &files)
{
    for (const QUrl &file : files)
        workspace.documents().open(file, false);
}

} // namespace

void Workspace::setProject(const QUrl &folder)
{
    // A filter typed for the last project's files would hide the new one's.
    if (!m_projectURL || !sameFolder(*m_projectURL, folder))
        m_viewState->setNavigatorFilter(QString());
    setProjectURL(folder);
    m_environment->setWorkingDirectory(folder.toLocalFile());
}

void Workspace::openProject(const QUrl &folder, const QList<QUrl> &files)
{
    // Every way to open a project comes here: a project that another window
    // has open brings that window forward, so one project never has two
    // windows, two R sessions and its files editable twice.
    if (Workspace *holder = forwardedToHolder(*this, folder)) {
        openFiles(*holder, files);
        return;
    }
    if (!m_projectURL || sameFolder(*m_projectURL, folder)) {
        openProjectNow(folder, files);
        return;
    }
    // The switch puts this project's scripts away: unsaved text that only
    // the window holds is asked about first, as closing does.
    documents().reviewBeforePuttingAway(guarded(this, [this, folder, files](bool proceed) {
        if (!proceed) {
            // The project stays; the files asked for open all the same.
            openFiles(*this, files);
        } else if (Workspace *holder = forwardedToHolder(*this, folder)) {
            openFiles(*holder, files);
        } else {
            openProjectNow(folder, files);
        }
    }));
}

void Workspace::openProjectNow(const QUrl &folder, const QList<QUrl> &files)
{
    const RSession::Status::Kind status = m_session.status().kind();
    if (status == RSession::Status::Kind::NotStarted || status == RSession::Status::Kind::Stopped) {
        setProject(folder);
        RecentProjects::add(m_preferences, folder);
        startR(true);
    } else if (m_projectURL && sameFolder(*m_projectURL, folder)) {
        RecentProjects::add(m_preferences, folder);
    } else if (status != RSession::Status::Kind::Starting && (!m_environment->objects().isEmpty() || isBusy())) {
        confirmProjectSwitch(folder, files);
        return;
    } else {
        switchProject(folder);
    }
    // After the project's own tabs came back.
    openFiles(*this, files);
}

void Workspace::switchProject(const QUrl &folder)
{
    setProject(folder);
    RecentProjects::add(m_preferences, folder);
    if (m_preferences.clearConsoleOnRestart())
        m_console.clear();
    m_console.note(QStringLiteral("Restarting R in \u201C") + folderName(folder) + QStringLiteral("\u201D\u2026"));
    resetSessionState();
    startR(true);
}

void Workspace::confirmProjectSwitch(const QUrl &folder, const QList<QUrl> &files)
{
    WorkspaceAlert alert;
    alert.message = QStringLiteral("Switch to \u201C") + folderName(folder) + QStringLiteral("\u201D and restart R?");
    alert.informativeText =
        isBusy() ? QStringLiteral("R is still running. Switching stops it, and objects in the current session will be lost.")
                 : QStringLiteral("Objects in the current session will be lost.");
    alert.buttons = {QStringLiteral("Restart"), QStringLiteral("Cancel")};
    // On this window, whose R restarts, whichever window is in front.
    present(alert, guarded(this, [this, folder, files](int answer) {
        if (answer != 0) {
            openFiles(*this, files);
            return;
        }
        // Another window may have opened the project while the question
        // waited.
        if (Workspace *holder = forwardedToHolder(*this, folder)) {
            openFiles(*holder, files);
            return;
        }
        switchProject(folder);
        openFiles(*this, files);
    }));
}

void Workspace::chooseProject()
{
    const DocumentPlatform::FolderPanel panel{
        QStringLiteral("Choose a project folder. R starts there and the sidebar shows its files."),
        QStringLiteral("Open"), std::nullopt};
    documents().platform().folderPanel(panel, this, guarded(this, [this](const std::optional<QString> &folder) {
        if (folder)
            openProject(QUrl::fromLocalFile(*folder));
    }));
}

void Workspace::chooseWorkingDirectory()
{
    const DocumentPlatform::FolderPanel panel{QString(), QStringLiteral("Choose"), m_environment->workingDirectory()};
    documents().platform().folderPanel(panel, this, guarded(this, [this](const std::optional<QString> &folder) {
        if (folder)
            run(QStringLiteral("setwd(") + RLiteral::string(*folder) + QLatin1Char(')'), ExecOrigin::console(),
                std::nullopt, 1);
    }));
}

void Workspace::confirmClearWorkspace()
{
    const qsizetype count = m_environment->objects().size();
    WorkspaceAlert alert;
    alert.message = QStringLiteral("Remove all objects from the workspace?");
    alert.informativeText = QStringLiteral("This removes ") + QString::number(count) +
                            (count == 1 ? QStringLiteral(" object") : QStringLiteral(" objects")) +
                            QStringLiteral(" from the global environment. It can\u2019t be undone.");
    alert.buttons = {QStringLiteral("Remove All"), QStringLiteral("Cancel")};
    present(alert, guarded(this, [this](int answer) {
        if (answer == 0)
            run(QStringLiteral("rm(list = ls(all.names = TRUE))"), ExecOrigin::console(), std::nullopt, 1);
    }));
}

} // namespace vesk
