#pragma once

#include "JSONValue.h"

#include <QHashFunctions>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// One tool call of the agent as a transcript row shows it.
struct AgentToolCall {
    enum class Status { Running, Done, Failed };

    QString id;   // the CLI's tool-use id
    QString name; // without the "mcp__vesk__" prefix; built-in tools keep their own names
    JSONValue input; // exactly as the CLI reported it
    Status status = Status::Running;
    std::optional<QString> result;
    // A page of the session's plot history that the call produced or showed.
    std::optional<qint64> plotPage;
    // Rebuilt from a saved conversation whose plot pages were not kept, so
    // its plot numbers no longer name pages of the current history.
    bool restored = false;

    friend bool operator==(const AgentToolCall &, const AgentToolCall &) = default;
};

size_t qHash(const AgentToolCall &call, size_t seed = 0) noexcept;
void PrintTo(const AgentToolCall &call, std::ostream *os);

} // namespace vesk
