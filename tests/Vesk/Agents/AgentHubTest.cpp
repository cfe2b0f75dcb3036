// The hub's conversations, confirmations, attention and usage; a thread's
// saved form and its restore.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Agents/AgentToolbox.h"
#include "Support/Symbols.h"
#include "MCP/MCPCancellation.h"
#include "R/RErrorInfo.h"

#include "AgentTestKit.h"
#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <thread>

using namespace vesk;
using namespace vesk::test;

namespace {

using Entry = StoredConversation::Entry;

// A saved conversation with two things that cannot simply continue after a restore: a tool call
// still running and an approval not yet decided. The four entries are in the order in which the
// restored rows are compared.
StoredConversation fixtureConversation()
{
    StoredConversation stored;
    stored.id = QUuid::createUuid();
    stored.profile = QStringLiteral("analyst");
    stored.title = QStringLiteral("Sales");
    // A fixed moment in UTC, so the data does not depend on the clock or time zone of the machine
    // running the test.
    stored.created = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    stored.updated = stored.created.addSecs(60);
    stored.sessionID = QStringLiteral("sess-9");
    stored.model = QStringLiteral("claude-test");
    stored.cost = {0.5, 0.25};
    stored.turns = 2;
    StoredConversation::ToolCall call;
    call.id = QStringLiteral("toolu_1");
    call.name = QStringLiteral("run_r_code");
    call.input = JSONValue::object({{"code", "plot(1)"}});
    call.status = StoredConversation::ToolCall::Status::Running;
    // A restored row mentions this page only if the plots were kept.
    call.plotPage = 3;
    StoredConversation::Approval approval;
    approval.code = QStringLiteral("rm(x)");
    stored.entries << Entry{Entry::User{"Plot it", {{"code", "a.R \u00B7 1 line"}}}} << Entry{Entry::Tool{call}}
                   << Entry{Entry::ApprovalRequest{approval}} << Entry{Entry::Assistant{"Done"}};
    return stored;
}

// Finds the first visible message box, or null. Hidden ones are passed over, because a closed box
// can remain among the top-level widgets until it is deleted.
QMessageBox *openBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

TEST(AgentHub, RestoringKeepsAndDropsWhatIsSaved)
{
    AgentTestKit kit;
    // Turned on to show that a restored conversation ignores it: the preference applies to new
    // conversations, and autoRun() must be false below.
    kit.preferences.set("agentAutoRun", true);
    int reports = 0;
    // Connected before the thread is built, so a report sent while the constructor fills the rows
    // would be counted.
    QObject::connect(&kit.hub(), &AgentHub::conversationReported, [&reports] { ++reports; });
    const StoredConversation stored = fixtureConversation();
    for (bool plotsKept : {true, false}) {
        SCOPED_TRACE(plotsKept);
        // Built directly from the stored form, not by the hub, so that plotsKept can be tried both
        // ways on the same data.
        AgentThread thread(stored, AgentProfile::analyst(), &kit.hub(), plotsKept);
        EXPECT_EQ(reports, 0) << "filling is not a change";
        EXPECT_EQ(thread.id(), stored.id);
        EXPECT_EQ(thread.title(), QStringLiteral("Sales"));
        EXPECT_FALSE(thread.autoRun());
        EXPECT_EQ(thread.state(), AgentThreadState::idle());
        EXPECT_EQ(thread.cost(), (ConversationCost{0.5, 0.25}));
        EXPECT_EQ(thread.turns(), 2);
        EXPECT_EQ(thread.sessionID(), QStringLiteral("sess-9"));
        // The running call failed, the pending approval was declined.
        EXPECT_EQ(rows(thread), (QStringList{"user:Plot it", plotsKept ? "tool:run_r_code:failed:plot 3" : "tool:run_r_code:failed",
                                             "approval:rejected:rm(x)", "assistant:Done"}));
        // The flag is the reverse of plotsKept: without the old plots the call is marked as
        // restored, and its row loses the "plot 3" part.
        EXPECT_EQ(thread.entries().at(1).get<AgentEntry::Tool>()->call.restored, !plotsKept);

        // A snapshot saves what came back, thinking rows left out.
        const StoredConversation again = thread.record();
        EXPECT_EQ(again.id, stored.id);
        EXPECT_EQ(again.profile, QStringLiteral("analyst"));
        // None of the four entries is lost on the way through restore and record, including the
        // two whose status changed.
        EXPECT_EQ(again.entries.size(), 4);
        EXPECT_EQ(again.sessionID, stored.sessionID);
        // Typing a draft is not a change worth saving, so the count of reports stays at 0.
        thread.setDraft("x");
        EXPECT_EQ(reports, 0);
    }
}

TEST(AgentHub, NewCloseAndDelete)
{
    AgentTestKit kit;
    AgentHub &hub = kit.hub();
    EXPECT_EQ(&hub, &kit.workspace->agents());
    // Made before the preference is set, so auto-run is off here and on for the next one. This
    // thread also stays open, which is why the counts below are 2, then 1, and why the copy is
    // later looked up at index 1.
    EXPECT_FALSE(hub.newThread(AgentProfile::analyst())->autoRun());
    kit.preferences.set("agentAutoRun", true);
    AgentThread *empty = hub.newThread(AgentProfile::tutor());
    EXPECT_TRUE(empty->autoRun());
    EXPECT_EQ(hub.selectedThreadID(), empty->id());
    EXPECT_EQ(hub.threads().size(), 2);

    // Without messages it goes; with messages an idle copy takes its place.
    hub.close(empty);
    EXPECT_EQ(hub.threads().size(), 1);
    // Closing the selected conversation leaves nothing selected; the remaining one does not take
    // its place.
    EXPECT_EQ(hub.selectedThreadID(), std::nullopt);
    AgentThread *talked = hub.newThread(AgentProfile::analyst());
    // Set on purpose, so that the copy's auto-run being off below shows that the permission ends
    // with the closed conversation.
    talked->setAutoRun(true);
    // Noted before the close, to compare with the thread that takes its place.
    const QUuid id = talked->id();
    int reports = 0;
    QObject::connect(&hub, &AgentHub::conversationReported, [&reports] { ++reports; });
    // A message with no CLI fails the conversation; it still has a message.
    kit.preferences.set("claudePath", QStringLiteral("/nonexistent/claude"));
    talked->send("Hi", {});
    // Waits until the failed start has been dealt with, so that its reports do not mix with the
    // one that close() makes.
    ASSERT_TRUE(waitUntil([&] { return !talked->isBusy(); }, 30000));
    // Sending and failing may have reported already. From here on, only what close() reports is
    // counted.
    reports = 0;
    hub.close(talked);
    ASSERT_EQ(hub.threads().size(), 2);
    // Index 1 is the place the closed thread had, behind the first analyst.
    AgentThread *copy = hub.threads().at(1);
    EXPECT_NE(copy, talked);
    // The copy is a new object that keeps the id, so whatever refers to the conversation by id
    // still finds it.
    EXPECT_EQ(copy->id(), id);
    EXPECT_EQ(copy->state(), AgentThreadState::idle());
    EXPECT_FALSE(copy->autoRun());
    EXPECT_EQ(rows(*copy).first(), QStringLiteral("user:Hi"));
    EXPECT_EQ(reports, 1);
}

TEST(AgentHub, ConfirmationsAskAndOnlyTheActionActs)
{
    AgentTestKit kit;
    // The confirmations are modal to a window, so the workspace is given a real, visible one.
    QWidget window;
    window.resize(600, 400);
    window.show();
    kit.workspace->setWindow(&window);
    AgentHub &hub = kit.hub();
    AgentThread *thread = hub.newThread(AgentProfile::tutor());

    struct Case {
        const char *name;
        std::function<void()> ask;
        QString text;
        QString informative;
        QString action;
    };
    // The texts are compared whole, with curly quotes and apostrophes. The question about deleting
    // everything speaks of conversations without a project because no project folder is set yet.
    const QList<Case> cases{
        {"delete", [&] { hub.confirmDelete(thread); }, QStringLiteral("Delete \u201CTutor\u201D?"),
         QStringLiteral("The conversation with Tutor is removed from Vesk. You can\u2019t undo this."),
         QStringLiteral("Delete")},
        {"delete all", [&] { hub.confirmDeleteAll(); }, QStringLiteral("Delete all conversations without a project?"),
         QStringLiteral("The conversations are removed from Vesk. You can\u2019t undo this."),
         QStringLiteral("Delete All")},
        {"auto-run", [&] { hub.confirmAutoRun(thread); }, QStringLiteral("Let Tutor run code without asking?"),
         QStringLiteral("For the rest of this conversation, Tutor runs R code in your session without showing it to "
                        "you first. Turn off Auto-run at the top of the assistant to review code again."),
         QStringLiteral("Turn On Auto-run")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The call returns while its box is still open; it does not block for an answer. That is
        // what lets the test find the box, read it and press a key.
        c.ask();
        QMessageBox *box = openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->informativeText(), c.informative);
        ASSERT_EQ(box->buttons().size(), 2);
        // With exactly two buttons, the first is the action if it has the destructive role, and
        // otherwise the second must be. The order of buttons differs between platforms, so no
        // fixed position is assumed.
        EXPECT_EQ(box->buttonRole(box->buttons().at(0)) == QMessageBox::DestructiveRole
                      ? box->buttons().at(0)->text() : box->buttons().at(1)->text(), c.action);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        // Return cancels.
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([] { return openBox() == nullptr; }));
        // After each cancelled question nothing has changed: the conversation is still there and
        // auto-run is still off.
        EXPECT_EQ(hub.threads().size(), 1);
        EXPECT_FALSE(thread->autoRun());
        EXPECT_EQ(kit.beeps, 0);
    }

    // The action button acts.
    hub.confirmAutoRun(thread);
    QMessageBox *box = openBox();
    ASSERT_NE(box, nullptr);
    // The button is picked by its role, as its position depends on the platform's button layout.
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    }
    EXPECT_TRUE(thread->autoRun());
    // The old box has to be gone first, or the check that no new box opens would find this one.
    ASSERT_TRUE(waitUntil([] { return openBox() == nullptr; }));
    // Already on: nothing at all.
    hub.confirmAutoRun(thread);
    EXPECT_EQ(openBox(), nullptr);

    // While the window shows a dialog of its own: a beep, nothing else.
    QDialog sheet(&window);
    // A window-modal dialog on the same window takes the place where a confirmation would appear.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    hub.confirmDelete(thread);
    hub.confirmDeleteAll();
    // One beep for each of the two refused questions. The beep count was still 0 after the cases
    // above.
    EXPECT_EQ(kit.beeps, 2);
    EXPECT_EQ(hub.threads().size(), 1);
    // Closed again so that the Delete All below is not turned away with a beep as well.
    sheet.close();

    // Delete All, with a conversation working.
    thread->send("Hi", {});
    // The folder's name as the Files tab shows it: its override written out.
    kit.workspace->setProjectURL(QUrl::fromLocalFile(QStringLiteral("/tmp/Sales\u202E Study")));
    hub.confirmDeleteAll();
    box = openBox();
    ASSERT_NE(box, nullptr);
    // The folder name holds the real character U+202E, which would reverse the text after it. The
    // box has to show it as the six plain characters of its escape, hence the doubled backslash
    // here.
    EXPECT_EQ(box->text(), QStringLiteral("Delete all conversations in \u201CSales\\u202E Study\u201D?"));
    // Just the beginning is compared: this sentence is put in front because the conversation is
    // working on the message sent above.
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("Agents that are working stop. ")));
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    }
    EXPECT_TRUE(hub.threads().isEmpty());
    // The window was declared after the kit and is destroyed before it, so the workspace must let
    // go of it first.
    kit.workspace->setWindow(nullptr);
}

TEST(AgentHub, AttentionRevealAndUsage)
{
    AgentTestKit kit;
    AgentHub &hub = kit.hub();
    // The host's callbacks read these by reference, so each case can change what the application
    // appears to be showing without installing a new host.
    bool showsAssistant = false;
    bool active = true;
    int requests = 0;
    AgentHub::Host host;
    host.showsAssistant = [&] { return showsAssistant; };
    host.showAssistant = [&] { showsAssistant = true; };
    host.isApplicationActive = [&] { return active; };
    host.requestAttention = [&] { ++requests; };
    hub.setHost(host);
    AgentThread *a = hub.newThread(AgentProfile::analyst());
    // The newest conversation is the selected one, so the cases treat "b" as selected and "a" as
    // another conversation.
    AgentThread *b = hub.newThread(AgentProfile::tutor());

    struct Case {
        const char *name;
        bool showsAssistant;
        bool active;
        AgentThread *thread;
        bool attention;
    };
    // Attention is left out in just one situation: the conversation is selected, the assistant is
    // shown and the application is active. Each of the other rows breaks one of these three
    // conditions, which is enough to raise it.
    const QList<Case> cases{
        {"selected, shown, active", true, true, b, false},
        {"selected, shown, in the background", true, false, b, true},
        {"another conversation", true, true, a, true},
        {"the navigator shows files", false, true, b, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The flag stays up once raised, so it is lowered before each case; otherwise the result
        // of the case before would carry over.
        hub.setAttention(false);
        requests = 0;
        showsAssistant = c.showsAssistant;
        active = c.active;
        hub.attentionNeeded(c.thread);
        EXPECT_EQ(hub.attention(), c.attention);
        EXPECT_EQ(requests, c.attention ? 1 : 0);
    }

    showsAssistant = false;
    // One call has to do three things: select the conversation, bring up the assistant through the
    // host and clear the attention left by the last case.
    hub.reveal(a);
    EXPECT_EQ(hub.selectedThreadID(), a->id());
    EXPECT_TRUE(showsAssistant);
    EXPECT_FALSE(hub.attention());

    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // The clock reads the variable by reference, so moving now forward below moves the hub's time
    // without waiting.
    hub.setClock([&now] { return now; });
    hub.setUsage(0.42, now.addSecs(3600));
    EXPECT_EQ(hub.fiveHourUsage(), 0.42);
    // Moved to exactly the reset time, 3600 seconds on. The usage must already be hidden at that
    // moment, not just after it.
    now = now.addSecs(3600);
    EXPECT_EQ(hub.fiveHourUsage(), std::nullopt) << "hidden after the reset time";
    // Without a reset time the value does not expire, so it shows even though the clock has moved
    // on.
    hub.setUsage(0.1, std::nullopt);
    EXPECT_EQ(hub.fiveHourUsage(), 0.1);
    hub.setUsage(std::nullopt, std::nullopt);
    EXPECT_EQ(hub.usage(), std::nullopt);
}

// The badge's count: every card that waits, in any conversation, until it
// is answered, withdrawn or skipped; the last one clears the attention.
TEST(AgentHub, CountsTheCardsThatWaitAcrossConversations)
{
    AgentTestKit kit;
    AgentHub &hub = kit.hub();
    AgentThread *a = hub.newThread(AgentProfile::analyst());
    AgentThread *b = hub.newThread(AgentProfile::tutor());
    // Holds the count at each signal, so a skipped step or a signal too many shows up in the
    // comparison further down.
    QList<qsizetype> counts;
    QObject::connect(&hub, &AgentHub::waitingCardsChanged, [&] { counts << hub.waitingCards(); });
    int answers = 0;
    // Asks for an approval and counts its answer whatever that is, so approvals and withdrawals
    // add to the same total.
    const auto ask = [&](AgentThread *thread, const std::shared_ptr<MCPCancellation> &cancellation) {
        // Calls of another client: no turn of the conversation runs.
        return thread->approvals().request(AgentApproval::Kind::RunCode, QStringLiteral("1"), std::nullopt,
                                           cancellation, [&](const std::optional<QString> &) { ++answers; });
    };
    const auto first = MCPCancellation::create(), second = MCPCancellation::create();
    const QUuid onA = ask(a, MCPCancellation::create());
    ask(b, first);
    ask(b, second);
    EXPECT_EQ(hub.waitingCards(), 3);
    EXPECT_TRUE(hub.attention());
    // "b" has two waiting cards but is listed once: the count is by card, the list by
    // conversation.
    EXPECT_EQ(hub.waitingThreads(), (QList<AgentThread *>{a, b}));

    // Withdrawn from the server's threads, as a client going away does.
    std::thread([first] { first->cancel(); }).join();
    // The cancellation came from another thread, so the count may fall later and is waited for.
    // The decision made on this thread right after it is checked without a wait.
    ASSERT_TRUE(waitUntil([&] { return hub.waitingCards() == 2; }));
    a->approvals().decide(onA, true);
    EXPECT_EQ(hub.waitingCards(), 1);
    EXPECT_TRUE(hub.attention()) << "a card still waits";
    std::thread([second] { second->cancel(); }).join();
    ASSERT_TRUE(waitUntil([&] { return hub.waitingCards() == 0; }));
    EXPECT_FALSE(hub.attention());
    // One signal for each card that came and each that went, in steps of one: up to 3 and back to
    // 0.
    EXPECT_EQ(counts, (QList<qsizetype>{1, 2, 3, 2, 1, 0}));
    EXPECT_TRUE(waitUntil([&] { return answers == 3; }));

    // Skipped, and a conversation closed with its card waiting.
    const QUuid skipped = ask(a, nullptr);
    // Null is accepted in place of a cancellation; such a card cannot be withdrawn by its caller.
    ask(b, nullptr);
    EXPECT_EQ(hub.waitingCards(), 2);
    a->approvals().decide(skipped, false);
    // Closing the conversation takes its waiting card out of the count, although nobody decided
    // it.
    hub.close(b);
    EXPECT_EQ(hub.waitingCards(), 0);
    EXPECT_FALSE(hub.attention());
}

// A row that leaves out a member without a default does not compile.
template <typename Row>
concept RowWithoutSymbol = requires {
    Row{.name = QString(), .description = QString(), .properties = JSONValue::Object(), .readOnly = true,
        .handler = AgentToolDescriptor::Handler(), .activity = QString(), .title = AgentToolDescriptor::Title()};
};
// The same row with its symbol given. If this did not compile either, the concept above could be
// false for another reason, such as a renamed member, and would prove nothing.
template <typename Row>
concept WholeRow = requires {
    Row{.name = QString(), .description = QString(), .properties = JSONValue::Object(), .readOnly = true,
        .handler = AgentToolDescriptor::Handler(), .activity = QString(), .symbol = QString(),
        .title = AgentToolDescriptor::Title()};
};
static_assert(WholeRow<AgentToolDescriptor> && !RowWithoutSymbol<AgentToolDescriptor>);

TEST(AgentToolbox, ActivityTexts)
{
    // Every tool has its own status, symbol and row titles.
    for (const AgentToolDescriptor &row : AgentToolbox::table()) {
        const QString name = row.name;
        SCOPED_TRACE(name.toStdString());
        // "Working" is the text for names the table does not know, so a tool in the table that
        // returns it has no status text of its own.
        EXPECT_NE(AgentToolbox::activity(name), "Working");
        // A name with the server's prefix has to lead to the same text as the bare name.
        EXPECT_EQ(AgentToolbox::activity("mcp__vesk__" + name), row.activity.get());
        EXPECT_TRUE(Symbols::has(row.symbol)) << row.symbol->toStdString();
        // The title depends on the call's status, so each of the three has to give some text.
        for (const auto status : {AgentToolCall::Status::Running, AgentToolCall::Status::Done, AgentToolCall::Status::Failed}) {
            AgentToolCall call;
            call.name = name;
            call.status = status;
            EXPECT_FALSE(row.title.get()(call).isEmpty());
        }
    }
    // The expected texts are written out here, as comparing the table with itself would not notice
    // a changed wording. "WebSearch" has no row and gets the general text, with or without the
    // prefix.
    const QList<std::pair<QString, QString>> table{
        {"run_r_code", "Running R"}, {"list_workspace", "Inspecting the workspace"},
        {"inspect_object", "Inspecting the workspace"}, {"get_data", "Reading data"},
        {"view_plot", "Looking at the plot"}, {"read_script", "Reading the script"},
        {"propose_script_edit", "Writing a proposal"}, {"read_help", "Reading help"},
        {"read_console", "Reading the console"}, {"install_packages", "Installing packages"},
        {"list_packages", "Listing packages"}, {"WebSearch", "Working"},
    };
    for (const auto &[name, activity] : table) {
        EXPECT_EQ(AgentToolbox::activity(name), activity) << name.toStdString();
        EXPECT_EQ(AgentToolbox::activity("mcp__vesk__" + name), activity) << name.toStdString();
    }
    EXPECT_EQ(AgentToolbox::descriptor(QStringLiteral("WebSearch")), nullptr);
}

TEST(AgentToolbox, PngDataScalesDownOnWhite)
{
    QTemporaryDir folder;
    struct Case {
        QSize size;
        QSize expected;
    };
    // 1400 is the largest width asked for. 2800 by 1400 is halved, and 600 by 400 keeps its size
    // because images are not enlarged. For 1401 by 3 the height comes to 3 * 1400 / 1401, about
    // 2.998, which has to be rounded to 3 and not cut down to 2.
    for (const Case &c : QList<Case>{{{2800, 1400}, {1400, 700}}, {{600, 400}, {600, 400}}, {{1401, 3}, {1400, 3}}}) {
        QImage image(c.size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // The width names the file, and it differs in all three cases, so none overwrites another.
        const QString path = folder.filePath(QStringLiteral("%1.png").arg(c.size.width()));
        ASSERT_TRUE(image.save(path));
        const std::optional<QByteArray> png = AgentToolbox::pngData(path, 1400);
        ASSERT_HAS_VALUE(png);
        const QImage out = QImage::fromData(*png, "PNG");
        EXPECT_EQ(out.size(), c.expected);
        EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::white)) << "transparency comes out white";
    }
    // A file that cannot be read gives no data, not an empty image.
    EXPECT_EQ(AgentToolbox::pngData(folder.filePath("missing.png"), 1400), std::nullopt);
}

TEST(AgentToolbox, DescribesAnError)
{
    RErrorInfo error;
    error.message = QStringLiteral("object 'x' not found");
    error.call = QStringLiteral("print(x)");
    EXPECT_EQ(AgentToolbox::describe(error), QStringLiteral("Error in print(x): object 'x' not found"));
    error.traceback = {RFrame{"f()", std::nullopt, 3}, RFrame{"print(x)", std::nullopt, std::nullopt}};
    EXPECT_EQ(AgentToolbox::describe(error),
              QStringLiteral("Error in print(x): object 'x' not found\nTraceback (outermost first):\n1: f() at line 3\n"
                             "2: print(x)"));
}

TEST(AgentToolbox, ACallAfterTheToolboxIsGoneAnswersThatTheWorkspaceClosed)
{
    AgentTestKit kit;
    auto *toolbox = new AgentToolbox(nullptr, kit.hub().context());
    // The tools are copied out and used after the toolbox is deleted, so their handlers must
    // notice that it has gone instead of reaching into it.
    const QList<MCPTool> tools = toolbox->tools(AgentProfile::analyst());
    ASSERT_FALSE(tools.isEmpty());
    delete toolbox;
    std::optional<MCPToolResult> result;
    std::mutex mutex;
    // The handler is called from a thread of its own, as a server would do. The answer may come on
    // that thread or on the test's, so both the write and the check in the wait take the mutex.
    std::thread([&] {
        tools.first().handler(JSONValue::Object(), MCPRequestContext{}, [&](MCPToolResult r) {
            std::lock_guard lock(mutex);
            result = r;
        });
    }).join();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return result.has_value();
    }));
    EXPECT_EQ(*result, MCPToolResult::error(QStringLiteral("Vesk closed this workspace.")));
}
