#include "Agents/TurnQueue.h"

#include "Logging.h"

namespace vesk {

TurnQueue::TurnQueue(const QUuid &conversation, Host host) : m_conversation(conversation), m_host(std::move(host))
{
}

TurnQueue::Delivery TurnQueue::deliver(Turn turn)
{
    m_waiting.append(std::move(turn));
    if (m_host.stopping()) {
        // Written once the stopped turn has ended, or to the next CLI when
        // this one does not answer the Stop.
        qCDebug(logAgents) << "conversation" << m_conversation << "holds a turn until the stopped one ends";
        return Delivery::HeldForStop;
    }
    if (!m_host.cliRunning()) {
        qCDebug(logAgents) << "conversation" << m_conversation << "launches the CLI";
        m_host.launch();
        return Delivery::Launching;
    }
    // The CLI is given one turn at a time: what it holds, a Stop can
    // withdraw, and each message gets its own reply.
    if (m_inCLI)
        return Delivery::HeldBehindTurn;
    writeNext();
    return Delivery::Written;
}

void TurnQueue::writeNext()
{
    if (m_waiting.isEmpty() || !m_host.cliRunning())
        return;
    qCDebug(logAgents) << "conversation" << m_conversation << "gives the CLI a turn;" << m_waiting.size() - 1
                       << "wait behind it";
    m_inCLI = m_waiting.takeFirst();
    m_host.write(m_inCLI->content);
}

void TurnQueue::dropPending()
{
    const qsizetype dropped = std::exchange(m_waiting, {}).size();
    // A message the user sent is never dropped without a word.
    if (dropped > 0)
        m_host.notSent(dropped);
}

void TurnQueue::keepForResume()
{
    if (m_waiting.isEmpty())
        m_resumed.reset();
    else
        m_resumed = m_waiting.first();
}

} // namespace vesk
