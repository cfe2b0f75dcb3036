/*
 * Prints a transcript row's kind for reading. Attachments, tool calls and approvals go to their
 * own `PrintTo`; the plain text kinds share one branch.
 */
#include "Agents/AgentEntry.h"

#include <ostream>

namespace vesk {

void PrintTo(const AgentEntry::Kind &kind, std::ostream *os)
{
    std::visit(
        [os](const auto &k) {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, AgentEntry::User>) {
                *os << "user(\"" << k.text.toStdString() << "\"";
                for (const AgentAttachment &a : k.attachments) {
                    *os << ", ";
                    PrintTo(a, os);
                }
                *os << ")";
            } else if constexpr (std::is_same_v<T, AgentEntry::Tool>) {
                PrintTo(k.call, os);
            } else if constexpr (std::is_same_v<T, AgentEntry::Approval>) {
                PrintTo(k.approval, os);
            } else {
                // Indexed by the variant's position, so the order must follow `Kind`: a Notice is
                // 5 and prints "notice". The names of kinds handled above stay in the list to keep
                // the later positions right.
                static const char *const names[] = {"user", "assistant", "thinking", "tool", "approval", "notice", "failure"};
                *os << names[AgentEntry::Kind(k).index()] << "(\"" << k.text.toStdString() << "\")";
            }
        },
        kind);
}

} // namespace vesk
