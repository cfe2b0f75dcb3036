// The first window's start on the real R: the Claude Code CLI is looked for
// on disk at once, and its login-shell lookup waits for the first ready
// state.
#include "Agents/ClaudeCLI.h"
#include "Shell/StartupWork.h"
#include "Shell/VeskApp.h"
#include "Views/Window/WorkspaceWindow.h"

#include "TestSupport.h"
#include "WindowTestKit.h"

#include <atomic>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

// Launches the app's first window twice, with and without a claude script on PATH, and records
// when each step of the CLI search happens. The search object starts held, and StartupWork ties
// its release to the window's R session. The login-shell probe counts its calls on a worker thread
// and compares them with a flag that reachedReady sets, so the checks can be made afterwards on
// the test's thread.
constexpr int rStartMs = 60000;

} // namespace

TEST(StartupWork, TheLoginShellIsAskedOnlyAfterTheFirstReadyStateAndOnlyWhenNeeded)
{
    struct Case {
        const char *name;
        bool cliOnPath;
    };
    for (const Case c : {Case{"a CLI on PATH", true}, Case{"no CLI on PATH", false}}) {
        SCOPED_TRACE(c.name);
        WindowTestKit kit;
        test::ScopedEnvironment environment;
        environment.set("HOME", kit.mkdir(QStringLiteral("home")));
        const QString bin = kit.mkdir(QStringLiteral("bin"));
        const QString claude = bin + QStringLiteral("/claude");
        if (c.cliOnPath)
            test::writeShellScript(claude, "echo '2.1.80 (Claude Code)'");
        // HOME and PATH must be narrowed before ClaudeCLI is made, or a CLI of the user who runs
        // the test could be found.
        environment.set("PATH", bin + QStringLiteral(":/usr/bin:/bin"));

        // The lookup runs on a worker thread; it notes whether the window
        // had been ready when it ran.
        std::atomic<bool> ready = false;
        std::atomic<int> lookups = 0;
        std::atomic<int> lookupsBeforeReady = 0;
        ClaudeCLI::Services services;
        services.held = true;
        services.loginShellLookup = [&]() -> std::optional<QString> {
            ++lookups;
            if (!ready)
                ++lookupsBeforeReady;
            return std::nullopt;
        };
        services.readVersion = [](const QString &) -> Result<QString> { return QStringLiteral("2.1.80"); };
        ClaudeCLI cli(kit.preferences, services);

        VeskApp::Options options;
        options.services = kit.services(true);
        bool terminated = false;
        options.terminate = [&terminated] { terminated = true; };
        VeskApp app(kit.preferences, options);
        WorkspaceWindow *window = app.launch({kit.mkdir(QStringLiteral("project"))});
        EXPECT_EQ(window->workspace().session().status().kind(), RSession::Status::Kind::Starting)
            << "R is launched while the window is made, before its first turn of the event loop";
        StartupWork work(window->workspace(), cli);
        // Connected before the event loop turns again, so that the signal cannot come before there
        // is a listener.
        QObject::connect(&work, &StartupWork::reachedReady, [&] { ready = true; });
        EXPECT_EQ(cli.executable(), c.cliOnPath ? std::optional<QString>(claude) : std::nullopt)
            << "the disk is looked at before R is ready";

        ASSERT_TRUE(waitUntil([&] { return work.isReleased(); }, rStartMs));
        EXPECT_TRUE(work.hasReachedReady());
        EXPECT_EQ(lookupsBeforeReady, 0);
        if (c.cliOnPath) {
            EXPECT_EQ(cli.executable(), claude);
            EXPECT_FALSE(cli.hasAskedLoginShell());
            EXPECT_EQ(lookups, 0);
        } else {
            // Release only starts the search; the count rises inside the probe, before its answer
            // is taken in, so the end of the search is awaited too.
            ASSERT_TRUE(waitUntil([&] { return lookups == 1 && !cli.isSearching(); }));
            EXPECT_EQ(cli.executable(), std::nullopt);
            EXPECT_EQ(cli.locationText(), QStringLiteral("Not found"));
        }
        // The terminate callback writes to a local of this loop pass, so the pass waits for it
        // before its objects go.
        app.quit();
        ASSERT_TRUE(waitUntil([&] { return terminated; }, rStartMs));
    }
}
