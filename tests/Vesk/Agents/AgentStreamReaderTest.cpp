// The CLI's stream read into rows on its own, with a host that records
// what the reader passes on.
#include "Agents/AgentStreamReader.h"
#include "Agents/AgentToolbox.h"
#include "Agents/AgentTranscript.h"

#include "AgentTestKit.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;
using E = AgentStreamEvent;

namespace {

// The reader with its transcript and a host that only takes notes. The host's functions hold a
// pointer to this object, so it must stay where it was made and not be copied or moved.
struct Reading {
    AgentTranscript transcript;
    // Read by the host each time the reader asks, so a test can change it between two groups of
    // events.
    bool stopping = false;
    QStringList activity;
    QStringList host;
    // Stays last: the reader takes the transcript, and the host writes into the lists, so all of
    // them must exist before it.
    AgentStreamReader reader{transcript, makeHost()};

    AgentStreamReader::Host makeHost()
    {
        AgentStreamReader::Host h;
        h.stopping = [this] { return stopping; };
        // A cleared status is noted as "-", so it can be told from no call at all.
        h.setActivity = [this](const std::optional<QString> &a) { activity << a.value_or(QStringLiteral("-")); };
        // Only run_r_code asks first here. Comparing the end of the name accepts it with or
        // without the "mcp__vesk__" prefix.
        h.asksFirst = [](const QString &tool) { return tool.endsWith(QStringLiteral("run_r_code")); };
        h.initialized = [this](const E::Initialized &init) { host << "started " + init.sessionID; };
        h.turnEnded = [this](const E::TurnResult &r) { host << QStringLiteral("ended ") + (r.isError ? "badly" : "well"); };
        h.exited = [this](qint32 status) { host << "exited " + QString::number(status); };
        // Shows -1 when the five-hour figure is missing.
        h.usage = [this](const E::Usage &u) { host << "usage " + QString::number(u.fiveHour.value_or(-1)); };
        h.standardError = [this](const QString &text) { host << "stderr " + text; };
        return h;
    }
    void read(const QList<E> &events)
    {
        for (const E &event : events)
            reader.read(event);
    }
    QStringList rows() const
    {
        QStringList shown;
        for (const AgentEntry &entry : transcript.entries())
            shown << rowText(entry);
        return shown;
    }
};

// A complete assistant message with one text block, as it comes after the deltas or without any.
E text(const QString &t) { return E{E::Assistant{{AgentStreamBlock{AgentStreamBlock::Text{t}}}}}; }
E toolUse(const QString &id, const QString &name)
{
    return E{E::Assistant{{AgentStreamBlock{AgentStreamBlock::ToolUse{id, name, JSONValue::Object()}}}}};
}

} // namespace

// Each case lists the rows left at the end and every status set on the way. In the third, "Ok." is
// streamed, cut by a tool call and then repeated by its complete message, which adds nothing; the
// same words after the tool result are a new reply and get a row.
TEST(AgentStreamReader, StreamedAndCompleteMessagesMakeOneRowEach)
{
    struct Case {
        const char *name;
        QList<E> events;
        QStringList rows;
        QStringList activity;
    };
    // A status is noted per event and not per change: two deltas give "Writing" twice, the
    // complete message gives none. In the failed call, the start and the result each give
    // "Thinking", and the result for the unknown id gives neither a status nor a row.
    const QList<Case> cases{
        {"deltas, then the complete message",
         {E{E::MessageStarted{}}, E{E::TextDelta{"Hel"}}, E{E::TextDelta{"lo"}}, text("Hello")},
         {"assistant:Hello"}, {"Writing", "Writing"}},
        {"a new message after the complete one is a new row",
         {E{E::TextDelta{"a"}}, text("a"), E{E::MessageStarted{}}, E{E::TextDelta{"b"}}},
         {"assistant:a", "assistant:b"}, {"Writing", "Writing"}},
        {"a reply cut by a tool call, its complete message and the same words again",
         {E{E::TextDelta{"Ok."}}, E{E::ToolUseStarted{"t1", "mcp__vesk__list_workspace"}}, text("Ok."),
          toolUse("t1", "mcp__vesk__list_workspace"), E{E::ToolResult{"t1", false, "plot 3 drawn"}}, text("Ok.")},
         {"assistant:Ok.", "tool:list_workspace:done:plot 3", "assistant:Ok."},
         {"Writing", AgentToolbox::activity("list_workspace"), "Thinking"}},
        {"a call that asks first shows Thinking until answered; a failed result",
         {E{E::ToolUseStarted{"t1", "mcp__vesk__run_r_code"}}, toolUse("t1", "mcp__vesk__run_r_code"),
          E{E::ToolResult{"t1", true, "no"}}, E{E::ToolResult{"unknown", false, "x"}}},
         {"tool:run_r_code:failed"}, {"Thinking", "Thinking"}},
        {"thinking and an empty message add no row",
         {E{E::ThinkingDelta{"hmm"}}, text(QString()), E{E::Status{"compacting"}}}, {}, {"Thinking"}},
        {"retries are the status line",
         {E{E::Retrying{2, 10, 529}}}, {}, {"Retrying: the service is overloaded (2 of 10)\u2026"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reading r;
        r.read(c.events);
        EXPECT_EQ(r.rows(), c.rows);
        EXPECT_EQ(r.activity, c.activity);
        // None of these events concerns the host beyond the status; starts, ends, usage and errors
        // have a test of their own below.
        EXPECT_TRUE(r.host.isEmpty());
    }
}

TEST(AgentStreamReader, AStoppedTurnShowsNothingMoreButItsToolResults)
{
    Reading r;
    // Leaves one reply row and one tool call without a result, the state in which the user stops
    // the turn.
    r.read({E{E::TextDelta{"Let me"}}, toolUse("t1", "mcp__vesk__get_data")});
    r.stopping = true;
    // Forgets the statuses from before the stop, so the list must stay empty from here.
    r.activity.clear();
    // Events still on their way after a stop. " look" is not added to "Let me", and neither t2 nor
    // "More." gets a row. Only the result for t1 counts, since its row would otherwise look as if
    // it were still running.
    r.read({E{E::TextDelta{" look"}}, E{E::ThinkingDelta{"x"}}, E{E::ToolUseStarted{"t2", "get_data"}}, text("More."),
            E{E::ToolResult{"t1", false, "rows"}}, E{E::Retrying{1, 10, std::nullopt}}});
    EXPECT_EQ(r.rows(), (QStringList{"assistant:Let me", "tool:get_data:done"}));
    EXPECT_TRUE(r.activity.isEmpty()) << r.activity.join(", ").toStdString();
}

TEST(AgentStreamReader, PassesTheTurnOnAndShowsAFailureOnce)
{
    Reading r;
    E::Usage usage;
    usage.fiveHour = 40;
    // The host hears of events in the order they come. The error result is only passed on as
    // "ended badly": the reader adds no failure row until showFailure is called.
    r.read({E{E::Initialized{"s1", "m", {}}}, E{E::Stderr{"warn"}}, E{E::Usage{usage}}, E{E::TextDelta{"API Error"}},
            E{E::TurnResult{true, "API Error", {}, {}, {}}}, E{E::Exited{3}}});
    EXPECT_EQ(r.host, (QStringList{"started s1", "stderr warn", "usage 40", "ended badly", "exited 3"}));

    // The reply that says the same becomes the failure; one before the
    // user's last message is left alone.
    r.reader.showFailure(QStringLiteral(" API Error "), QStringLiteral("Shown"));
    // The first text is what to look for and the second what to show. Spaces around " API Error "
    // don't count, so it matches the streamed reply, whose row is replaced and not followed by a
    // second one.
    EXPECT_EQ(r.rows(), (QStringList{"failure:Shown"}));
    // Ends the turn so that the next delta begins a new row.
    r.reader.endTurn();
    r.transcript.append(AgentEntry::User{QStringLiteral("again"), {}});
    r.read({E{E::TextDelta{"Fine"}}});
    // Neither the reply "Fine" nor the user's message matches "Shown", and the older failure row
    // lies above that message. So nothing is replaced and "Other" is added at the end.
    r.reader.showFailure(QStringLiteral("Shown"), QStringLiteral("Other"));
    EXPECT_EQ(r.rows(), (QStringList{"failure:Shown", "user:again", "assistant:Fine", "failure:Other"}));
}
