#pragma once

#include "JSONValue.h"
#include "MCP/MCPContent.h"

#include <QHashFunctions>
#include <QList>

#include <iosfwd>

namespace vesk {

// What a tool answers: its content items in order, and whether it failed. A
// failed tool is still a successful JSON-RPC reply, with "isError" true.
struct MCPToolResult {
    QList<MCPContent> content;
    bool isError = false;

    static MCPToolResult text(const QString &text) { return {{MCPContent::text(text)}, false}; }
    static MCPToolResult error(const QString &text) { return {{MCPContent::text(text)}, true}; }

    // {"content":[…],"isError":…}, the "result" of a "tools/call" reply.
    JSONValue json() const;

    friend bool operator==(const MCPToolResult &, const MCPToolResult &) = default;
};

inline size_t qHash(const MCPToolResult &result, size_t seed = 0) noexcept
{
    return ::qHash(result.isError, qHashRange(result.content.begin(), result.content.end(), seed));
}

void PrintTo(const MCPToolResult &result, std::ostream *os);

} // namespace vesk
