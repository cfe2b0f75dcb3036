#include "Agents/AgentRunEnd.h"

#include "Agents/AgentNotices.h"

#include <ostream>

namespace vesk {

namespace {

using Outcome = AgentRunEnd::Outcome;
using Next = AgentRunEnd::Next;

Outcome startFresh()
{
    Outcome outcome;
    outcome.next = Next::StartFresh;
    return outcome;
}

Outcome idle()
{
    return {Next::Idle, std::nullopt, std::nullopt, AgentThreadState::idle(), std::nullopt};
}

Outcome relaunch()
{
    return {Next::Relaunch, std::nullopt, std::nullopt, std::nullopt, AgentNotices::thinking()};
}

} // namespace

AgentRunEnd::Outcome AgentRunEnd::turnEnded(const AgentStreamEvent::TurnResult &result, const Situation &now) const
{
    if (result.isError && now.resuming)
        return startFresh();
    Outcome outcome = idle();
    // The CLI often says the same as its reply: the failure row replaces
    // that reply.
    if (result.isError && result.text && !result.text->isEmpty()) {
        outcome.repeats = *result.text;
        outcome.failure = AgentNotices::isLoginProblem(*result.text) ? AgentNotices::loginFailure(*result.text)
                                                                     : *result.text;
    }
    // The next message, held while the CLI had a turn, goes now; one sent
    // during a Stop goes once the stopped turn has ended.
    if (now.turnsWaiting && now.cliRunning) {
        outcome.next = Next::WriteNext;
        outcome.state = AgentThreadState::working();
        outcome.activity = AgentNotices::thinking();
    }
    return outcome;
}

AgentRunEnd::Outcome AgentRunEnd::exited(qint32 status, const Situation &now)
{
    if (now.resuming)
        return startFresh();
    const bool goesOn = now.turnsWaiting && !now.closed;
    // A CLI that ended at a Stop ended the turn; what was sent since goes
    // to a new one.
    if (now.stopping)
        return goesOn ? relaunch() : idle();
    if (!now.busy)
        return {};
    if (status != 0) {
        const QString message = AgentNotices::unexpectedExit(status, m_stderr.text());
        m_stderr.removeAll();
        return {Next::Fail, message, std::nullopt, AgentThreadState::failed(message), std::nullopt};
    }
    // The messages held behind the last turn go to a new CLI.
    return goesOn ? relaunch() : idle();
}

void PrintTo(const AgentRunEnd::Outcome &outcome, std::ostream *os)
{
    static constexpr const char *names[] = {"StartFresh", "WriteNext", "Relaunch", "Fail", "Idle", "Settled"};
    *os << names[int(outcome.next)];
    if (outcome.failure)
        *os << " failure \"" << outcome.failure->toStdString() << '"';
    if (outcome.repeats)
        *os << " in place of \"" << outcome.repeats->toStdString() << '"';
    if (outcome.state) {
        *os << " state ";
        PrintTo(*outcome.state, os);
    }
    if (outcome.activity)
        *os << " activity \"" << outcome.activity->toStdString() << '"';
}

} // namespace vesk
