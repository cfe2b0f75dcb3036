// The MCP server's sessions and running calls on their own: eviction by
// last use, ends that cancel their calls, tickets, and a closed table.
#include "MCP/MCPSessionTable.h"

#include "QtPrinters.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace vesk;

namespace {

// A table on a clock that moves only when a test moves it, starting at 1000 s. The lambda holds
// `this`, so the fixture has to stay where it was built; a copy's table would go on reading the
// first one's `now`.
struct SessionTableAt {
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    MCPSessionTable sessions{[this] { return now; }};

    QString create()
    {
        // Every session made here gets a later time than the one before, so the order of last use
        // is the order of creation and eviction meets no ties.
        now += std::chrono::seconds(1);
        return sessions.create(std::nullopt, std::nullopt, QStringLiteral("2025-06-18"));
    }
};

} // namespace

TEST(MCPSessionTable, TheSessionUsedLeastRecentlyGivesWayWithItsCalls)
{
    SessionTableAt t;
    t.sessions.acceptCalls(true);
    const QString oldest = t.sessions.create(QStringLiteral("claude-code"), QStringLiteral("2"), "2025-11-25");
    const QString idle = t.create();
    auto idleCall = MCPCancellation::create();
    auto otherCall = MCPCancellation::create();
    // Both calls have the request id 1; only the session part of the key tells them apart.
    t.sessions.track({idle, JSONValue(1)}, idleCall);
    t.sessions.track({std::nullopt, JSONValue(1)}, otherCall);
    // Two sessions exist already, so counting from 2 fills the table to exactly `maxSessions` and
    // nothing is evicted yet.
    for (int i = 2; i < MCPSessionTable::maxSessions; ++i)
        t.create();
    EXPECT_TRUE(t.sessions.issued());
    // Used a moment ago, the oldest is no longer the least recently used.
    t.now += std::chrono::seconds(1);
    // `oldest` was stamped at 1000 s and `idle` at 1001 s. Touching `oldest` now leaves `idle`
    // with the earliest last use.
    EXPECT_EQ(t.sessions.touch(oldest), (MCPSessionTable::SessionInfo{oldest, QString("claude-code")}));

    // One session over the limit: the count stays at the maximum because `idle` goes, and its call
    // is cancelled with it.
    const QString newest = t.create();
    EXPECT_EQ(t.sessions.sessionCount(), MCPSessionTable::maxSessions);
    EXPECT_FALSE(t.sessions.touch(idle));
    EXPECT_TRUE(idleCall->isCancelled());
    EXPECT_FALSE(otherCall->isCancelled()) << "a call without a session is no session's";
    EXPECT_EQ(t.sessions.runningCallCount(), 1);
    EXPECT_HAS_VALUE(t.sessions.touch(newest));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(newest).hasMatch());

    EXPECT_TRUE(t.sessions.end(oldest));
    EXPECT_FALSE(t.sessions.end(oldest));
    EXPECT_EQ(t.sessions.sessionCount(), MCPSessionTable::maxSessions - 1);
}

TEST(MCPSessionTable, TicketsKeepAReplacedCallsEntryAndAClientCancelsOnlyItsOwn)
{
    SessionTableAt t;
    const MCPSessionTable::CallKey key{std::nullopt, JSONValue(1)};
    auto early = MCPCancellation::create();
    t.sessions.track(key, early);
    EXPECT_TRUE(early->isCancelled()) << "a call tracked while the server is not listening is cancelled at once";

    t.sessions.acceptCalls(true);
    auto first = MCPCancellation::create();
    auto second = MCPCancellation::create();
    const quint64 firstTicket = t.sessions.track(key, first);
    const quint64 secondTicket = t.sessions.track(key, second);
    EXPECT_GT(secondTicket, firstTicket);
    // `second` took over the key, so the first ticket is stale and must remove nothing. Otherwise
    // a replaced call that finishes late would drop the entry of the running one, which could then
    // no longer be cancelled.
    t.sessions.untrack(key, firstTicket);
    EXPECT_EQ(t.sessions.runningCallCount(), 1);
    EXPECT_FALSE(first->isCancelled());

    // The same id under a session is another call.
    const QString session = t.create();
    EXPECT_FALSE(t.sessions.cancel({session, JSONValue(1)}));
    EXPECT_FALSE(second->isCancelled());
    EXPECT_TRUE(t.sessions.cancel(key));
    EXPECT_TRUE(second->isCancelled());
    EXPECT_EQ(t.sessions.runningCallCount(), 0);
    // The cancel has already removed the entry. A call that ends afterwards still hands in its
    // ticket, and that must do no harm.
    t.sessions.untrack(key, secondTicket);
}

TEST(MCPSessionTable, ClosingCancelsEveryCallAndForgetsEverySession)
{
    SessionTableAt t;
    t.sessions.acceptCalls(true);
    const QString session = t.create();
    auto call = MCPCancellation::create();
    t.sessions.track({session, JSONValue("a")}, call);
    t.sessions.close();
    EXPECT_TRUE(call->isCancelled());
    EXPECT_EQ(t.sessions.sessionCount(), 0);
    EXPECT_EQ(t.sessions.runningCallCount(), 0);
    EXPECT_FALSE(t.sessions.issued()) << "a server started again takes clients without a session";
    auto late = MCPCancellation::create();
    t.sessions.track({std::nullopt, JSONValue(2)}, late);
    // A closed table treats new calls as it did before `acceptCalls(true)`.
    EXPECT_TRUE(late->isCancelled());

    // Two hex digits a byte: 16 bytes give 32 characters, 0 bytes an empty string.
    EXPECT_EQ(MCPSessionTable::randomHex(16).size(), 32);
    EXPECT_EQ(MCPSessionTable::randomHex(0), "");
}
