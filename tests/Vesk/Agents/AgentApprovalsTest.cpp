// Approvals as the tools ask for them, with a running scripted CLI.
#include "Agents/AgentHub.h"
#include "Agents/AgentNotices.h"
#include "Agents/AgentThread.h"
#include "Agents/AgentToolbox.h"
#include "Console/ConsoleModel.h"
#include "MCP/MCPCancellation.h"

#include "AgentStreamLines.h"
#include "AgentTestKit.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

#include <csignal>

#include <sys/types.h>

using namespace vesk;
using namespace vesk::test;
namespace L = vesk::test::lines;

namespace {

using Kind = AgentApproval::Kind;

// The answer of one request: absent until it comes.
struct Answer {
    // The two layers mean different things. The outer one says whether the callback ran at all,
    // the inner one carries the code to run. A refusal is therefore an answer that came with
    // nothing inside, and a test must check the outer layer before it reads the inner one.
    std::optional<std::optional<QString>> code;
    // The callback writes through this, so the Answer has to outlive the request and must stay
    // where it is while a card waits.
    ApprovalQueue::Answer callback()
    {
        return [this](const std::optional<QString> &c) { code = c; };
    }
    // A decision is delivered at a later turn of the event loop, so tests wait here. Where the
    // answer is due within request() itself, they check code directly instead.
    bool came() { return waitUntil([this] { return code.has_value(); }); }
};

// A conversation whose CLI is working on a turn that does not end.
struct Working {
    // The one scripted turn has no lines, so the CLI takes "Go" and stays silent. The result that
    // ends the turn is scripted under the interrupt, which makes a Stop the way out of the working
    // state.
    AgentTestKit kit{JSONValue::object({{"start", JSONValue::array({L::init()})},
                                        {"turns", JSONValue::array({L::turn({})})},
                                        {"interrupt", L::turn({L::result()})}})
                         .serializedText()};
    AgentThread *thread = nullptr;

    // Waiting for the first input means the CLI has received "Go" before a test asks for an
    // approval. Input counts in the tests therefore start at 1, and an interrupt is the second
    // input. EXPECT is used because a fatal assertion cannot return from a constructor.
    Working()
    {
        thread = kit.hub().newThread(AgentProfile::analyst());
        thread->send("Go", {});
        EXPECT_TRUE(waitUntil([this] { return kit.inputs().size() == 1; }));
    }
    QUuid lastApprovalID() const { return lastCard().id; }
    // Searches from the end, as notices and other rows may follow the card. With no card at all it
    // returns a default approval rather than failing, so a test that depends on the card has to
    // check its fields.
    AgentApproval lastCard() const
    {
        for (qsizetype i = thread->entries().size() - 1; i >= 0; --i) {
            if (const auto *card = thread->entries().at(i).get<AgentEntry::Approval>())
                return card->approval;
        }
        return {};
    }
};

// One tool call's answer: absent until it comes.
struct ToolAnswer {
    std::optional<MCPToolResult> result;
    // Like Answer::callback(), this writes through this, so the ToolAnswer must still be alive
    // when the tool completes.
    MCPToolCompletion done()
    {
        return [this](MCPToolResult r) { result = std::move(r); };
    }
    // Reads just the first content item, and gives an empty string both for no result and for a
    // result without content. Tests wait for the result first so that the two are not confused.
    QString text() const { return result && !result->content.isEmpty() ? result->content.first().textValue() : QString(); }
};

} // namespace

TEST(Approvals, DecisionsAnswerTheWaitingTool)
{
    // An edit of nullopt means the card is decided with the code as it was asked. An expected
    // value of nullopt means the tool is refused. The row is the card's text after the decision,
    // and the activity is what the conversation shows once it is back at work.
    struct Case {
        const char *name;
        bool approve;
        std::optional<QString> edit;
        std::optional<QString> expected;
        QString row;
        QString activity;
    };
    // With the edit, "x <- 2" has to reach both the tool and the card's row, replacing the "x <-
    // 1" that was asked. The skipped case goes back to "Thinking" instead of "Running R" because
    // no code was released.
    const QList<Case> cases{
        {"approve", true, std::nullopt, QStringLiteral("x <- 1"), "approval:approved:x <- 1", "Running R"},
        {"approve with an edit", true, QStringLiteral("x <- 2"), QStringLiteral("x <- 2"), "approval:approved:x <- 2",
         "Running R"},
        {"skip", false, std::nullopt, std::nullopt, "approval:rejected:x <- 1", "Thinking"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own conversation, since a decision is final and the checks look at
        // the last rows.
        Working w;
        Answer answer;
        w.thread->approvals().request(Kind::RunCode, "x <- 1", QStringLiteral("Make x."), MCPCancellation::create(),
                                  answer.callback());
        // No wait comes before these checks: request() has to put up the card, change the state
        // and raise the hub's attention before it returns.
        EXPECT_EQ(w.thread->state(), AgentThreadState::waitingForApproval());
        EXPECT_EQ(w.thread->activity(), QStringLiteral("Waiting for you"));
        EXPECT_TRUE(w.kit.hub().attention());
        const QUuid id = w.lastApprovalID();
        // The id is read from the card before the decision. The call after this one decides the
        // opposite way with other code, so if it had any effect, the answer or the row below would
        // show it.
        w.thread->approvals().decide(id, c.approve, c.edit);
        // A second decision is ignored.
        w.thread->approvals().decide(id, !c.approve, QStringLiteral("other"));
        ASSERT_TRUE(answer.came());
        EXPECT_EQ(*answer.code, c.expected);
        EXPECT_EQ(rows(*w.thread).last(), c.row);
        EXPECT_EQ(w.thread->state(), AgentThreadState::working());
        EXPECT_EQ(w.thread->activity(), c.activity);
        // Saved mid-turn, the record ends with the cut mark after the card.
        const QList<StoredConversation::Entry> saved = w.thread->record().entries;
        // The card is read at size() - 2, so a shorter list has to end the test here instead of
        // indexing out of range.
        ASSERT_GE(saved.size(), 2);
        ASSERT_NE(saved.at(saved.size() - 2).get<StoredConversation::Entry::ApprovalRequest>(), nullptr);
        // The saved card holds the code as decided: "x <- 2" after the edit, and "x <- 1" for the
        // plain approval and the skip.
        EXPECT_EQ(saved.at(saved.size() - 2).get<StoredConversation::Entry::ApprovalRequest>()->approval.code,
                  c.edit.value_or("x <- 1"));
        EXPECT_EQ(saved.last(), StoredConversation::Entry{StoredConversation::Entry::Notice{AgentNotices::cutReply()}});
    }
}

TEST(Approvals, AutoRunLetsCodeThroughButNotInstalls)
{
    Working w;
    w.thread->setAutoRun(true);
    Answer run;
    w.thread->approvals().request(Kind::RunCode, "x <- 1", std::nullopt, MCPCancellation::create(), run.callback());
    // There is no wait here. With auto-run on, the answer has to come from within request(),
    // without a turn of the event loop.
    ASSERT_HAS_VALUE(run.code);
    EXPECT_EQ(*run.code, QStringLiteral("x <- 1"));
    // Code that auto-run lets through leaves no card, so the user's message is still the single
    // row.
    EXPECT_EQ(rows(*w.thread), QStringList{"user:Go"});
    Answer install;
    w.thread->approvals().request(Kind::Install, "install.packages(\"a\")", std::nullopt, MCPCancellation::create(),
                              install.callback());
    // An empty answer right after the request could also mean one that is still on its way. The
    // pending row checked next shows that the install really waits for the user.
    EXPECT_FALSE(install.code.has_value());
    EXPECT_EQ(rows(*w.thread).last(), QStringLiteral("approval:pending:install.packages(\"a\")"));
}

TEST(Approvals, ClosedThreadsAndWithdrawnCallsRunNothingEvenWithAutoRun)
{
    Working w;
    w.thread->setAutoRun(true);
    auto withdrawn = MCPCancellation::create();
    // Cancelled before the request is made. Auto-run would otherwise release the code at once, so
    // this shows that the withdrawal is looked at first.
    withdrawn->cancel();
    Answer cancelled;
    w.thread->approvals().request(Kind::RunCode, "x <- 1", std::nullopt, withdrawn, cancelled.callback());
    ASSERT_HAS_VALUE(cancelled.code);
    EXPECT_EQ(*cancelled.code, std::nullopt);

    // The next request has a fresh cancellation and auto-run was turned on above, so its refusal
    // can come from nothing but the thread being shut down.
    w.thread->shutDown();
    Answer closed;
    w.thread->approvals().request(Kind::RunCode, "x <- 1", std::nullopt, MCPCancellation::create(), closed.callback());
    ASSERT_HAS_VALUE(closed.code);
    EXPECT_EQ(*closed.code, std::nullopt);
    // Neither refused request left a card, as both were turned down before one was made.
    EXPECT_EQ(rows(*w.thread), QStringList{"user:Go"});
}

TEST(Approvals, StopDeclinesWaitingCardsAndInterruptsTheCLI)
{
    Working w;
    Answer first;
    Answer second;
    w.thread->approvals().request(Kind::RunCode, "a", std::nullopt, MCPCancellation::create(), first.callback());
    // Taken before the second request, because lastApprovalID() gives the newest card and would
    // return the id of "b" afterwards.
    const QUuid firstID = w.lastApprovalID();
    w.thread->approvals().request(Kind::RunCode, "b", std::nullopt, MCPCancellation::create(), second.callback());
    // The first decision puts the conversation back to work while the second waits.
    w.thread->approvals().decide(firstID, true);
    ASSERT_TRUE(first.came());
    // The state follows the latest decision, not the number of open cards: it is working again
    // although "b" is still pending.
    EXPECT_EQ(w.thread->state(), AgentThreadState::working());
    EXPECT_EQ(rows(*w.thread).last(), QStringLiteral("approval:pending:b"));

    w.thread->stop();
    EXPECT_EQ(w.thread->activity(), QStringLiteral("Stopping"));
    ASSERT_TRUE(second.came());
    EXPECT_EQ(*second.code, std::nullopt);
    // The order matters: the waiting card is declined first, then the stop notice is added below
    // it.
    EXPECT_EQ(rows(*w.thread).mid(rows(*w.thread).size() - 2),
              (QStringList{"approval:rejected:b", "notice:" + AgentNotices::stopped()}));
    // The first input was the message "Go", so the second is the control request that the Stop
    // sends.
    ASSERT_TRUE(waitUntil([&] { return w.kit.inputs().size() == 2; }));
    EXPECT_EQ(w.kit.inputs().at(1)["request"]["subtype"].string(), QStringLiteral("interrupt"));
    // The CLI ends the turn.
    ASSERT_TRUE(waitUntil([&] { return w.thread->state() == AgentThreadState::idle(); }));
}

TEST(Approvals, ACallWithdrawnFromAnotherThreadIsRefused)
{
    Working w;
    auto cancellation = MCPCancellation::create();
    Answer answer;
    w.thread->approvals().request(Kind::Install, "install.packages(\"a\")", std::nullopt, cancellation, answer.callback());
    // The join means that cancel() has returned on the other thread before the test looks. The
    // answer is still waited for, as it may reach this thread through the event loop.
    std::thread([cancellation] { cancellation->cancel(); }).join();
    ASSERT_TRUE(answer.came());
    EXPECT_EQ(*answer.code, std::nullopt);
    EXPECT_EQ(rows(*w.thread).last(), QStringLiteral("approval:rejected:install.packages(\"a\")"));
}

// The real CLI, idle, answers an interrupt with nothing: the Stop ends the
// CLI after its grace and the conversation is idle; the next message
// resumes the session in a new CLI. A second Stop does not wait.
TEST(Approvals, AStopTheCLIDoesNotAnswerEndsTheCLI)
{
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "Stop twice" : "Stop once");
        // The interrupt is answered with no lines, so the first CLI never reports the end of its
        // turn. The reply "Back" is scripted only for the resumed session, so seeing it later
        // shows that a new CLI took the message over.
        AgentTestKit kit(JSONValue::object({{"start", JSONValue::array({L::init()})},
                                            {"turns", JSONValue::array({L::turn({L::messageStart(), L::delta("Wor")}),
                                                                        L::turn({L::result()})})},
                                            {"interrupt", L::turn({})},
                                            {"resumed", JSONValue::object({
                                                {"start", JSONValue::array({L::init()})},
                                                {"turns", JSONValue::array({L::turn({L::assistant({L::text("Back")}),
                                                                                     L::result()})})}})}})
                             .serializedText());
        AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
        thread->send("Go", {});
        // "Writing" means the partial text "Wor" has arrived. Stopping earlier could leave no
        // assistant row, and the rows compared at the end would differ.
        ASSERT_TRUE(waitUntil([&] { return thread->activity() == QStringLiteral("Writing"); }));
        const qint64 pid = kit.starts().first()["pid"].toInt().value_or(0);
        // A pid of 0 must not go further: kill() with pid 0 addresses the test's own process group
        // and would succeed each time, so the wait for the CLI's end could not be met.
        ASSERT_GT(pid, 0);
        thread->stop();
        EXPECT_EQ(thread->activity(), QStringLiteral("Stopping"));
        // The interrupt has reached the CLI before the second Stop, so that Stop cuts short a
        // grace period already running.
        ASSERT_TRUE(waitUntil([&] { return kit.inputs().size() == 2; }));
        if (twice) {
            thread->stop();
            EXPECT_EQ(thread->state(), AgentThreadState::idle());
        }
        // After one Stop the whole grace has to pass before the thread is idle, so the limit is
        // that grace plus ten seconds of margin. After two Stops the condition already holds.
        ASSERT_TRUE(waitUntil([&] { return thread->state() == AgentThreadState::idle(); },
                              AgentThread::stopGraceMs + 10000));
        EXPECT_EQ(thread->activity(), std::nullopt);
        // Signal 0 sends nothing and just tests whether the process exists. A child that has
        // exited still counts as existing until it is reaped, so this also waits for the parent to
        // collect it.
        EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }, 10000)) << "the CLI ended";
        EXPECT_TRUE(waitUntil([&] { return kit.configFiles().isEmpty(); }));

        thread->send("Again", {});
        ASSERT_TRUE(waitUntil([&] { return kit.starts().size() == 2; }));
        const JSONValue::Array argv = *kit.starts().last()["argv"].array();
        // indexOf() gives -1 when the flag is absent, and the assertion after it stops the test
        // then. Otherwise at(resume + 1) would compare the first argument with the session id.
        const qsizetype resume = argv.indexOf(JSONValue("--resume"));
        ASSERT_GE(resume, 0);
        EXPECT_EQ(argv.at(resume + 1).string(), QStringLiteral("sess-1"));
        // Both conditions are needed. The fifth row can be there while its turn still runs, and
        // the idle state alone does not show that the reply arrived.
        ASSERT_TRUE(waitUntil([&] { return rows(*thread).size() == 5 && thread->state() == AgentThreadState::idle(); }));
        EXPECT_EQ(rows(*thread), (QStringList{"user:Go", "assistant:Wor", "notice:" + AgentNotices::stopped(),
                                              "user:Again", "assistant:Back"}));
    }
}

// A call from another client of the tool server (the token is all it
// needs) while no turn runs: its card waits and runs as any other, but no
// spinner, Stop or state of the conversation waits with it.
TEST(Approvals, AnotherClientsCallLeavesTheStateAsItWas)
{
    // The three ways a waiting card can end. Only Approve hands code to the caller; the other two
    // answer with nothing inside.
    enum class End { Approve, Skip, Withdraw };
    for (const End end : {End::Approve, End::Skip, End::Withdraw}) {
        SCOPED_TRACE(int(end));
        // No script and no message: the conversation has no turn of its own, which is what makes
        // the request count as coming from elsewhere.
        AgentTestKit kit;
        AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
        // Collects each change as it happens. A state that switched to waiting and back would pass
        // the comparisons with idle below, but it would leave entries in this list.
        QList<AgentThreadState> states;
        QObject::connect(thread, &AgentThread::stateChanged, [&] { states << thread->state(); });
        auto cancellation = MCPCancellation::create();
        Answer answer;
        const QUuid id = thread->approvals().request(Kind::RunCode, "x <- 1", std::nullopt, cancellation, answer.callback());
        EXPECT_FALSE(id.isNull());
        EXPECT_EQ(rows(*thread), QStringList{"approval:pending:x <- 1"});
        EXPECT_EQ(thread->state(), AgentThreadState::idle());
        EXPECT_EQ(thread->activity(), std::nullopt);
        if (end == End::Withdraw)
            cancellation->cancel();
        else
            thread->approvals().decide(id, end == End::Approve);
        ASSERT_TRUE(answer.came());
        EXPECT_EQ(answer.code->has_value(), end == End::Approve);
        // Called for all three endings, so reporting a run on a card that was skipped or withdrawn
        // must leave the state alone too.
        thread->approvals().reportRun(id, std::nullopt);
        // Lets queued deliveries run, so a late state change would be caught by the checks that
        // follow.
        QCoreApplication::processEvents();
        EXPECT_EQ(thread->state(), AgentThreadState::idle());
        EXPECT_EQ(thread->activity(), std::nullopt);
        EXPECT_TRUE(states.isEmpty());
    }
}

// Past the user's approval every path ends the card's run and answers the
// call, also the paths where nothing runs: the code cleared in the card,
// or the toolbox gone (its CLI ended) before the approved call went on.
TEST(Approvals, AnApprovedCallThatRunsNothingEndsItsCard)
{
    struct Case {
        const char *name;
        bool install;
        std::optional<QString> edit;
        bool toolboxGoes;
        QString failure;
        QString answer;
    };
    // The first case gives the card an edit of blanks and a line break, which counts as empty
    // code. The other two approve normal code and destroy the toolbox before the decision is
    // delivered. The failure is what the card shows; the answer is what the tool's caller reads.
    const QList<Case> cases{
        {"code cleared", false, QStringLiteral("  \n"), false, "the code was empty, so nothing ran",
         "The user cleared the code, so nothing ran. Ask what they would like instead."},
        {"toolbox gone before the run", false, std::nullopt, true, "the conversation stopped before it ran",
         AgentToolbox::closedMessage()},
        {"toolbox gone before the install", true, std::nullopt, true, "the conversation stopped before it ran",
         AgentToolbox::closedMessage()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Working w;
        // Held by pointer so that a case can destroy the toolbox while its approved call is still
        // under way.
        auto toolbox = std::make_unique<AgentToolbox>(w.thread, w.kit.hub().context());
        ToolAnswer call;
        if (c.install)
            toolbox->installPackages(JSONValue::object({{"packages", JSONValue::array({"a"})}}), MCPCancellation::create(),
                                     call.done());
        else
            toolbox->runCode(JSONValue::object({{"code", "x <- 1"}}), MCPCancellation::create(), call.done());
        // This just queues the go-ahead. No event loop turn runs between here and the reset below,
        // so the toolbox is certain to be gone when the approved call continues.
        w.thread->approvals().decide(w.lastApprovalID(), true, c.edit);
        // The decision goes on at a later turn of the event loop.
        if (c.toolboxGoes)
            toolbox.reset();
        ASSERT_TRUE(waitUntil([&] { return call.result.has_value(); }));
        EXPECT_TRUE(call.result->isError);
        EXPECT_EQ(call.text(), c.answer);
        // Decision and progress are kept apart: the user's approval stays on record although the
        // run itself failed.
        EXPECT_EQ(w.lastCard().decision, AgentApproval::Decision::Approved);
        EXPECT_EQ(w.lastCard().progress, AgentApproval::Progress::Failed);
        EXPECT_EQ(w.lastCard().failure, c.failure);
        EXPECT_TRUE(w.kit.workspace->console().cells().isEmpty()) << "nothing ran";
    }
}

// A message sent while a Stop waits goes on once the CLI ends the turn or
// the grace runs out; a second Stop drops it, and its row is not left as
// if an answer were coming.
TEST(Approvals, AMessageASecondStopDropsSaysItWasNotSent)
{
    // The interrupt gets an empty answer, so the thread stays in its stopping state until the
    // grace runs out or a second Stop comes.
    AgentTestKit kit(JSONValue::object({{"start", JSONValue::array({L::init()})},
                                        {"turns", JSONValue::array({L::turn({L::messageStart(), L::delta("Wor")})})},
                                        {"interrupt", L::turn({})}})
                         .serializedText());
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    thread->send("Go", {});
    ASSERT_TRUE(waitUntil([&] { return thread->activity() == QStringLiteral("Writing"); }));
    thread->stop();
    ASSERT_TRUE(waitUntil([&] { return kit.inputs().size() == 2; }));
    thread->send("Meanwhile", {});
    thread->send("And this", {});
    // turns() counts the user's messages, including ones not yet sent: "Go" and the two written
    // during the Stop make 3.
    ASSERT_TRUE(waitUntil([&] { return thread->turns() == 3; }));
    EXPECT_EQ(thread->activity(), QStringLiteral("Stopping"));
    thread->stop();
    EXPECT_EQ(thread->state(), AgentThreadState::idle());
    // Written out in full to pin the plural wording and the count for two dropped messages.
    const QString notSent =
        QStringLiteral("Not sent: the conversation was stopped before the last 2 messages reached the agent.");
    EXPECT_EQ(rows(*thread), (QStringList{"user:Go", "assistant:Wor", "notice:" + AgentNotices::stopped(),
                                          "user:Meanwhile", "user:And this", "notice:" + notSent}));
    // Nothing more went to the CLI, and the notice is saved with the rows.
    pumpEvents(200);
    // The two inputs are "Go" and the interrupt. The pause before this gives a wrongly sent
    // message time to show up.
    EXPECT_EQ(kit.inputs().size(), 2);
    EXPECT_EQ(thread->record().entries.last(),
              StoredConversation::Entry{StoredConversation::Entry::Notice{notSent}});
}

// A message sent while the agent answers waits for the turn to end; a Stop
// withdraws it with a row that says so, so the CLI never has it. Once the
// stopped turn has ended, the tools refuse the CLI's calls without a card
// until the next message.
TEST(Approvals, AStopWithdrawsWhatWaitsAndRefusesLaterCallsUntilTheNextMessage)
{
    AgentTestKit kit(JSONValue::object({{"start", JSONValue::array({L::init()})},
                                        {"turns", JSONValue::array({L::turn({L::messageStart(), L::delta("Wor")}),
                                                                    L::turn({L::assistant({L::text("Back")}),
                                                                             L::result()})})},
                                        {"interrupt", L::turn({L::result()})}})
                         .serializedText());
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    thread->send("Go", {});
    ASSERT_TRUE(waitUntil([&] { return thread->activity() == QStringLiteral("Writing"); }));
    thread->send("Queued", {});
    // An input that should not arrive cannot be waited for, so the test allows a fixed time in
    // which it would have come.
    pumpEvents(300);
    EXPECT_EQ(kit.inputs().size(), 1) << "the CLI is given one turn at a time";
    thread->stop();
    ASSERT_TRUE(waitUntil([&] { return thread->state() == AgentThreadState::idle(); }));
    EXPECT_EQ(rows(*thread), (QStringList{"user:Go", "assistant:Wor", "notice:" + AgentNotices::stopped(),
                                          "user:Queued", "notice:" + AgentNotices::notSent(1)}));
    // The second input is the interrupt, not "Queued": the waiting message was withdrawn even
    // though the CLI ended its turn properly.
    ASSERT_EQ(kit.inputs().size(), 2);
    EXPECT_EQ(kit.inputs().at(1)["request"]["subtype"].string(), QStringLiteral("interrupt"));

    // Calls a tool through its handler, with a new toolbox each time, so the refusal has to come
    // from the thread's state and not from a toolbox that remembers the Stop. The wait stays
    // inside the lambda because both the toolbox and the answer are local to it. A name that
    // matches no tool fails that wait.
    const auto call = [&](const QString &name) {
        AgentToolbox toolbox(thread, kit.hub().context());
        ToolAnswer answer;
        for (const MCPTool &tool : toolbox.tools(thread->profile())) {
            if (tool.name == name)
                tool.handler(JSONValue::object({{"code", "x <- 1"}}), MCPRequestContext{}, answer.done());
        }
        EXPECT_TRUE(waitUntil([&] { return answer.result.has_value(); }));
        return answer;
    };
    // One tool runs code and the other just lists the workspace. Both are refused, so the refusal
    // does not depend on whether a call would need approval.
    for (const QString &name : {QStringLiteral("run_r_code"), QStringLiteral("list_workspace")}) {
        SCOPED_TRACE(name.toStdString());
        const ToolAnswer refused = call(name);
        EXPECT_TRUE(refused.result && refused.result->isError);
        EXPECT_EQ(refused.text(), AgentToolbox::stoppedMessage());
    }
    EXPECT_EQ(rows(*thread).size(), 5) << "no card";
    EXPECT_EQ(thread->state(), AgentThreadState::idle());

    thread->send("Again", {});
    ASSERT_TRUE(waitUntil([&] { return thread->state() == AgentThreadState::idle() && rows(*thread).size() == 7; }));
    EXPECT_EQ(rows(*thread).mid(5), (QStringList{"user:Again", "assistant:Back"}));
    EXPECT_FALSE(thread->refusesToolCalls());
    // Compares with the stop message alone, so this shows that the refusal is lifted, not what the
    // listing returns.
    EXPECT_NE(call(QStringLiteral("list_workspace")).text(), AgentToolbox::stoppedMessage());
}
