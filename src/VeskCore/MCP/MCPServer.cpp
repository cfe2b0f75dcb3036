#include "MCP/MCPServer.h"

#include "Background.h"
#include "MCP/HTTPRequestParser.h"
#include "MCP/ContextRelay.h"
#include "MCP/LoopbackHTTPServer.h"
#include "MCP/MCPIncoming.h"
#include "Logging.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <vector>

namespace vesk {

namespace {

using ReplyCallback = std::function<void(JSONValue reply, std::optional<QString> newSession)>;

const JSONValue nullId;

// Tool handlers run here, never on the listener's thread. Generous, since a
// handler may block its worker while it waits.
QThreadPool *toolPool()
{
    static QThreadPool *pool = separatePool(64);
    return pool;
}

// Answers the agent with an error when a handler drops its completion
// without calling it; later calls after the first are ignored.
class CompletionOnce {
public:
    explicit CompletionOnce(std::function<void(MCPToolResult)> sink) : m_sink(std::move(sink)) {}
    ~CompletionOnce()
    {
        if (!m_fired.exchange(true))
            m_sink(MCPToolResult::error(QStringLiteral("The tool ended without a result.")));
    }
    void fire(MCPToolResult result)
    {
        if (!m_fired.exchange(true))
            m_sink(std::move(result));
    }

private:
    std::atomic<bool> m_fired{false};
    std::function<void(MCPToolResult)> m_sink;
};

HTTPResponse refusalResponse(int status, int code, const QString &message,
                             const QList<QPair<QString, QString>> &headers = {})
{
    // The message names the origin or host sent, never the token.
    qCDebug(logMCP) << "refused with" << status << message;
    return HTTPResponse::json(MCPServer::failure(nullId, code, message), status, headers);
}

} // namespace

class MCPServer::Impl : public std::enable_shared_from_this<Impl> {
public:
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

    Impl(QString name, QString version, std::optional<QString> instructions, QString token, Clock clock,
         HTTPServerLimits limits)
        : name(std::move(name)), version(std::move(version)), instructions(std::move(instructions)),
          token(std::move(token)), clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
          limits(limits)
    {
    }

    const QString name;
    const QString version;
    const std::optional<QString> instructions;
    const QString token;
    const Clock clock;
    const HTTPServerLimits limits;

    mutable std::mutex mutex;
    QHash<QString, MCPTool> tools;
    QStringList toolOrder;
    QHash<QString, Session> sessions;
    // A session id has been handed out: from then on a POST names one.
    bool issuedSessions = false;
    QHash<CallKey, RunningCall> calls;
    quint64 nextTicket = 0;
    std::shared_ptr<LoopbackHTTPServer> http;
    std::optional<QString> url;
    std::optional<quint16> port; // while listening

    // Takes the session out with its calls; the caller cancels them unlocked.
    bool endSessionLocked(const QString &id, std::vector<std::shared_ptr<MCPCancellation>> &cancelled)
    {
        if (!sessions.remove(id))
            return false;
        for (auto it = calls.begin(); it != calls.end();) {
            if (it.key().session == id) {
                cancelled.push_back(it.value().task);
                it = calls.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }

    void stop()
    {
        std::shared_ptr<LoopbackHTTPServer> listener;
        std::vector<std::shared_ptr<MCPCancellation>> cancelled;
        {
            std::lock_guard lock(mutex);
            listener = std::move(http);
            http.reset();
            url.reset();
            port.reset();
            for (const RunningCall &call : std::as_const(calls))
                cancelled.push_back(call.task);
            calls.clear();
            sessions.clear();
            issuedSessions = false;
        }
        for (auto &task : cancelled)
            task->cancel();
        if (listener)
            listener->stop();
    }

    // Why a request is not served, judged from its head alone: its origin,
    // at the head also its Host, its path, its token and its method.
    std::optional<HTTPResponse> refusal(const HTTPRequest &request, bool atHead) const
    {
        if (const auto origin = request.header(QStringLiteral("origin")); origin && !isLoopbackOrigin(*origin))
            return refusalResponse(403, -32000, QStringLiteral("Forbidden: origin %1 is not allowed.").arg(*origin));
        if (atHead) {
            std::optional<quint16> served;
            {
                std::lock_guard lock(mutex);
                served = port;
            }
            const auto host = request.header(QStringLiteral("host"));
            if (!host || !served || !isLoopbackHost(*host, *served))
                return refusalResponse(421, -32000,
                                       QStringLiteral("Misdirected request: host %1 is not served here.")
                                           .arg(host.value_or(QStringLiteral("(none)"))));
        }
        const QString path = request.path();
        if (path != QLatin1String("/mcp") && path != QLatin1String("/mcp/"))
            return refusalResponse(404, -32000, QStringLiteral("Not found."));
        if (!isAuthorized(request.header(QStringLiteral("authorization")), token))
            return refusalResponse(401, -32000, QStringLiteral("Unauthorized."),
                                   {{QStringLiteral("WWW-Authenticate"), QStringLiteral("Bearer realm=\"vesk\"")}});
        if (request.method != QLatin1String("POST") && request.method != QLatin1String("DELETE"))
            return refusalResponse(405, -32000, QStringLiteral("Method not allowed."),
                                   {{QStringLiteral("Allow"), QStringLiteral("POST, DELETE")}});
        if (request.method == QLatin1String("POST")) {
            if (!acceptsReply(request.header(QStringLiteral("accept"))))
                return refusalResponse(406, -32000,
                                       QStringLiteral("Not acceptable: the client must accept application/json or "
                                                      "text/event-stream."));
            if (!isJSONBody(request.header(QStringLiteral("content-type"))))
                return refusalResponse(415, -32000,
                                       QStringLiteral("Unsupported media type: the body must be application/json."));
        }
        return std::nullopt;
    }

    void respond(const HTTPRequest &request, const std::shared_ptr<MCPCancellation> &cancellation,
                 const HTTPResponder &respond)
    {
        if (std::optional<HTTPResponse> refused = refusal(request, false)) {
            respond(std::move(*refused));
            return;
        }
        if (request.method == QLatin1String("POST"))
            handlePost(request, cancellation, respond);
        else
            handleDelete(request, respond);
    }

    void handleDelete(const HTTPRequest &request, const HTTPResponder &respond)
    {
        const auto session = request.header(QStringLiteral("mcp-session-id"));
        if (!session) {
            respond(refusalResponse(400, -32000, QStringLiteral("Missing Mcp-Session-Id header.")));
            return;
        }
        if (endSession(*session))
            respond(HTTPResponse{200, {}, {}, false});
        else
            respond(refusalResponse(404, -32001, QStringLiteral("Session not found.")));
    }

    void handlePost(const HTTPRequest &request, const std::shared_ptr<MCPCancellation> &cancellation,
                    const HTTPResponder &respond)
    {
        const Result<JSONValue> body = JSONValue::parse(request.body);
        if (!body) {
            respond(refusalResponse(400, -32700, QStringLiteral("Parse error.")));
            return;
        }
        QList<JSONValue> messages;
        bool batch = false;
        if (body->object()) {
            messages.append(*body);
        } else if (const JSONValue::Array *array = body->array(); array && !array->isEmpty()) {
            messages = *array;
            batch = true;
        } else {
            respond(refusalResponse(400, -32600, QStringLiteral("Invalid request.")));
            return;
        }

        QList<MCPIncoming> incoming;
        incoming.reserve(messages.size());
        bool hasInitialize = false;
        // Whether anything of the POST is something the server does: what it
        // does not offer it says in JSON-RPC whatever the headers name, so a
        // client of a later revision that probes with a method of its own
        // ("server/discover") learns from the answer to use "initialize".
        bool actsOn = false;
        for (const JSONValue &message : std::as_const(messages)) {
            incoming.append(MCPIncoming::classify(message));
            const MCPIncoming &last = incoming.back();
            hasInitialize = hasInitialize
                || (last.kind == MCPIncoming::Kind::Request && last.method == QLatin1String("initialize"));
            actsOn = actsOn || last.kind == MCPIncoming::Kind::Notification
                || (last.kind == MCPIncoming::Kind::Request && offers(last.method));
        }

        // The version of an "initialize" is agreed in its body, whatever a
        // client that would rather have a newer one sends in the header.
        if (const auto protocol = request.header(QStringLiteral("mcp-protocol-version"));
            protocol && actsOn && !hasInitialize && !supportedProtocolVersions().contains(*protocol)) {
            respond(refusalResponse(400, -32000, QStringLiteral("Unsupported MCP-Protocol-Version: %1.").arg(*protocol)));
            return;
        }

        std::optional<SessionInfo> session;
        if (actsOn && !hasInitialize) {
            if (const auto header = request.header(QStringLiteral("mcp-session-id"))) {
                session = touchSession(*header);
                if (!session) {
                    respond(refusalResponse(404, -32001, QStringLiteral("Session not found.")));
                    return;
                }
            } else if (sessionsIssued()) {
                respond(refusalResponse(400, -32000, QStringLiteral("Bad request: Mcp-Session-Id header is required.")));
                return;
            }
        }

        for (const MCPIncoming &message : std::as_const(incoming)) {
            if (message.kind == MCPIncoming::Kind::Notification
                && message.method == QLatin1String("notifications/cancelled"))
                cancelCall(message.params, session);
        }

        QList<int> answered;
        for (int i = 0; i < incoming.size(); ++i) {
            if (incoming[i].kind == MCPIncoming::Kind::Request || incoming[i].kind == MCPIncoming::Kind::Invalid)
                answered.append(i);
        }
        if (answered.isEmpty()) {
            respond(HTTPResponse{202, {}, {}, false});
            return;
        }

        struct Collector {
            std::mutex mutex;
            int remaining = 0;
            QList<JSONValue> replies;
            std::optional<QString> newSession;
        };
        auto collector = std::make_shared<Collector>();
        collector->remaining = int(answered.size());
        collector->replies.resize(answered.size());
        const bool singleInvalid = !batch && incoming.first().kind == MCPIncoming::Kind::Invalid;
        for (int slot = 0; slot < answered.size(); ++slot) {
            reply(incoming[answered[slot]], session, cancellation,
                  [collector, slot, batch, singleInvalid, respond](JSONValue value, std::optional<QString> created) {
                      std::unique_lock lock(collector->mutex);
                      collector->replies[slot] = std::move(value);
                      if (created)
                          collector->newSession = std::move(created);
                      if (--collector->remaining > 0)
                          return;
                      const JSONValue reply = batch ? JSONValue(collector->replies) : collector->replies.first();
                      QList<QPair<QString, QString>> headers;
                      if (collector->newSession)
                          headers.append({QStringLiteral("Mcp-Session-Id"), *collector->newSession});
                      lock.unlock();
                      respond(HTTPResponse::json(reply, singleInvalid ? 400 : 200, headers));
                  });
        }
    }

    void cancelCall(const std::optional<JSONValue> &params, const std::optional<SessionInfo> &session)
    {
        if (!params || !params->object())
            return;
        const JSONValue *requestId = params->find(u"requestId");
        if (!requestId || (requestId->kind() != JSONValue::Kind::Number && requestId->kind() != JSONValue::Kind::String))
            return;
        const CallKey key{session ? std::optional<QString>(session->id) : std::nullopt, *requestId};
        std::shared_ptr<MCPCancellation> task;
        {
            std::lock_guard lock(mutex);
            const auto it = calls.constFind(key);
            if (it == calls.constEnd())
                return;
            task = it.value().task;
            calls.erase(it);
        }
        task->cancel();
    }

    static bool offers(const QString &method)
    {
        return method == QLatin1String("initialize") || method == QLatin1String("ping")
            || method == QLatin1String("tools/list") || method == QLatin1String("tools/call");
    }

    void reply(const MCPIncoming &message, const std::optional<SessionInfo> &session,
               const std::shared_ptr<MCPCancellation> &cancellation, const ReplyCallback &done)
    {
        if (message.kind == MCPIncoming::Kind::Invalid) {
            done(failure(message.id, -32600, QStringLiteral("Invalid request.")), std::nullopt);
            return;
        }
        if (message.kind != MCPIncoming::Kind::Request) {
            done(JSONValue(), std::nullopt);
            return;
        }
        if (message.params && !message.params->object()) {
            done(failure(message.id, -32602, QStringLiteral("Invalid params: expected an object.")), std::nullopt);
            return;
        }
        const QString &method = message.method;
        if (method == QLatin1String("initialize")) {
            initialize(message.id, message.params, done);
        } else if (method == QLatin1String("ping")) {
            done(success(message.id, JSONValue(JSONValue::Object())), std::nullopt);
        } else if (method == QLatin1String("tools/list")) {
            done(success(message.id, JSONValue::object({{QStringLiteral("tools"), JSONValue(toolListing())}})),
                 std::nullopt);
        } else if (method == QLatin1String("tools/call")) {
            callTool(message.id, message.params, session, cancellation, done);
        } else {
            done(failure(message.id, -32601, QStringLiteral("Method not found: ") + method), std::nullopt);
        }
    }

    void initialize(const JSONValue &id, const std::optional<JSONValue> &params, const ReplyCallback &done)
    {
        QString agreed = latestProtocolVersion();
        std::optional<QString> clientName;
        std::optional<QString> clientVersion;
        if (params) {
            if (const auto asked = (*params)[u"protocolVersion"].string();
                asked && supportedProtocolVersions().contains(*asked))
                agreed = *asked;
            if (const JSONValue *client = params->find(u"clientInfo"); client && client->object()) {
                clientName = (*client)[u"name"].string();
                clientVersion = (*client)[u"version"].string();
            }
        }
        const QString created = createSession(clientName, clientVersion, agreed);
        JSONValue::Object result{
            {QStringLiteral("protocolVersion"), agreed},
            {QStringLiteral("capabilities"),
             JSONValue::object({{QStringLiteral("tools"), JSONValue::object({{QStringLiteral("listChanged"), false}})}})},
            {QStringLiteral("serverInfo"),
             JSONValue::object({{QStringLiteral("name"), name}, {QStringLiteral("version"), version}})},
        };
        if (instructions)
            result.insert(QStringLiteral("instructions"), *instructions);
        done(success(id, JSONValue(std::move(result))), created);
    }

    void callTool(const JSONValue &id, const std::optional<JSONValue> &params, const std::optional<SessionInfo> &session,
                  const std::shared_ptr<MCPCancellation> &requestCancellation, const ReplyCallback &done)
    {
        const std::optional<QString> toolName = params ? (*params)[u"name"].string() : std::nullopt;
        if (!toolName) {
            done(failure(id, -32602, QStringLiteral("Invalid params: tools/call needs a tool name.")), std::nullopt);
            return;
        }
        JSONValue arguments{JSONValue::Object()};
        if (const JSONValue *given = params->find(u"arguments"); given && !given->isNull()) {
            if (!given->object()) {
                done(failure(id, -32602, QStringLiteral("Invalid params: arguments must be an object.")), std::nullopt);
                return;
            }
            arguments = *given;
        }
        MCPToolHandler handler;
        {
            std::lock_guard lock(mutex);
            const auto it = tools.constFind(*toolName);
            if (it != tools.constEnd())
                handler = it.value().handler;
        }
        if (!handler) {
            qCDebug(logMCP) << "call" << id.serializedText() << "names no tool:" << *toolName;
            done(failure(id, -32602, QStringLiteral("Unknown tool: ") + *toolName), std::nullopt);
            return;
        }
        qCDebug(logMCP) << "call" << id.serializedText() << "of" << *toolName << "started";
        QElapsedTimer clock;
        clock.start();

        MCPRequestContext context{session ? std::optional<QString>(session->id) : std::nullopt,
                                  session ? session->clientName : std::nullopt, MCPCancellation::create()};
        const CallKey key{context.sessionID, id};
        const quint64 ticket = track(key, context.cancellation);
        // The HTTP request going away withdraws its calls; the reply is still
        // worked out once the handler answers.
        if (requestCancellation)
            requestCancellation->onCancel([task = std::weak_ptr<MCPCancellation>(context.cancellation)] {
                if (auto strong = task.lock())
                    strong->cancel();
            });

        std::weak_ptr<Impl> weak = weak_from_this();
        auto once = std::make_shared<CompletionOnce>([weak, key, ticket, id, done, clock,
                                                      name = *toolName](MCPToolResult result) {
            qCDebug(logMCP) << "call" << id.serializedText() << "of" << name << (result.isError ? "failed" : "answered")
                            << "after" << clock.elapsed() << "ms";
            if (auto self = weak.lock())
                self->untrack(key, ticket);
            done(success(id, result.json()), std::nullopt);
        });
        toolPool()->start([handler = std::move(handler), arguments = std::move(arguments),
                           context = std::move(context), once]() mutable {
            handler(arguments, context, [once](MCPToolResult result) { once->fire(std::move(result)); });
        });
    }

    QList<JSONValue> toolListing() const
    {
        std::lock_guard lock(mutex);
        QList<JSONValue> listing;
        for (const QString &toolName : toolOrder) {
            const auto it = tools.constFind(toolName);
            if (it == tools.constEnd())
                continue;
            const MCPTool &tool = it.value();
            JSONValue::Object entry{{QStringLiteral("name"), tool.name},
                                    {QStringLiteral("description"), tool.description},
                                    {QStringLiteral("inputSchema"), tool.inputSchema}};
            if (tool.title)
                entry.insert(QStringLiteral("title"), *tool.title);
            if (tool.annotations)
                entry.insert(QStringLiteral("annotations"), *tool.annotations);
            listing.append(JSONValue(std::move(entry)));
        }
        return listing;
    }

    QString createSession(const std::optional<QString> &clientName, const std::optional<QString> &clientVersion,
                          const QString &protocolVersion)
    {
        std::vector<std::shared_ptr<MCPCancellation>> cancelled;
        const QString id = randomHex(16);
        {
            std::lock_guard lock(mutex);
            if (sessions.size() >= maxSessions) {
                auto oldest = sessions.constEnd();
                for (auto it = sessions.constBegin(); it != sessions.constEnd(); ++it) {
                    if (oldest == sessions.constEnd() || it.value().lastUsed < oldest.value().lastUsed)
                        oldest = it;
                }
                const QString evicted = oldest.key();
                endSessionLocked(evicted, cancelled);
            }
            sessions.insert(id, Session{clientName, clientVersion, protocolVersion, clock()});
            issuedSessions = true;
        }
        for (auto &task : cancelled)
            task->cancel();
        return id;
    }

    bool sessionsIssued() const
    {
        std::lock_guard lock(mutex);
        return issuedSessions;
    }

    std::optional<SessionInfo> touchSession(const QString &id)
    {
        std::lock_guard lock(mutex);
        const auto it = sessions.find(id);
        if (it == sessions.end())
            return std::nullopt;
        it.value().lastUsed = clock();
        return SessionInfo{id, it.value().clientName};
    }

    bool endSession(const QString &id)
    {
        std::vector<std::shared_ptr<MCPCancellation>> cancelled;
        bool ended = false;
        {
            std::lock_guard lock(mutex);
            ended = endSessionLocked(id, cancelled);
        }
        for (auto &task : cancelled)
            task->cancel();
        return ended;
    }

    quint64 track(const CallKey &key, std::shared_ptr<MCPCancellation> task)
    {
        bool listening = false;
        quint64 ticket = 0;
        {
            std::lock_guard lock(mutex);
            ticket = ++nextTicket;
            calls.insert(key, RunningCall{ticket, task});
            listening = bool(http);
        }
        if (!listening)
            task->cancel();
        return ticket;
    }

    void untrack(const CallKey &key, quint64 ticket)
    {
        std::lock_guard lock(mutex);
        const auto it = calls.constFind(key);
        if (it != calls.constEnd() && it.value().ticket == ticket)
            calls.erase(it);
    }
};

const QStringList &MCPServer::supportedProtocolVersions()
{
    static const QStringList versions{QStringLiteral("2025-11-25"), QStringLiteral("2025-06-18"),
                                      QStringLiteral("2025-03-26"), QStringLiteral("2024-11-05")};
    return versions;
}

MCPServer::MCPServer(QString name, QString version, std::optional<QString> instructions, QString token, Clock clock,
                     HTTPServerLimits limits)
    : m_impl(std::make_shared<Impl>(std::move(name), std::move(version), std::move(instructions), std::move(token),
                                    std::move(clock), limits))
{
}

MCPServer::~MCPServer()
{
    m_impl->stop();
}

void MCPServer::registerTool(MCPTool tool)
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->tools.contains(tool.name))
        m_impl->toolOrder.append(tool.name);
    const QString name = tool.name;
    m_impl->tools.insert(name, std::move(tool));
}

void MCPServer::unregisterTool(const QString &name)
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->tools.remove(name))
        m_impl->toolOrder.removeAll(name);
}

void MCPServer::start(quint16 port, QObject *context, std::function<void(Result<QString>)> done)
{
    const auto relay = ContextRelay::create(context);
    auto deliver = [relay, done = std::move(done)](Result<QString> outcome) {
        relay->post([done, outcome = std::move(outcome)] { done(outcome); });
    };
    std::shared_ptr<LoopbackHTTPServer> listener;
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->url) {
            deliver(*m_impl->url);
            return;
        }
        if (m_impl->http) {
            deliver(MCPServerError::alreadyStarting().toError());
            return;
        }
        std::weak_ptr<Impl> weak = m_impl;
        listener = std::make_shared<LoopbackHTTPServer>(
            maxRequestBodyBytes,
            [weak](const HTTPRequest &request, const std::shared_ptr<MCPCancellation> &cancellation,
                   HTTPResponder respond) {
                if (auto impl = weak.lock()) {
                    impl->respond(request, cancellation, respond);
                    return;
                }
                respond(HTTPResponse{503,
                                     {{QStringLiteral("Content-Type"), QStringLiteral("text/plain; charset=utf-8")}},
                                     "Server stopped.\n",
                                     true});
            },
            m_impl->limits,
            [weak](const HTTPRequest &head) -> std::optional<HTTPResponse> {
                if (auto impl = weak.lock())
                    return impl->refusal(head, true);
                return std::nullopt;
            });
        m_impl->http = listener;
    }
    std::weak_ptr<Impl> weak = m_impl;
    LoopbackHTTPServer *identity = listener.get();
    listener->start(port, [weak, identity, deliver](LoopbackHTTPServer::StartOutcome outcome) {
        auto impl = weak.lock();
        if (!impl) {
            deliver(MCPServerError::stopped().toError());
            return;
        }
        if (const auto *error = std::get_if<MCPServerError>(&outcome)) {
            std::shared_ptr<LoopbackHTTPServer> mine;
            {
                std::lock_guard lock(impl->mutex);
                if (impl->http.get() == identity)
                    mine = std::move(impl->http);
                impl->http.reset();
            }
            if (mine)
                mine->stop();
            deliver(error->toError());
            return;
        }
        const quint16 port = std::get<quint16>(outcome);
        std::unique_lock lock(impl->mutex);
        if (impl->http.get() != identity) {
            lock.unlock();
            deliver(MCPServerError::stopped().toError());
            return;
        }
        impl->url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(port);
        impl->port = port;
        const QString url = *impl->url;
        lock.unlock();
        deliver(url);
    });
}

void MCPServer::stop()
{
    m_impl->stop();
}

std::optional<QString> MCPServer::url() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->url;
}

void MCPServer::respond(const HTTPRequest &request, const std::shared_ptr<MCPCancellation> &cancellation,
                        HTTPResponder respond)
{
    m_impl->respond(request, cancellation, respond);
}

QList<JSONValue> MCPServer::toolListing() const
{
    return m_impl->toolListing();
}

QString MCPServer::createSession(const std::optional<QString> &clientName, const std::optional<QString> &clientVersion,
                                 const QString &protocolVersion)
{
    return m_impl->createSession(clientName, clientVersion, protocolVersion);
}

std::optional<MCPServer::SessionInfo> MCPServer::touchSession(const QString &id)
{
    return m_impl->touchSession(id);
}

bool MCPServer::endSession(const QString &id)
{
    return m_impl->endSession(id);
}

quint64 MCPServer::track(const CallKey &key, std::shared_ptr<MCPCancellation> task)
{
    return m_impl->track(key, std::move(task));
}

void MCPServer::untrack(const CallKey &key, quint64 ticket)
{
    m_impl->untrack(key, ticket);
}

int MCPServer::sessionCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return int(m_impl->sessions.size());
}

int MCPServer::runningCallCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return int(m_impl->calls.size());
}

QString MCPServer::randomHex(int byteCount)
{
    static const char digits[] = "0123456789abcdef";
    QString hex;
    hex.reserve(byteCount * 2);
    for (int i = 0; i < byteCount; ++i) {
        const quint32 byte = QRandomGenerator::system()->generate() & 0xff;
        hex.append(QLatin1Char(digits[byte >> 4]));
        hex.append(QLatin1Char(digits[byte & 0xf]));
    }
    return hex;
}

JSONValue MCPServer::failure(const JSONValue &id, int code, const QString &message)
{
    return JSONValue::object(
        {{QStringLiteral("jsonrpc"), "2.0"},
         {QStringLiteral("id"), id},
         {QStringLiteral("error"), JSONValue::object({{QStringLiteral("code"), code}, {QStringLiteral("message"), message}})}});
}

JSONValue MCPServer::success(const JSONValue &id, const JSONValue &result)
{
    return JSONValue::object({{QStringLiteral("jsonrpc"), "2.0"}, {QStringLiteral("id"), id}, {QStringLiteral("result"), result}});
}

bool MCPServer::isLoopbackOrigin(const QString &origin)
{
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1")
        || host == QLatin1String("[::1]");
}

namespace {

// The media types of a header's list, lower-cased, without parameters;
// those with a quality of 0 are left out.
QStringList mediaTypes(const QString &header)
{
    QStringList types;
    for (const QString &item : header.split(u',')) {
        const QStringList parts = item.split(u';');
        bool refused = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString parameter = parts.at(i).trimmed().toLower();
            if (parameter.startsWith(QLatin1String("q="))) {
                bool ok = false;
                const double quality = parameter.mid(2).toDouble(&ok);
                refused = ok && quality <= 0;
            }
        }
        const QString type = parts.first().trimmed().toLower();
        if (!type.isEmpty() && !refused)
            types << type;
    }
    return types;
}

} // namespace

bool MCPServer::acceptsReply(const std::optional<QString> &accept)
{
    if (!accept)
        return true;
    static const QStringList served{QStringLiteral("application/json"), QStringLiteral("text/event-stream"),
                                    QStringLiteral("application/*"), QStringLiteral("text/*"), QStringLiteral("*/*")};
    for (const QString &type : mediaTypes(*accept)) {
        if (served.contains(type))
            return true;
    }
    return false;
}

bool MCPServer::isJSONBody(const std::optional<QString> &contentType)
{
    if (!contentType)
        return true;
    const QStringList types = mediaTypes(*contentType);
    return types.size() == 1 && types.first() == QLatin1String("application/json");
}

bool MCPServer::isLoopbackHost(const QString &host, quint16 port)
{
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon < 0 || QStringView(host).mid(colon + 1) != QString::number(port))
        return false;
    const QString name = host.left(colon).toLower();
    return name == QLatin1String("127.0.0.1") || name == QLatin1String("localhost") || name == QLatin1String("[::1]");
}

bool MCPServer::isAuthorized(const std::optional<QString> &header, const QString &token)
{
    if (token.isEmpty() || !header)
        return false;
    const QStringView value = HTTPRequestParser::trimmedHorizontal(*header);
    const qsizetype space = value.indexOf(u' ');
    if (space < 0)
        return false;
    if (value.left(space).toString().toLower() != QLatin1String("bearer"))
        return false;
    const QByteArray credential = HTTPRequestParser::trimmedHorizontal(value.mid(space)).toUtf8();
    const QByteArray expected = token.toUtf8();
    if (credential.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(credential[i] ^ expected[i]);
    return difference == 0;
}

} // namespace vesk
