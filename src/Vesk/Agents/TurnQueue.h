#pragma once

#include "JSONValue.h"

#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

namespace vesk {

// The turns of one conversation on their way to its CLI, which is given
// one turn at a time: the turns not yet written (while the CLI launches,
// while it has a turn, while a Stop ends one), the turn it has, and the
// turn a resumed session was given first, sent again to a fresh session
// when the resume fails. It delivers them: a turn goes to the CLI when the
// CLI runs and has none, waits otherwise, and starts a launch when no CLI
// runs. Main thread only.
class TurnQueue {
public:
    struct Turn {
        // The content blocks of one user message.
        JSONValue::Array content;
        // The user's row it was sent from.
        QUuid row;
        friend bool operator==(const Turn &, const Turn &) = default;
    };

    // What the queue asks of its conversation.
    struct Host {
        std::function<bool()> cliRunning;
        // A Stop waits for the CLI to end the turn.
        std::function<bool()> stopping;
        // Writes a turn's content to the running CLI.
        std::function<void(const JSONValue::Array &content)> write;
        // Begins a launch of the CLI, which is then given the first turn.
        std::function<void()> launch;
        // `count` messages were dropped before they reached the CLI: a row
        // says so, unless the conversation is closed.
        std::function<void(qsizetype count)> notSent;
    };

    // Where a delivered turn went.
    enum class Delivery {
        // Behind a Stop: written once the stopped turn has ended.
        HeldForStop,
        // To a launch, which writes it once the CLI runs.
        Launching,
        // Behind the turn the CLI has.
        HeldBehindTurn,
        // Written to the CLI.
        Written,
    };

    // `conversation` names the queue in the log.
    TurnQueue(const QUuid &conversation, Host host);

    Delivery deliver(Turn turn);
    // Writes the first waiting turn to the running CLI; nothing when none
    // waits or no CLI runs.
    void writeNext();
    // Drops the waiting turns, with a row that says they were not sent.
    void dropPending();

    bool isEmpty() const { return m_waiting.isEmpty(); }
    qsizetype size() const { return m_waiting.size(); }
    const QList<Turn> &waiting() const { return m_waiting; }
    void append(Turn turn) { m_waiting.append(std::move(turn)); }
    // Ahead of those that wait.
    void prepend(const QList<Turn> &turns) { m_waiting = turns + m_waiting; }
    // Takes every waiting turn out, without a row.
    QList<Turn> takeWaiting() { return std::exchange(m_waiting, {}); }

    // The turn the CLI has, until it ends; none while it has none.
    const std::optional<Turn> &inCLI() const { return m_inCLI; }
    void turnEnded() { m_inCLI.reset(); }

    // The next turn goes to a resumed session: it is kept until the session
    // has started.
    void keepForResume();
    const std::optional<Turn> &resumed() const { return m_resumed; }
    void resumeSettled() { m_resumed.reset(); }

private:
    QUuid m_conversation;
    Host m_host;
    QList<Turn> m_waiting;
    std::optional<Turn> m_inCLI;
    std::optional<Turn> m_resumed;
};

} // namespace vesk
