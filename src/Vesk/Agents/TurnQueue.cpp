#include "Agents/TurnQueue.h"

namespace vesk {

TurnQueue::Turn TurnQueue::takeNext()
{
    m_inCLI = m_waiting.takeFirst();
    return *m_inCLI;
}

void TurnQueue::keepForResume()
{
    if (m_waiting.isEmpty())
        m_resumed.reset();
    else
        m_resumed = m_waiting.first();
}

} // namespace vesk
