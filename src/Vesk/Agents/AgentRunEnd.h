#pragma once

#include "Agents/AgentStreamEvent.h"
#include "Agents/AgentThreadState.h"
#include "Agents/LineTail.h"

#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// How a run of a conversation's CLI ends, a turn's result or the CLI's
// exit, judged with what the conversation is doing at that moment: the
// failure row the transcript shows, the state and status line that follow,
// and what the conversation does next. It keeps the CLI's standard error,
// whose last lines an unexpected exit shows. A plain value: the
// conversation carries out what it says. Main thread only.
class AgentRunEnd {
public:
    static constexpr qsizetype stderrLimit = 20;

    // What the conversation is doing as the run ends.
    struct Situation {
        // A resumed session was given its first turn and has not started:
        // a failure now means the session could not be resumed.
        bool resuming = false;
        // A Stop waits for the turn to end.
        bool stopping = false;
        // Messages wait to be written to the CLI.
        bool turnsWaiting = false;
        // Starting, working or waiting for approval.
        bool busy = false;
        bool closed = false;
        bool cliRunning = false;
    };

    enum class Next {
        // The resumed session failed: its first turn goes to a fresh one.
        StartFresh,
        // The next waiting message goes to the CLI that runs.
        WriteNext,
        // The waiting messages go to a new CLI.
        Relaunch,
        // The conversation failed: the waiting messages are dropped.
        Fail,
        Idle,
        // Nothing was running: the state stays as it was.
        Settled,
    };

    struct Outcome {
        Next next = Next::Settled;
        // The failure row's text. For a turn's result it takes the place of
        // the turn's reply that says `repeats`, so that it shows once.
        std::optional<QString> failure;
        std::optional<QString> repeats;
        // The state afterwards; none keeps it.
        std::optional<AgentThreadState> state;
        // The status line afterwards.
        std::optional<QString> activity;

        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    // The CLI said the turn ended.
    Outcome turnEnded(const AgentStreamEvent::TurnResult &result, const Situation &now) const;
    // The CLI ended; an unexpected end reads (and forgets) what it wrote to
    // its standard error.
    Outcome exited(qint32 status, const Situation &now);

    void standardError(const QString &text) { m_stderr.append(text); }
    // A new CLI runs: what an earlier one wrote is forgotten.
    void launched() { m_stderr.removeAll(); }

private:
    LineTail m_stderr{stderrLimit};
};

void PrintTo(const AgentRunEnd::Outcome &outcome, std::ostream *os);

} // namespace vesk
