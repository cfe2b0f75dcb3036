// Approvals as the tools ask for them, with a running scripted CLI.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "MCP/MCPCancellation.h"

#include "AgentStreamLines.h"
#include "AgentTestKit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vesk;
using namespace vesk::test;
namespace L = vesk::test::lines;

namespace {

using Kind = AgentApproval::Kind;

// The answer of one request: absent until it comes.
struct Answer {
    std::optional<std::optional<QString>> code;
    AgentThread::ApprovalAnswer callback()
    {
        return [this](const std::optional<QString> &c) { code = c; };
    }
    bool came() { return waitUntil([this] { return code.has_value(); }); }
};

// A conversation whose CLI is working on a turn that does not end.
struct Working {
    AgentTestKit kit{JSONValue::object({{"start", JSONValue::array({L::init()})},
                                        {"turns", JSONValue::array({L::turn({})})},
                                        {"interrupt", L::turn({L::result()})}})
                         .serializedText()};
    AgentThread *thread = nullptr;

    Working()
    {
        thread = kit.hub().newThread(AgentProfile::analyst());
        thread->send("Go", {});
        EXPECT_TRUE(waitUntil([this] { return kit.inputs().size() == 1; }));
    }
    QUuid lastApprovalID() const
    {
        for (qsizetype i = thread->entries().size() - 1; i >= 0; --i) {
            if (const auto *card = thread->entries().at(i).get<AgentEntry::Approval>())
                return card->approval.id;
        }
        return {};
    }
};

} // namespace

TEST(Approvals, DecisionsAnswerTheWaitingTool)
{
    struct Case {
        const char *name;
        bool approve;
        std::optional<QString> edit;
        std::optional<QString> expected;
        QString row;
        QString activity;
    };
    const QList<Case> cases{
        {"approve", true, std::nullopt, QStringLiteral("x <- 1"), "approval:approved:x <- 1", "Running R"},
        {"approve with an edit", true, QStringLiteral("x <- 2"), QStringLiteral("x <- 2"), "approval:approved:x <- 2",
         "Running R"},
        {"skip", false, std::nullopt, std::nullopt, "approval:rejected:x <- 1", "Thinking"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Working w;
        Answer answer;
        w.thread->requestApproval(Kind::RunCode, "x <- 1", QStringLiteral("Make x."), MCPCancellation::create(),
                                  answer.callback());
        EXPECT_EQ(w.thread->state(), AgentThreadState::waitingForApproval());
        EXPECT_EQ(w.thread->activity(), QStringLiteral("Waiting for you"));
        EXPECT_TRUE(w.kit.hub().attention());
        const QUuid id = w.lastApprovalID();
        w.thread->decide(id, c.approve, c.edit);
        // A second decision is ignored.
        w.thread->decide(id, !c.approve, QStringLiteral("other"));
        ASSERT_TRUE(answer.came());
        EXPECT_EQ(*answer.code, c.expected);
        EXPECT_EQ(rows(*w.thread).last(), c.row);
        EXPECT_EQ(w.thread->state(), AgentThreadState::working());
        EXPECT_EQ(w.thread->activity(), c.activity);
        EXPECT_EQ(w.thread->record().entries.last().get<StoredConversation::Entry::ApprovalRequest>()->approval.code,
                  c.edit.value_or("x <- 1"));
    }
}

TEST(Approvals, AutoRunLetsCodeThroughButNotInstalls)
{
    Working w;
    w.thread->setAutoRun(true);
    Answer run;
    w.thread->requestApproval(Kind::RunCode, "x <- 1", std::nullopt, MCPCancellation::create(), run.callback());
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, QStringLiteral("x <- 1"));
    EXPECT_EQ(rows(*w.thread), QStringList{"user:Go"});
    Answer install;
    w.thread->requestApproval(Kind::Install, "install.packages(\"a\")", std::nullopt, MCPCancellation::create(),
                              install.callback());
    EXPECT_FALSE(install.code.has_value());
    EXPECT_EQ(rows(*w.thread).last(), QStringLiteral("approval:pending:install.packages(\"a\")"));
}

TEST(Approvals, ClosedThreadsAndWithdrawnCallsRunNothingEvenWithAutoRun)
{
    Working w;
    w.thread->setAutoRun(true);
    auto withdrawn = MCPCancellation::create();
    withdrawn->cancel();
    Answer cancelled;
    w.thread->requestApproval(Kind::RunCode, "x <- 1", std::nullopt, withdrawn, cancelled.callback());
    ASSERT_TRUE(cancelled.code.has_value());
    EXPECT_EQ(*cancelled.code, std::nullopt);

    w.thread->shutDown();
    Answer closed;
    w.thread->requestApproval(Kind::RunCode, "x <- 1", std::nullopt, MCPCancellation::create(), closed.callback());
    ASSERT_TRUE(closed.code.has_value());
    EXPECT_EQ(*closed.code, std::nullopt);
    EXPECT_EQ(rows(*w.thread), QStringList{"user:Go"});
}

TEST(Approvals, StopDeclinesWaitingCardsAndInterruptsTheCLI)
{
    Working w;
    Answer first;
    Answer second;
    w.thread->requestApproval(Kind::RunCode, "a", std::nullopt, MCPCancellation::create(), first.callback());
    const QUuid firstID = w.lastApprovalID();
    w.thread->requestApproval(Kind::RunCode, "b", std::nullopt, MCPCancellation::create(), second.callback());
    // The first decision puts the conversation back to work while the second waits.
    w.thread->decide(firstID, true);
    ASSERT_TRUE(first.came());
    EXPECT_EQ(w.thread->state(), AgentThreadState::working());
    EXPECT_EQ(rows(*w.thread).last(), QStringLiteral("approval:pending:b"));

    w.thread->stop();
    EXPECT_EQ(w.thread->activity(), QStringLiteral("Stopping"));
    ASSERT_TRUE(second.came());
    EXPECT_EQ(*second.code, std::nullopt);
    EXPECT_EQ(rows(*w.thread).last(), QStringLiteral("approval:rejected:b"));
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
    w.thread->requestApproval(Kind::Install, "install.packages(\"a\")", std::nullopt, cancellation, answer.callback());
    std::thread([cancellation] { cancellation->cancel(); }).join();
    ASSERT_TRUE(answer.came());
    EXPECT_EQ(*answer.code, std::nullopt);
    EXPECT_EQ(rows(*w.thread).last(), QStringLiteral("approval:rejected:install.packages(\"a\")"));
}
