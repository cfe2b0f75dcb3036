/*
 * Keeps a conversation's cost right across CLI sessions: reports of 0.30 and then 0.10 bank the
 * 0.30 in `earlier`, so the total becomes 0.40.
 */
#include "Agents/ConversationCost.h"

#include <cmath>
#include <ostream>

namespace vesk {

void ConversationCost::report(double sessionTotal) noexcept
{
    if (!std::isfinite(sessionTotal) || sessionTotal < 0)
        return;
    if (sessionTotal < session)
        earlier += session;
    session = sessionTotal;
}

void ConversationCost::startNewSession() noexcept
{
    earlier += session;
    session = 0;
}

void PrintTo(const ConversationCost &cost, std::ostream *os)
{
    *os << "{earlier " << cost.earlier << ", session " << cost.session << "}";
}

} // namespace vesk
