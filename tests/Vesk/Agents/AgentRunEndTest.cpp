// The end of a run judged without a process: a turn's result or the CLI's
// exit, with what the conversation is doing, into the failure row, the state
// and what comes next.
#include "Agents/AgentNotices.h"
#include "Agents/AgentRunEnd.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

using Next = AgentRunEnd::Next;
using Outcome = AgentRunEnd::Outcome;
using Situation = AgentRunEnd::Situation;

// The ordinary middle of a turn, from which the tables derive their rows; flags not set here keep
// their defaults.
Situation working(bool turnsWaiting = false)
{
    Situation now;
    now.busy = true;
    now.cliRunning = true;
    now.turnsWaiting = turnsWaiting;
    return now;
}

// Takes the situation by value and the flag as a pointer to member, so a row can change one flag
// of a copy without touching another row's.
Situation with(Situation now, bool Situation::*flag, bool value = true)
{
    now.*flag = value;
    return now;
}

AgentStreamEvent::TurnResult result(bool isError, const std::optional<QString> &text = std::nullopt)
{
    AgentStreamEvent::TurnResult r;
    r.isError = isError;
    r.text = text;
    return r;
}

// Leaves the remaining fields empty, which means no failure row, no change of state and no notice.
// This differs from idle below, which does set a state.
Outcome only(Next next)
{
    Outcome outcome;
    outcome.next = next;
    return outcome;
}

// The fields in order are what comes next, the failure row, the error as the CLI worded it, the
// new state and the notice. The two error fields differ for a login problem, whose row explains
// how to log in.
const Outcome idle{Next::Idle, std::nullopt, std::nullopt, AgentThreadState::idle(), std::nullopt};
// Carries the thinking notice but no state, unlike writing to a running CLI, which sets working at
// once.
const Outcome relaunch{Next::Relaunch, std::nullopt, std::nullopt, std::nullopt, AgentNotices::thinking()};

} // namespace

TEST(AgentRunEnd, ATurnsResult)
{
    const QString login = QStringLiteral("Not logged in \u00B7 Please run /login");
    struct Case {
        const char *name;
        AgentStreamEvent::TurnResult result;
        Situation now;
        Outcome expected;
    };
    // Resuming is judged before the error is shown: a failed result then starts fresh without a
    // failure row. A waiting message is written only if the CLI still runs; otherwise the turn
    // ends idle and the exit decides about it.
    const QList<Case> cases{
        {"nothing waits", result(false, "Done"), working(), idle},
        {"an error shows in place of the reply that says it", result(true, "Something broke"), working(),
         {Next::Idle, "Something broke", "Something broke", AgentThreadState::idle(), std::nullopt}},
        {"a login problem says how to log in", result(true, login), working(),
         {Next::Idle, AgentNotices::loginFailure(login), login, AgentThreadState::idle(), std::nullopt}},
        {"an error without words adds no row", result(true, ""), working(), idle},
        {"a waiting message goes to the CLI", result(false), working(true),
         {Next::WriteNext, std::nullopt, std::nullopt, AgentThreadState::working(), AgentNotices::thinking()}},
        {"a waiting message and no CLI: idle until the exit", result(false),
         with(working(true), &Situation::cliRunning, false), idle},
        {"a resumed session that failed starts fresh", result(true, "No conversation found"),
         with(working(true), &Situation::resuming), only(Next::StartFresh)},
        {"a resumed session that answered goes on", result(false), with(working(true), &Situation::resuming),
         {Next::WriteNext, std::nullopt, std::nullopt, AgentThreadState::working(), AgentNotices::thinking()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Const, because judging a turn's result changes nothing that the end of the run has
        // collected.
        const AgentRunEnd end;
        EXPECT_EQ(end.turnEnded(c.result, c.now), c.expected);
    }
}

TEST(AgentRunEnd, TheCLIsExit)
{
    // The message for status 1 with no standard error, since the rows feed none in.
    const QString broke = AgentNotices::unexpectedExit(1, QString());
    struct Case {
        const char *name;
        qint32 status;
        Situation now;
        Outcome expected;
    };
    // The exit status decides only when no flag does. Status 1 during a Stop is not a failure,
    // status 0 while resuming still starts fresh, and a closed conversation does not relaunch even
    // with a message waiting.
    const QList<Case> cases{
        {"between turns nothing was running", 1, with(working(), &Situation::busy, false), only(Next::Settled)},
        {"during a turn it failed", 1, working(true),
         {Next::Fail, broke, std::nullopt, AgentThreadState::failed(broke), std::nullopt}},
        {"a clean end with messages waiting relaunches", 0, working(true), relaunch},
        {"a clean end with nothing waiting is idle", 0, working(), idle},
        {"closed, what waits goes nowhere", 0, with(working(true), &Situation::closed), idle},
        {"at a Stop what was sent since relaunches", 1, with(working(true), &Situation::stopping), relaunch},
        {"at a Stop with nothing sent it is idle, not failed", 1, with(working(), &Situation::stopping), idle},
        {"a resumed session that ended starts fresh", 0, with(working(true), &Situation::resuming),
         only(Next::StartFresh)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, as exited uses up the standard error collected so far.
        AgentRunEnd end;
        EXPECT_EQ(end.exited(c.status, c.now), c.expected);
    }
}

TEST(AgentRunEnd, AnUnexpectedExitShowsTheLastLinesOfStandardError)
{
    AgentRunEnd end;
    // Together with the unfinished line after the loop this makes 26 lines, more than the message
    // keeps.
    for (int i = 1; i <= 25; ++i)
        end.standardError(QStringLiteral("line %1\n").arg(i));
    // Has no line feed at its end, yet must count as a line: a CLI may exit before finishing its
    // last one.
    end.standardError(QStringLiteral("error: unknown option '--foo'"));
    const Outcome failed = end.exited(1, working());
    QStringList tail;
    // The last 20 lines are kept: 7 to 25 are 19 of them, and the error is the twentieth.
    for (int i = 7; i <= 25; ++i)
        tail << QStringLiteral("line %1").arg(i);
    tail << QStringLiteral("error: unknown option '--foo'");
    // Asserted because the next lines dereference it.
    ASSERT_TRUE(failed.failure);
    EXPECT_EQ(*failed.failure, AgentNotices::unexpectedExit(1, tail.join(u'\n')));
    // The advice to update follows the unknown option in the output; the plain exit at the end of
    // this test has no such ending.
    EXPECT_TRUE(failed.failure->endsWith(QStringLiteral("Update it with \u201Cclaude update\u201D in a terminal.")));

    // What it wrote is shown once, and a new CLI starts with none.
    EXPECT_EQ(end.exited(2, working()).failure, AgentNotices::unexpectedExit(2, QString()));
    end.standardError(QStringLiteral("an earlier CLI's words\n"));
    // Drops what was written before it, so a later failure is not explained with the words of an
    // earlier process.
    end.launched();
    // Spelled out instead of built with AgentNotices, which also fixes the wording shown when
    // there is no output to quote.
    EXPECT_EQ(end.exited(3, working()).failure, QStringLiteral("Claude Code stopped unexpectedly (status 3)."));
}
