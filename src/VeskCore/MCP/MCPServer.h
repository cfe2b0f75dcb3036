#pragma once

#include "JSONValue.h"
#include "MCP/HTTPConnection.h"
#include "MCP/HTTPRequest.h"
#include "MCP/HTTPServerLimits.h"
#include "MCP/MCPCancellation.h"
#include "MCP/MCPSessionTable.h"
#include "MCP/MCPTool.h"
#include "Result.h"

#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// The MCP server of one agent conversation: JSON-RPC 2.0 over plain HTTP
// POSTs on http://127.0.0.1:<port>/mcp, answered in the reply body, with
// bounded sessions, tool listing and cancellable tool calls. It routes over
// its parts: MCPRequestGate judges each request's head before its body is
// read (origin, Host, bearer token, method, media types); MCPSessionTable
// holds the sessions and the running calls; MCPToolRegistry the tools; and
// one table of methods (`methods()`, each with its handler) is read by both
// the dispatch and `offers()`.
//
// Sessions as the Streamable HTTP transport has them: "initialize" opens
// one and names it in the "Mcp-Session-Id" reply header; once the server
// has named one, every other POST must name an open session (400 without
// the header, 404 for one that ended or was never opened). A POST of
// nothing but methods the server does not offer is answered "Method not
// found" whatever its headers say: a client of a later, sessionless
// revision probes with such a method and then falls back to "initialize".
//
// Every member may be called from any thread; the tables are guarded by
// locks that are never held while a handler, a callback or the listener
// runs. Tool handlers run on worker threads of their own (see
// MCPToolHandler), so a slow call never holds up the listener, a
// connection or other requests.
class MCPServer {
public:
    using Clock = MCPSessionTable::Clock;

    static constexpr qint64 maxRequestBodyBytes = 20971520;
    // In order of preference.
    static const QStringList &supportedProtocolVersions();
    // What "initialize" agrees on when the client asks for a version the
    // server does not support.
    static QString latestProtocolVersion() { return supportedProtocolVersions().first(); }

    // A JSON-RPC method the server answers.
    struct Method {
        QLatin1String name;
        // Whether a POST that calls it must name an open session once the
        // server has handed one out. "initialize" makes one instead: a POST
        // that holds it is served without a session.
        bool needsSession;
    };
    // Every method, from the one table the dispatch reads.
    static QList<Method> methods();
    static bool offers(const QString &method);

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
    QList<JSONValue> toolListing() const;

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

    MCPSessionTable &sessions();

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace vesk
