#pragma once

#include "JSONValue.h"
#include "MCP/MCPCancellation.h"

#include <QHash>
#include <QHashFunctions>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk {

// The MCP server's sessions and the tool calls running under them, behind
// one lock. "initialize" creates a session (at most `maxSessions`: the one
// used least recently gives way, with its calls); a request that names one
// touches it. A running call is tracked under its session and JSON-RPC id
// until it ends, its client cancels it, its session ends or the table
// closes; a call tracked while the table is closed (the server does not
// listen) is cancelled at once. Cancelled tasks are told outside the lock.
// Any thread.
class MCPSessionTable {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int maxSessions = 256;

    struct SessionInfo {
        QString id;
        std::optional<QString> clientName;
        friend bool operator==(const SessionInfo &, const SessionInfo &) = default;
    };

    // A running tool call: the session it was made under (none without one)
    // and its JSON-RPC id.
    struct CallKey {
        std::optional<QString> session;
        JSONValue id;
        friend bool operator==(const CallKey &, const CallKey &) = default;
    };

    // `clock` defaults to the steady clock.
    explicit MCPSessionTable(Clock clock = {});

    // A new session's id: 32 lower-case hexadecimal digits from the
    // system's random source.
    QString create(const std::optional<QString> &clientName, const std::optional<QString> &clientVersion,
                   const QString &protocolVersion);
    // The session named `id`, now its latest use; none when it is not open.
    std::optional<SessionInfo> touch(const QString &id);
    // Whether a session was open under `id`; its calls are cancelled.
    bool end(const QString &id);
    // Whether a session has been handed out since the table last closed: from
    // then on a POST names one.
    bool issued() const;
    int sessionCount() const;

    // The call's ticket; a later call under the same key takes its place,
    // and the ticket keeps the earlier one from removing it.
    quint64 track(const CallKey &key, std::shared_ptr<MCPCancellation> task);
    void untrack(const CallKey &key, quint64 ticket);
    // The client withdrew the call: it is cancelled and forgotten; false
    // when no call runs under the key.
    bool cancel(const CallKey &key);
    int runningCallCount() const;

    // Whether calls are taken: while the server listens (or starts to).
    void acceptCalls(bool accept);
    // The server stops: every call is cancelled, every session forgotten,
    // and calls tracked from now on are cancelled at once.
    void close();

    static QString randomHex(int byteCount);

private:
    struct Session {
        std::optional<QString> clientName;
        std::optional<QString> clientVersion;
        QString protocolVersion;
        std::chrono::steady_clock::time_point lastUsed;
    };
    struct RunningCall {
        quint64 ticket = 0;
        std::shared_ptr<MCPCancellation> task;
    };
    using Cancelled = std::vector<std::shared_ptr<MCPCancellation>>;

    // Takes the session out with its calls, into `cancelled`.
    bool endLocked(const QString &id, Cancelled &cancelled);
    static void cancelAll(const Cancelled &tasks);

    const Clock m_clock;
    mutable std::mutex m_mutex;
    QHash<QString, Session> m_sessions;
    bool m_issued = false;
    QHash<CallKey, RunningCall> m_calls;
    quint64 m_nextTicket = 0;
    bool m_accepting = false;
};

inline size_t qHash(const MCPSessionTable::CallKey &key, size_t seed = 0) noexcept
{
    seed = ::qHash(key.session.has_value(), seed);
    seed = ::qHash(key.session.value_or(QString()), seed);
    return qHash(key.id, seed);
}

} // namespace vesk
