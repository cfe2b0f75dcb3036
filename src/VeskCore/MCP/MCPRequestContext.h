#pragma once

#include "MCP/MCPCancellation.h"

#include <QHashFunctions>
#include <QString>

#include <iosfwd>
#include <memory>
#include <optional>

namespace vesk {

// What a tool handler learns about the call it serves. Equality and hashing
// look at the session and the client only; `cancellation` is the call's own
// flag, set when the client withdraws the call, its session ends, its HTTP
// connection closes or the server stops.
struct MCPRequestContext {
    std::optional<QString> sessionID;
    std::optional<QString> clientName;
    std::shared_ptr<MCPCancellation> cancellation = MCPCancellation::create();

    bool isCancelled() const { return cancellation && cancellation->isCancelled(); }

    friend bool operator==(const MCPRequestContext &a, const MCPRequestContext &b)
    {
        return a.sessionID == b.sessionID && a.clientName == b.clientName;
    }
    friend bool operator!=(const MCPRequestContext &a, const MCPRequestContext &b) { return !(a == b); }
};

inline size_t qHash(const MCPRequestContext &context, size_t seed = 0) noexcept
{
    seed = ::qHash(context.sessionID.has_value(), seed);
    seed = ::qHash(context.sessionID.value_or(QString()), seed);
    seed = ::qHash(context.clientName.has_value(), seed);
    return ::qHash(context.clientName.value_or(QString()), seed);
}

void PrintTo(const MCPRequestContext &context, std::ostream *os);

} // namespace vesk
