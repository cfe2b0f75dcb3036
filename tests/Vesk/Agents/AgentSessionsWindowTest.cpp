// A window's conversations on disk: written when the window closes, when
// the application stops being active and at quit, before the debounced
// save would; back, idle, when the project opens again.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Agents/ClaudeCLI.h"
#include "Agents/ConversationArchive.h"
#include "Documents/AutosaveStore.h"
#include "Documents/SessionFiles.h"
#include "Shell/ScriptHooks.h"
#include "Shell/VeskApp.h"

#include "AgentStreamLines.h"
#include "AgentTestKit.h"
#include "WindowTestKit.h"

using namespace vesk;
using namespace vesk::test;
namespace L = vesk::test::lines;

namespace {

// Windows of the application on one project, whose agents run the
// scripted CLI: its first turn draws plot 2, its second never ends.
struct AgentWindows {
    // Declared first and so destroyed last: the project, the archive and the CLI below are all
    // built from it, and the CLI keeps using its preferences.
    WindowTestKit kit;
    QTemporaryDir tmp;
    ScopedEnvironment environment;
    std::unique_ptr<ClaudeCLI> cli;
    QString project = kit.mkdir(QStringLiteral("sales"));
    // The folder the window itself will use, because both derive it from the key of the project
    // path. The test checks that the hub's key is the same before it relies on this.
    ConversationArchive archive{AutosaveStore::conversations() + u'/' + SessionFiles::key(project)};

    AgentWindows()
    {
        environment.set("VESK_TEST_STANDIN", QStringLiteral("agent_cli"));
        environment.set("TMPDIR", tmp.path());
        environment.set("AGENT_CLI_RECORD", kit.path(QStringLiteral("record.jsonl")));
        environment.set("AGENT_CLI_SCENARIO", kit.write(QStringLiteral("scenario.json"), scenario()));
        kit.preferences.set(QStringLiteral("claudePath"), standInProgram());
        ClaudeCLI::Services services;
        // Finds nothing on purpose, so that the result does not depend on a CLI that the login
        // shell of the machine would know.
        services.loginShellLookup = [] { return std::optional<QString>(); };
        cli = std::make_unique<ClaudeCLI>(kit.preferences, services);
    }
    ~AgentWindows() { QDir(archive.directory()).removeRecursively(); }

    static QByteArray scenario()
    {
        // The first turn calls a tool, gets "plot 2" back and ends. The second is an empty object:
        // the CLI prints nothing for it, so the conversation stays busy until something stops it.
        const JSONValue::Array turns = {
            L::turn({L::assistant({L::toolUse("t1", "mcp__vesk__run_r_code")}),
                     L::toolResult("t1", false, "Plots drawn: plot 2."), L::result()}),
            JSONValue::object({}),
        };
        return JSONValue(JSONValue::Object{{"start", JSONValue::array({L::init()})}, {"turns", turns}}).serialized();
    }

    // Made anew for each VeskApp, while the services, preferences and CLI behind it are shared.
    // The second application therefore sees what the first one left.
    VeskApp::Options options()
    {
        VeskApp::Options made;
        made.services = kit.services();
        made.services.claudeCLI = cli.get();
        ScriptHooks::install(made.services.hooks);
        // Quitting must not end the test process, which still has to read the files.
        made.terminate = [] {};
        return made;
    }

    // A conversation whose first turn has ended and whose second was just
    // sent: only the debounced save or a flush can have written it.
    AgentThread *talking(Workspace &workspace)
    {
        AgentThread *thread = workspace.agents().newThread(AgentProfile::analyst());
        // Switched on so that the test can see it come back switched off.
        thread->setAutoRun(true);
        thread->send(QStringLiteral("Plot sales"), {});
        // Waits for the turn to be counted as well as ended, so the rows are compared only when
        // the first exchange is complete.
        EXPECT_TRUE(waitUntil([&] { return !thread->isBusy() && thread->turns() == 1; }, 30000));
        EXPECT_EQ(rows(*thread), (QStringList{"user:Plot sales", "tool:run_r_code:done:plot 2"}));
        // Lets the save of the first turn finish before the next message. The file then holds
        // "Plot sales" alone, and finding "Again" in it soon after proves a write that did not
        // wait for the timer.
        EXPECT_TRUE(waitUntil([&] { return !workspace.agents().saveTimer().isActive(); }, 10000));
        thread->send(QStringLiteral("Again"), {});
        return thread;
    }

    // The user rows saved for the conversation.
    QStringList saved(const QUuid &id) const
    {
        QStringList texts;
        // Reads up to 50 conversations, the number the hub keeps in a folder, so none is missed.
        for (const StoredConversation &stored : archive.load(50)) {
            if (stored.id != id)
                continue;
            for (const auto &entry : stored.entries) {
                if (const auto *user = std::get_if<StoredConversation::Entry::User>(&entry.value))
                    texts << user->text;
            }
        }
        return texts;
    }
};

} // namespace

// Three conversations, each written by a different event: going inactive, closing and quitting.
// Between them a second application opens the same project and checks the first two.
TEST(AgentSessionsWindow, WrittenAtCloseInactiveAndQuitThenBackIdle)
{
    AgentWindows w;
    const QStringList both = {"Plot sales", "Again"};
    QList<QUuid> ids;
    {
        // The block ends the first application before the next one opens the project, so the
        // project's key is free again.
        VeskApp app(w.kit.preferences, w.options());
        WorkspaceWindow *window = app.launch({w.project});
        ASSERT_TRUE(waitUntil([&] { return window->hasStarted(); }));
        Workspace &workspace = window->workspace();
        ASSERT_EQ(workspace.agents().sessionKey(), SessionFiles::key(w.project));

        // The application stops being active.
        AgentThread *thread = w.talking(workspace);
        ids << thread->id();
        // Checked without a wait: the write has to be done when this call returns, well before the
        // 1.5 s save.
        app.applicationStateChanged(Qt::ApplicationInactive);
        EXPECT_EQ(w.saved(thread->id()), both);

        // The window closes.
        thread = w.talking(workspace);
        ids << thread->id();
        // Closing may destroy the window, so the wait accepts both a null pointer and a window
        // that is only hidden.
        const QPointer<WorkspaceWindow> guard(window);
        window->close();
        ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));
        // Uses the stored id, since the conversation may have gone with its window.
        EXPECT_EQ(w.saved(ids.last()), both);
    }
    {
        VeskApp app(w.kit.preferences, w.options());
        WorkspaceWindow *window = app.launch({w.project});
        ASSERT_TRUE(waitUntil([&] { return window->hasStarted(); }));
        AgentHub &hub = window->workspace().agents();
        // One from the inactive step and one from the close. Both were busy with a turn that never
        // ended, yet they come back idle.
        ASSERT_EQ(hub.threads().size(), 2);
        EXPECT_EQ(hub.selectedThreadID(), std::nullopt);
        for (AgentThread *thread : hub.threads()) {
            EXPECT_EQ(thread->state(), AgentThreadState::idle());
            EXPECT_FALSE(thread->autoRun());
            EXPECT_EQ(rows(*thread), (QStringList{"user:Plot sales", "tool:run_r_code:done", "user:Again"}))
                << "no plot page of an R session that is gone";
        }

        // Quit.
        AgentThread *thread = w.talking(window->workspace());
        ids << thread->id();
        app.quit();
        // Unlike the inactive step this waits, so quitting may finish its work after the call
        // returns.
        ASSERT_TRUE(waitUntil([&] { return w.saved(ids.last()) == both; }));
    }
    // Quitting added the third file and kept the two that were restored.
    EXPECT_EQ(w.archive.load(50).size(), 3);
}
