/*
 * Hashes a tool call over the fields its equality compares and writes it as one line of text.
 */
#include "Agents/AgentToolCall.h"

#include <ostream>

namespace vesk {

size_t qHash(const AgentToolCall &call, size_t seed) noexcept
{
    return qHashMulti(seed, call.id, call.name, call.input, int(call.status), call.result.value_or(QString()),
                      call.result.has_value(), call.plotPage.value_or(-1), call.plotPage.has_value(), call.restored);
}

void PrintTo(const AgentToolCall &call, std::ostream *os)
{
    // In the order of Status, whose value is the index.
    static const char *const statuses[] = {"running", "done", "failed"};
    *os << "tool(" << call.id.toStdString() << ", " << call.name.toStdString() << ", "
        << call.input.serialized().toStdString() << ", " << statuses[int(call.status)] << ", "
        << (call.result ? call.result->toStdString() : std::string("nil")) << ", plot "
        << (call.plotPage ? std::to_string(*call.plotPage) : std::string("nil"))
        << (call.restored ? ", restored" : "") << ")";
}

} // namespace vesk
