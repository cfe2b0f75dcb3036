#pragma once

#include "JSONValue.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <iosfwd>
#include <optional>
#include <variant>

namespace vesk {

// One content block of an "assistant" line of the Claude Code stream.
struct AgentStreamBlock {
    struct Text {
        QString text;
        friend bool operator==(const Text &, const Text &) = default;
    };
    struct Thinking {
        QString text;
        friend bool operator==(const Thinking &, const Thinking &) = default;
    };
    struct ToolUse {
        QString id;
        QString name;
        JSONValue input;
        friend bool operator==(const ToolUse &, const ToolUse &) = default;
    };
    std::variant<Text, Thinking, ToolUse> value;

    friend bool operator==(const AgentStreamBlock &, const AgentStreamBlock &) = default;
};

// One event of a Claude Code CLI run: parsed from a standard-output line, a
// chunk of standard error, or the child's end. The order of the cases is the
// order of the variant's alternatives.
struct AgentStreamEvent {
    struct Initialized {
        QString sessionID;
        QString model;
        QMap<QString, QString> mcpServers; // server name to status
        friend bool operator==(const Initialized &, const Initialized &) = default;
    };
    struct TextDelta {
        QString text;
        friend bool operator==(const TextDelta &, const TextDelta &) = default;
    };
    struct ThinkingDelta {
        QString text;
        friend bool operator==(const ThinkingDelta &, const ThinkingDelta &) = default;
    };
    struct ToolUseStarted {
        QString id;
        QString name;
        friend bool operator==(const ToolUseStarted &, const ToolUseStarted &) = default;
    };
    struct Assistant {
        QList<AgentStreamBlock> blocks;
        friend bool operator==(const Assistant &, const Assistant &) = default;
    };
    struct ToolResult {
        QString toolUseID;
        bool isError = false;
        QString text;
        friend bool operator==(const ToolResult &, const ToolResult &) = default;
    };
    struct TurnResult {
        bool isError = true;
        std::optional<QString> text;
        std::optional<double> costUSD;
        std::optional<qint64> durationMS;
        std::optional<QString> sessionID;
        friend bool operator==(const TurnResult &, const TurnResult &) = default;
    };
    struct Status {
        QString text;
        friend bool operator==(const Status &, const Status &) = default;
    };
    struct Usage {
        std::optional<double> fiveHour;
        std::optional<double> sevenDay;
        std::optional<QDateTime> fiveHourResets;
        friend bool operator==(const Usage &, const Usage &) = default;
    };
    struct Stderr {
        QString text;
        friend bool operator==(const Stderr &, const Stderr &) = default;
    };
    // The child's termination status: its exit code, or the number of the
    // signal that ended it.
    struct Exited {
        qint32 status = 0;
        friend bool operator==(const Exited &, const Exited &) = default;
    };
    struct MessageStarted {
        friend bool operator==(const MessageStarted &, const MessageStarted &) = default;
    };
    // The CLI failed to reach the model service and tries again: `attempt`
    // of `maxAttempts`, after an HTTP status when the service answered.
    struct Retrying {
        qint64 attempt = 0;
        qint64 maxAttempts = 0;
        std::optional<qint64> httpStatus;
        friend bool operator==(const Retrying &, const Retrying &) = default;
    };

    std::variant<Initialized, TextDelta, ThinkingDelta, ToolUseStarted, Assistant, ToolResult,
                 TurnResult, Status, Usage, Stderr, Exited, MessageStarted, Retrying>
        value;

    template <typename T>
    const T *get() const { return std::get_if<T>(&value); }

    friend bool operator==(const AgentStreamEvent &, const AgentStreamEvent &) = default;
};

void PrintTo(const AgentStreamBlock &block, std::ostream *os);
void PrintTo(const AgentStreamEvent &event, std::ostream *os);

} // namespace vesk

Q_DECLARE_METATYPE(vesk::AgentStreamEvent)
