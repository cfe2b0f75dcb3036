/*
 * Writes a state as text for a stream, such as idle or failed("no connection").
 */
#include "Agents/AgentThreadState.h"

#include <ostream>

namespace vesk {

void PrintTo(const AgentThreadState &state, std::ostream *os)
{
    // In the order of the variant's alternatives, since index() picks the name.
    static const char *const names[] = {"failed", "idle", "starting", "working", "waitingForApproval"};
    *os << names[state.value.index()];
    if (auto *failed = std::get_if<AgentThreadState::Failed>(&state.value))
        *os << "(\"" << failed->message.toStdString() << "\")";
}

} // namespace vesk
