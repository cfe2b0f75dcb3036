#pragma once

#include "JSONValue.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace vesk {

// The turns of one conversation on their way to its CLI, which is given
// one turn at a time: the turns not yet written (while the CLI launches,
// while it has a turn, while a Stop ends one), the turn it has, and the
// turn a resumed session was given first, sent again to a fresh session
// when the resume fails. Main thread only.
class TurnQueue {
public:
    struct Turn {
        // The content blocks of one user message.
        JSONValue::Array content;
        // The user's row it was sent from.
        QUuid row;
        friend bool operator==(const Turn &, const Turn &) = default;
    };

    bool isEmpty() const { return m_waiting.isEmpty(); }
    qsizetype size() const { return m_waiting.size(); }
    const QList<Turn> &waiting() const { return m_waiting; }
    void append(Turn turn) { m_waiting.append(std::move(turn)); }
    // Ahead of those that wait.
    void prepend(const QList<Turn> &turns) { m_waiting = turns + m_waiting; }
    // Takes every waiting turn out.
    QList<Turn> takeWaiting() { return std::exchange(m_waiting, {}); }

    // The first waiting turn, from now on the CLI's; the queue must not be
    // empty.
    Turn takeNext();
    // The turn the CLI has, until it ends; none while it has none.
    const std::optional<Turn> &inCLI() const { return m_inCLI; }
    void turnEnded() { m_inCLI.reset(); }

    // The next turn goes to a resumed session: it is kept until the session
    // has started.
    void keepForResume();
    const std::optional<Turn> &resumed() const { return m_resumed; }
    void resumeSettled() { m_resumed.reset(); }

private:
    QList<Turn> m_waiting;
    std::optional<Turn> m_inCLI;
    std::optional<Turn> m_resumed;
};

} // namespace vesk
