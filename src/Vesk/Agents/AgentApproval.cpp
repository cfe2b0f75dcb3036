/*
 * Hashes an approval and prints it as one line of text. Both read the same fields, except that the
 * printout leaves out the id.
 */
#include "Agents/AgentApproval.h"

#include <ostream>

namespace vesk {

size_t qHash(const AgentApproval &approval, size_t seed) noexcept
{
    // The `has_value()` flag keeps a missing purpose apart from an empty one, which `value_or`
    // alone would merge.
    return qHashMulti(seed, approval.id, int(approval.kind), approval.code, approval.purpose.value_or(QString()),
                      approval.purpose.has_value(), int(approval.decision), int(approval.progress),
                      approval.failure.value_or(QString()));
}

void PrintTo(const AgentApproval &approval, std::ostream *os)
{
    // Indexed by the enum's value, so the order must follow `Decision`: Rejected is 2 and prints
    // "rejected".
    static const char *const decisions[] = {"pending", "approved", "rejected"};
    *os << "approval(" << (approval.kind == AgentApproval::Kind::Install ? "install" : "runCode") << ", \""
        << approval.code.toStdString() << "\", "
        << (approval.purpose ? approval.purpose->toStdString() : std::string("nil")) << ", "
        << decisions[int(approval.decision)];
    static const char *const progress[] = {"", ", running", ", succeeded", ", failed"};
    *os << progress[int(approval.progress)];
    if (approval.failure)
        *os << ": " << approval.failure->toStdString();
    *os << ")";
}

} // namespace vesk
