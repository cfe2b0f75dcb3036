/*
 * Writes stream blocks and events to a std::ostream as readable text, such as textDelta("hi").
 * Each PrintTo checks which alternative the variant holds and writes a label, then the fields; the
 * event overload calls the block overload for the blocks of an assistant message. Texts go out as
 * they are, with quotes and line breaks unescaped, so the result is for reading and cannot be
 * parsed back. The signature is the one GoogleTest looks up when it prints a value.
 */
#include "Agents/AgentStreamEvent.h"

#include <ostream>
#include <string>

namespace vesk {

namespace {
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// A present text is quoted, so an empty one prints as "" and can be told from a missing one, which
// prints as a bare nil.
std::string optionalText(const std::optional<QString> &text)
{
    return text ? '"' + utf8(*text) + '"' : std::string("nil");
}

// For a double, std::to_string writes six decimals: 0.5 prints as 0.500000, and a very small cost
// such as 0.0000001 as 0.000000.
template <typename T>
std::string optionalNumber(const std::optional<T> &value)
{
    return value ? std::to_string(*value) : std::string("nil");
}
} // namespace

// The chain has no final else: a new alternative of the block variant would compile and print
// nothing until it gets a branch here.
void PrintTo(const AgentStreamBlock &block, std::ostream *os)
{
    if (auto *text = std::get_if<AgentStreamBlock::Text>(&block.value))
        *os << "text(\"" << utf8(text->text) << "\")";
    else if (auto *thinking = std::get_if<AgentStreamBlock::Thinking>(&block.value))
        *os << "thinking(\"" << utf8(thinking->text) << "\")";
    else if (auto *tool = std::get_if<AgentStreamBlock::ToolUse>(&block.value))
        *os << "toolUse(" << utf8(tool->id) << ", " << utf8(tool->name) << ", "
            << tool->input.serialized().toStdString() << ")";
}

void PrintTo(const AgentStreamEvent &event, std::ostream *os)
{
    // The lambda is instantiated for each alternative, and if constexpr drops the branches that do
    // not match, so a branch may use fields the other types lack.
    std::visit(
        [os](const auto &e) {
            using T = std::decay_t<decltype(e)>;
            // The last else stands for MessageStarted, which has no fields. A new alternative
            // without a branch of its own would print as messageStarted too.
            if constexpr (std::is_same_v<T, AgentStreamEvent::Initialized>) {
                *os << "initialized(" << utf8(e.sessionID) << ", " << utf8(e.model) << ", {";
                // QMap iterates in key order, so the servers print sorted by name.
                for (auto it = e.mcpServers.begin(); it != e.mcpServers.end(); ++it)
                    *os << utf8(it.key()) << ": " << utf8(it.value()) << "; ";
                *os << "})";
            } else if constexpr (std::is_same_v<T, AgentStreamEvent::TextDelta>) {
                *os << "textDelta(\"" << utf8(e.text) << "\")";
            } else if constexpr (std::is_same_v<T, AgentStreamEvent::ThinkingDelta>) {
                *os << "thinkingDelta(\"" << utf8(e.text) << "\")";
            } else if constexpr (std::is_same_v<T, AgentStreamEvent::ToolUseStarted>) {
                *os << "toolUseStarted(" << utf8(e.id) << ", " << utf8(e.name) << ")";
            } else if constexpr (std::is_same_v<T, AgentStreamEvent::Assistant>) {
                *os << "assistant[";
                for (const AgentStreamBlock &b : e.blocks) {
                    PrintTo(b, os);
                    *os << "; ";
                }
                *os << "]";
            } else if constexpr (std::is_same_v<T, AgentStreamEvent::ToolResult>) {
                *os << "toolResult(" << utf8(e.toolUseID) << ", " << (e.isError ? "error" : "ok")
                    << ", \"" << utf8(e.text) << "\")";
            } else if constexpr (std::is_same_v<T, AgentStreamEvent::TurnResult>) {
                *os << "result(" << (e.isError ? "error" : "ok") << ", " << optionalText(e.text) << ", "
                    << optionalNumber(e.costUSD) << ", " << optionalNumber(e.durationMS) << ", "
                    << optionalText(e.sessionID) << ")";
            } else if constexpr (std::is_same_v<T, AgentStreamEvent::Status>) {
                *os << "status(\"" << utf8(e.text) << "\")";
            } else if constexpr (std::is_same_v<T, AgentStreamEvent::Usage>) {
                *os << "usage(" << optionalNumber(e.fiveHour) << ", " << optionalNumber(e.sevenDay) << ", "
                    << (e.fiveHourResets ? utf8(e.fiveHourResets->toString(Qt::ISODateWithMs)) : "nil")
                    << ")";
            } else if constexpr (std::is_same_v<T, AgentStreamEvent::Stderr>) {
                *os << "stderr(\"" << utf8(e.text) << "\")";
            } else if constexpr (std::is_same_v<T, AgentStreamEvent::Exited>) {
                *os << "exited(" << e.status << ")";
            } else if constexpr (std::is_same_v<T, AgentStreamEvent::Retrying>) {
                *os << "retrying(" << e.attempt << " of " << e.maxAttempts << ", "
                    << (e.httpStatus ? std::to_string(*e.httpStatus) : std::string("nil")) << ")";
            } else {
                *os << "messageStarted";
            }
        },
        event.value);
}

} // namespace vesk
