#pragma once

#include "JSONValue.h"
#include "MCP/HTTPConnection.h"
#include "MCP/HTTPRequest.h"
#include "MCP/HTTPServerLimits.h"
#include "MCP/MCPCancellation.h"
#include "MCP/MCPTool.h"
#include "Result.h"

#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// The MCP server of one agent conversation: JSON-RPC 2.0 over plain HTTP
// POSTs on http://127.0.0.1:<port>/mcp, answered in the reply body, with
// origin, Host, bearer-token, method and media-type checks made on each
// request's head before its body is read, bounded sessions, tool listing
// and cancellable tool calls.
//
// Sessions as the Streamable HTTP transport has them: "initialize" opens
// one and names it in the "Mcp-Session-Id" reply header; once the server
// has named one, every other POST must name an open session (400 without
// the header, 404 for one that ended or was never opened). A POST of
// nothing but methods the server does not offer is answered "Method not
// found" whatever its headers say: a client of a later, sessionless
// revision probes with such a method and then falls back to "initialize".
//
// Every member may be called from any thread; the tables are guarded by one
// lock that is never held while a handler, a callback or the listener runs.
// Tool handlers run on worker threads of their own (see MCPToolHandler), so a
// slow call never holds up the listener, a connection or other requests.
class MCPServer {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr qint64 maxRequestBodyBytes = 20971520;
    static constexpr int maxSessions = 256;
    // In order of preference.
    static const QStringList &supportedProtocolVersions();
    // What "initialize" agrees on when the client asks for a version the
    // server does not support.
    static QString latestProtocolVersion() { return supportedProtocolVersions().first(); }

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

    // `clock` defaults to the steady clock; tests pass their own, and their
    // own small connection limits.
    MCPServer(QString name, QString version, std::optional<QString> instructions, QString token, Clock clock = {},
              HTTPServerLimits limits = {});
    // Stops the server; calls still running are cancelled.
    ~MCPServer();
    MCPServer(const MCPServer &) = delete;
    MCPServer &operator=(const MCPServer &) = delete;

    // Adds a tool, or replaces the one of the same name in its place.
    void registerTool(MCPTool tool);
    void unregisterTool(const QString &name);

    // Starts listening on 127.0.0.1 (`port` 0: the system chooses) and gives
    // the endpoint URL; on a running server, the same URL. `done` runs once
    // on `context`'s thread, never after `context` is destroyed.
    void start(quint16 port, QObject *context, std::function<void(Result<QString> url)> done);
    // Stops listening, cancels every running call and forgets every session.
    // Tools stay registered; the server may be started again.
    void stop();
    std::optional<QString> url() const;

    // Answers one HTTP request; never blocks. `respond` runs once, on any
    // thread; `cancellation` is the request's own (set when its connection
    // closes), which cancels the tool calls it waits for.
    void respond(const HTTPRequest &request, const std::shared_ptr<MCPCancellation> &cancellation,
                 HTTPResponder respond);

    QList<JSONValue> toolListing() const;
    QString createSession(const std::optional<QString> &clientName, const std::optional<QString> &clientVersion,
                          const QString &protocolVersion);
    std::optional<SessionInfo> touchSession(const QString &id);
    bool endSession(const QString &id);
    quint64 track(const CallKey &key, std::shared_ptr<MCPCancellation> task);
    void untrack(const CallKey &key, quint64 ticket);
    int sessionCount() const;
    int runningCallCount() const;

    static QString randomHex(int byteCount);
    static JSONValue failure(const JSONValue &id, int code, const QString &message);
    static JSONValue success(const JSONValue &id, const JSONValue &result);
    static bool isLoopbackOrigin(const QString &origin);
    // Whether an "Accept" header lets the reply be JSON (or the event
    // stream the transport also allows); no header accepts anything.
    static bool acceptsReply(const std::optional<QString> &accept);
    // Whether a "Content-Type" header names JSON; no header leaves the body
    // to the JSON parser.
    static bool isJSONBody(const std::optional<QString> &contentType);
    // A Host header naming this machine's loopback by name or address, with
    // `port`: what a client that meant this server sends.
    static bool isLoopbackHost(const QString &host, quint16 port);
    // Constant-time in the token's length once the lengths match.
    static bool isAuthorized(const std::optional<QString> &header, const QString &token);

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
};

inline size_t qHash(const MCPServer::CallKey &key, size_t seed = 0) noexcept
{
    seed = ::qHash(key.session.has_value(), seed);
    seed = ::qHash(key.session.value_or(QString()), seed);
    return qHash(key.id, seed);
}

} // namespace vesk
