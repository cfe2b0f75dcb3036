// The registry and the tasks that tie a window's life to its workspace,
// without R (none is found) and without a window.
#include "App/RecentProjects.h"
#include "App/WorkspaceViewState.h"

#include "WindowTestKit.h"
#include "ValueAssertions.h"

#include <QSignalSpy>

using namespace vesk;
using test::WindowTestKit;

// Adding the same workspace twice leaves one entry, and the list keeps the order of first adding:
// first, first, second, third gives three entries.
TEST(WorkspaceRegistry, KeepsOrderAndDropsGoneWorkspaces)
{
    WindowTestKit kit;
    WorkspaceRegistry &registry = kit.registry;
    auto first = kit.workspace();
    auto second = kit.workspace();
    auto third = kit.workspace();
    registry.add(first.get());
    registry.add(first.get());
    registry.add(second.get());
    registry.add(third.get());
    EXPECT_EQ(registry.all(), (QList<Workspace *>{first.get(), second.get(), third.get()}));

    // Destroying a workspace has to be enough to take it off the list, without a call to remove().
    // The list holds plain pointers, so an entry left behind would dangle.
    second.reset();
    EXPECT_EQ(registry.all(), (QList<Workspace *>{first.get(), third.get()}));
    registry.remove(first.get());
    EXPECT_EQ(registry.all(), QList<Workspace *>{third.get()});
}

TEST(WindowLifecycle, FirstTaskRegistersRestoresOnceAndStarts)
{
    WindowTestKit kit;
    const QString older = kit.mkdir(QStringLiteral("older"));
    const QString recent = kit.mkdir(QStringLiteral("recent"));
    RecentProjects::add(kit.preferences, QUrl::fromLocalFile(older));
    RecentProjects::add(kit.preferences, QUrl::fromLocalFile(recent));
    // Taken before any window opens, so that the later comparison shows that reopening a project
    // leaves the recent list and its order as they were.
    const QStringList stored = kit.preferences.recentProjects();

    // Made before the second workspace but given its first task after it. Which window counts as
    // the first of the run depends on the order of the firstTask calls, not on the order of
    // creation, and the registry ends up as second, first.
    auto first = kit.workspace();
    bool registeredBeforeSession = false;
    // Both flags start with the value that fails the test, so a hook that is never called cannot
    // pass unnoticed.
    bool startedBeforeSession = true;
    Workspace::Services services = kit.services();
    services.hooks.beginSession = [&](Workspace &w) {
        registeredBeforeSession = kit.registry.all().contains(&w);
        // With no R to be found, an attempt to start it leaves a startup problem. An empty problem
        // at this moment therefore means that the start has not been tried yet.
        startedBeforeSession = w.startupProblem().has_value();
    };
    // Built directly rather than through the kit, because it needs the changed hook. That hook
    // replaces the one that logs the call, so this workspace's session does not show up in the
    // kit's count.
    auto second = std::make_unique<Workspace>(kit.preferences, services);
    Workspace *secondPtr = second.get();
    kit.lifecycle.firstTask(*second);
    // The first window of the run reopens the last project; its session
    // begins after it registered and before R starts.
    EXPECT_TRUE(registeredBeforeSession);
    EXPECT_FALSE(startedBeforeSession);
    // The project added last is the one reopened: older went in first, recent second.
    EXPECT_EQ(second->projectURL(), QUrl::fromLocalFile(recent));
    EXPECT_EQ(second->environment().workingDirectory(), recent);
    EXPECT_TRUE(second->consoleHistory().isHistoryLoaded());
    EXPECT_EQ(second->startupProblem(), QStringLiteral("R is not installed. Install it from CRAN, then restart Vesk."));
    EXPECT_EQ(kit.preferences.recentProjects(), stored);

    // A later window reopens nothing, even without a project.
    kit.lifecycle.firstTask(*first);
    EXPECT_FALSE(first->projectURL());
    EXPECT_EQ(kit.registry.all(), (QList<Workspace *>{secondPtr, first.get()}));
    // The one logged call belongs to the later window, whose hooks are the kit's own.
    EXPECT_EQ(kit.count(QStringLiteral("beginSession")), 1);
}

TEST(WindowLifecycle, LaunchRestoreIsUsedUpByTheFirstWindow)
{
    // Three ways for the launch's first window to reopen nothing: the setting is off, the last
    // project's folder no longer exists, or the window already has a project, which must not be
    // replaced.
    struct Case {
        const char *name;
        bool restoreProject;
        bool folderExists;
        bool hasProject;
    };
    for (const Case &c : {Case{"setting off", false, true, false}, Case{"folder gone", true, false, false},
                          Case{"window has a project", true, true, true}}) {
        SCOPED_TRACE(c.name);
        WindowTestKit kit;
        const QString last = kit.mkdir(QStringLiteral("last"));
        RecentProjects::add(kit.preferences, QUrl::fromLocalFile(last));
        if (!c.folderExists)
            QDir(last).removeRecursively();
        kit.preferences.set(QStringLiteral("restoreProject"), c.restoreProject);
        const QString own = kit.mkdir(QStringLiteral("own"));
        auto workspace = kit.workspace();
        if (c.hasProject)
            workspace->setProject(QUrl::fromLocalFile(own));
        kit.lifecycle.firstTask(*workspace);
        EXPECT_EQ(workspace->projectURL(), c.hasProject ? std::optional<QUrl>(QUrl::fromLocalFile(own)) : std::nullopt);
        // Set in all three cases, though none of them reopened a project.
        EXPECT_TRUE(kit.lifecycle.launchRestoreDone());
        // Its chance is gone even when it reopened nothing.
        if (c.folderExists) {
            auto later = kit.workspace();
            // Switched on for the case that had it off. With the folder present and the setting
            // on, only the used-up restore can keep the later window without a project.
            kit.preferences.set(QStringLiteral("restoreProject"), true);
            kit.lifecycle.firstTask(*later);
            EXPECT_FALSE(later->projectURL());
        }
    }
}

// The launch's window starts R from its workspace's birth, before its
// views exist; its first task then starts nothing more.
TEST(WindowLifecycle, ALaunchStartsRAsSoonAsItsWorkspaceExists)
{
    // A launch either names a project or leaves it out; without a name the last project takes its
    // place. Both must be settled before R starts.
    struct Case {
        const char *name;
        bool named;
    };
    for (const Case &c : {Case{"project named", true}, Case{"last project reopened", false}}) {
        SCOPED_TRACE(c.name);
        WindowTestKit kit;
        const QString last = kit.mkdir(QStringLiteral("last"));
        const QString named = kit.mkdir(QStringLiteral("named"));
        RecentProjects::add(kit.preferences, QUrl::fromLocalFile(last));
        int starts = 0;
        std::optional<QUrl> projectAtStart;
        // The project is copied at the moment of the start, so a project set just afterwards would
        // not satisfy the check.
        kit.lifecycle.observeStarts([&](Workspace &w) {
            ++starts;
            projectAtStart = w.projectURL();
        });
        const QUrl expected = QUrl::fromLocalFile(c.named ? named : last);

        // Without a launch, a new workspace is left alone.
        auto plain = kit.workspace();
        // Called before launching(), so there is no launch to serve and R is left alone.
        kit.lifecycle.workspaceMade(*plain);
        EXPECT_EQ(starts, 0);
        EXPECT_FALSE(plain->startupProblem());

        // Arms the next workspaceMade call. An empty project means that none was named, and the
        // last one is reopened.
        kit.lifecycle.launching(c.named ? std::optional<QUrl>(QUrl::fromLocalFile(named)) : std::nullopt);
        auto workspace = kit.workspace();
        kit.lifecycle.workspaceMade(*workspace);
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(projectAtStart, expected) << "R starts in the project";
        EXPECT_HAS_VALUE(workspace->startupProblem()) << "no R here: the start was tried";
        // Only R's start is brought forward; the session still waits for the window's first task.
        EXPECT_EQ(kit.count(QStringLiteral("beginSession")), 0);

        kit.lifecycle.firstTask(*workspace);
        // Still one: the first task begins the session and loads the history, but must not start R
        // a second time.
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(workspace->projectURL(), expected);
        EXPECT_EQ(kit.count(QStringLiteral("beginSession")), 1);
        EXPECT_TRUE(workspace->consoleHistory().isHistoryLoaded());
        EXPECT_TRUE(kit.registry.all().contains(workspace.get()));

        // The launch is used up: the next window starts at its first task.
        auto later = kit.workspace();
        // The count goes 1, 1, 2 for this window: its making starts nothing, its first task does.
        // It gets no project either, since the launch's window had the only restore.
        kit.lifecycle.workspaceMade(*later);
        EXPECT_EQ(starts, 1);
        kit.lifecycle.firstTask(*later);
        EXPECT_EQ(starts, 2);
        EXPECT_FALSE(later->projectURL());
    }
}

TEST(WindowLifecycle, OpenedURLsGoByKind)
{
    WindowTestKit kit;
    auto workspace = kit.workspace();
    const QString folder = kit.mkdir(QStringLiteral("study"));
    const QString script = kit.write(QStringLiteral("study/clean.R"), "x <- 1\n");

    // The script lies inside the study folder, yet opening it alone does not make that folder the
    // project.
    WindowLifecycle::openURLs(*workspace, {QUrl::fromLocalFile(script)});
    ASSERT_EQ(workspace->documents().items().size(), 1);
    EXPECT_EQ(workspace->documents().items().first().script()->path(), script);
    EXPECT_FALSE(workspace->projectURL());

    // An existing folder becomes the project; R, not running, starts there.
    WindowLifecycle::openURLs(*workspace, {QUrl::fromLocalFile(folder)});
    EXPECT_EQ(workspace->projectURL(), QUrl::fromLocalFile(folder));
    EXPECT_EQ(workspace->environment().workingDirectory(), folder);
    EXPECT_EQ(kit.preferences.recentProjects(), QStringList{folder});
    EXPECT_HAS_VALUE(workspace->startupProblem());

    // Nothing there: the document store reports it; no project change.
    WindowLifecycle::openURLs(*workspace, {QUrl::fromLocalFile(kit.path(QStringLiteral("missing.R")))});
    // Lets queued work run before the checks, so that a report delivered through the event loop
    // has arrived.
    QCoreApplication::processEvents();
    EXPECT_EQ(workspace->projectURL(), QUrl::fromLocalFile(folder));
    EXPECT_EQ(workspace->documents().items().size(), 1);
    EXPECT_FALSE(kit.alerts.isEmpty());

    // Handed over together, in any order: the file opens once its folder is
    // the project, and a further folder goes to a window of its own.
    Workspace::Services services = kit.services();
    QList<QUrl> windowsAsked;
    // Records the request instead of making a window, so the test can see which folder was passed
    // on.
    services.hooks.openWindow = [&](const QUrl &project) { windowsAsked.append(project); };
    Workspace together(kit.preferences, services);
    const QString other = kit.mkdir(QStringLiteral("other"));
    const QString report = kit.write(QStringLiteral("study/report.R"), "r <- 1\n");
    // The file comes first on purpose. Handling the list strictly in order would open report.R
    // before study became the project. Of the two folders, study is taken by this workspace and
    // other is handed to the hook.
    WindowLifecycle::openURLs(together, {QUrl::fromLocalFile(report), QUrl::fromLocalFile(folder), QUrl::fromLocalFile(other)});
    EXPECT_EQ(together.projectURL(), QUrl::fromLocalFile(folder));
    ASSERT_EQ(together.documents().items().size(), 1);
    EXPECT_EQ(together.documents().items().first().script()->path(), report);
    EXPECT_EQ(windowsAsked, QList<QUrl>{QUrl::fromLocalFile(other)});
}

TEST(WindowLifecycle, ProjectChangeAndDisappearance)
{
    WindowTestKit kit;
    auto workspace = kit.workspace();
    const QString a = kit.mkdir(QStringLiteral("a"));
    workspace->setProject(QUrl::fromLocalFile(a));
    // A history must be loaded before it can be saved, so without this call the run below would
    // never reach the disk.
    workspace->loadHistory();
    workspace->run(QStringLiteral("x <- 1"), ExecOrigin::console(), std::nullopt, 1);
    const QString b = kit.mkdir(QStringLiteral("b"));
    // The filter typed for a's files goes with a; the same project keeps it.
    workspace->viewState().setNavigatorFilter(QStringLiteral("clean"));
    workspace->setProject(QUrl::fromLocalFile(a));
    EXPECT_EQ(workspace->viewState().navigatorFilter(), QStringLiteral("clean"));
    workspace->setProject(QUrl::fromLocalFile(b));
    EXPECT_EQ(workspace->viewState().navigatorFilter(), QString());
    WindowLifecycle::projectChanged(*workspace);
    // The whole list is compared, so it also shows that the project changes and the run above
    // logged no call, and that the session begins before the search is repeated.
    EXPECT_EQ(kit.calls, (QStringList{"beginSession", "searchAgain"}));
    // The new project's history, the old one saved on the way.
    EXPECT_TRUE(workspace->consoleHistory().history().isEmpty());
    // The single file is a's history with its one command. Nothing was run in b, so b has no file
    // yet.
    EXPECT_EQ(QDir(kit.path(QStringLiteral("History"))).entryList(QDir::Files).size(), 1);

    WindowLifecycle::disappeared(*workspace);
    EXPECT_EQ(kit.calls.last(), QStringLiteral("endSession"));
    // R never ran here, so ending the session must leave the status untouched.
    EXPECT_EQ(workspace->session().status(), RSession::Status::notStarted());
}
