/*
 * Describes a failed start as a kind plus, for a failed listen, the listener's message. Values
 * come from the named factories, and toError() flattens one into the general Error that start()
 * delivers, which keeps only the text.
 */
#pragma once

#include "Result.h"

#include <QString>

#include <iosfwd>

namespace vesk {

// Why the MCP server did not start.
class MCPServerError {
public:
    enum class Kind { ListenFailed, AlreadyStarting, Stopped };

    static MCPServerError listenFailed(QString message) { return MCPServerError(Kind::ListenFailed, std::move(message)); }
    static MCPServerError alreadyStarting() { return MCPServerError(Kind::AlreadyStarting, {}); }
    static MCPServerError stopped() { return MCPServerError(Kind::Stopped, {}); }

    Kind kind() const noexcept { return m_kind; }
    // The listener's own message, for ListenFailed.
    QString message() const { return m_message; }
    QString description() const;
    Error toError() const { return Error{description()}; }

    friend bool operator==(const MCPServerError &a, const MCPServerError &b)
    {
        // The message counts only for ListenFailed; two errors of another kind are equal by kind
        // alone.
        return a.m_kind == b.m_kind && (a.m_kind != Kind::ListenFailed || a.m_message == b.m_message);
    }
    friend bool operator!=(const MCPServerError &a, const MCPServerError &b) { return !(a == b); }

private:
    // Private, so that only listenFailed() can attach a message.
    MCPServerError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

void PrintTo(const MCPServerError &error, std::ostream *os);

} // namespace vesk
