/*
 * Takes each HTTP request through the gate, then a POST through body parsing, session lookup and
 * the method table, and gathers the replies into one HTTP response. The state sits in a shared
 * Impl that listener callbacks and tool completions hold only weakly, so work that outlasts the
 * server finds it gone instead of keeping it alive. start() stores the listener before it listens,
 * and the outcome callback adds the URL and port once the listener reports them. stop() takes all
 * three back under the same mutex before it closes the sessions and stops the listener.
 */
#include "MCP/MCPServer.h"

#include "Background.h"
#include "MCP/ContextRelay.h"
#include "MCP/LoopbackHTTPServer.h"
#include "MCP/MCPIncoming.h"
#include "MCP/MCPReply.h"
#include "MCP/MCPRequestGate.h"
#include "MCP/MCPToolRegistry.h"
#include "Logging.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <mutex>

namespace vesk {

namespace {

using ReplyCallback = std::function<void(JSONValue reply, std::optional<QString> newSession)>;
using SessionInfo = MCPSessionTable::SessionInfo;
using Refusal = MCPRequestGate::Refusal;

// Tool handlers run here, never on the listener's thread. Generous, since a
// handler may block its worker while it waits.
QThreadPool *toolPool()
{
    // One pool for the whole process, built on first use; the static's initialization is
    // thread-safe, so concurrent first calls get the same pool.
    static QThreadPool *pool = separatePool(64);
    return pool;
}

// Answers the agent with an error when a handler drops its completion
// without calling it; later calls after the first are ignored.
class CompletionOnce {
public:
    explicit CompletionOnce(std::function<void(MCPToolResult)> sink) : m_sink(std::move(sink)) {}
    // Runs when the last shared copy goes, the worker task's or the one in the handler's callback.
    // Without this reply the Collector's count would never reach zero and the whole POST would
    // stay unanswered.
    ~CompletionOnce()
    {
        // exchange() returns the old value, so of several racing callers exactly one sees false
        // and reaches the sink.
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

// The replies of one POST, gathered in the order of its messages whichever
// finishes first.
struct Collector {
    // Replies may arrive on several worker threads at once.
    std::mutex mutex;
    // Slots still empty; the callback that brings this to zero sends the response.
    int remaining = 0;
    // Sized before the first reply, so each callback writes its own index.
    QList<JSONValue> replies;
    // Set by the reply to "initialize" and sent as a response header, not in the body.
    std::optional<QString> newSession;
};

} // namespace

// callTool() takes a weak pointer to itself for its completion, which works only while a
// shared_ptr owns the Impl, as MCPServer's constructor arranges.
class MCPServer::Impl : public std::enable_shared_from_this<Impl> {
public:
    // One request of a POST on its way to its method.
    struct Call {
        // These are references, good only until the method returns. A method that finishes later
        // must copy what it needs, as callTool() does with the id and `done`.
        const MCPIncoming &message;
        const std::optional<SessionInfo> &session;
        const std::shared_ptr<MCPCancellation> &cancellation;
        const ReplyCallback &done;
    };
    struct Route {
        Method method;
        // The method must see to it that `done` is called exactly once, now or later, since the
        // Collector counts each call as one filled slot.
        void (Impl::*answer)(const Call &call);
    };
    static const std::array<Route, 4> &routes();
    static const Route *route(const QString &method);

    Impl(QString name, QString version, std::optional<QString> instructions, QString token, Clock clock,
         HTTPServerLimits limits)
        : name(std::move(name)), version(std::move(version)), instructions(std::move(instructions)),
          token(std::move(token)), limits(limits), sessions(std::move(clock))
    {
    }

    // The const members are read from any thread without the mutex.
    const QString name;
    const QString version;
    const std::optional<QString> instructions;
    const QString token;
    const HTTPServerLimits limits;
    MCPSessionTable sessions;
    MCPToolRegistry tools;

    // Guards the listener.
    mutable std::mutex mutex;
    // Set from start() until stop() or a failed listen. While it is set and `url` is not, a start
    // is under way.
    std::shared_ptr<LoopbackHTTPServer> http;
    std::optional<QString> url;
    std::optional<quint16> port; // while listening

    void stop()
    {
        // Moved out under the lock and stopped after its release, because head checks and the
        // start outcome take the same mutex.
        std::shared_ptr<LoopbackHTTPServer> listener;
        {
            std::lock_guard lock(mutex);
            listener = std::move(http);
            http.reset();
            url.reset();
            port.reset();
        }
        // After the listener is gone: a call tracked from now on is
        // cancelled at once.
        sessions.close();
        if (listener)
            listener->stop();
    }

    std::optional<Refusal> refusal(const HTTPRequest &request, bool atHead) const
    {
        // The port stays empty for a whole request, where the Host check does not apply.
        MCPRequestGate::Served served{token, std::nullopt};
        if (atHead) {
            std::lock_guard lock(mutex);
            served.port = port;
        }
        return MCPRequestGate::check(request, served, atHead);
    }

    void respond(const HTTPRequest &request, const std::shared_ptr<MCPCancellation> &cancellation,
                 const HTTPResponder &respond)
    {
        // Judged again here, so a request handed straight to MCPServer::respond() meets the gate
        // too. Whatever passes and is not a POST is handled as a DELETE, so a further method
        // admitted by the gate needs a branch of its own.
        if (std::optional<Refusal> refused = refusal(request, false))
            respond(refused->response());
        else if (request.method == QLatin1String("POST"))
            handlePost(request, cancellation, respond);
        else
            handleDelete(request, respond);
    }

    void handleDelete(const HTTPRequest &request, const HTTPResponder &respond)
    {
        const auto session = request.header(QStringLiteral("mcp-session-id"));
        // A missing header gives 400, an id that end() does not find gives 404.
        if (!session)
            respond(Refusal{400, -32000, QStringLiteral("Missing Mcp-Session-Id header."), {}}.response());
        else if (sessions.end(*session))
            respond(HTTPResponse{200, {}, {}, false});
        else
            respond(Refusal{404, -32001, QStringLiteral("Session not found."), {}}.response());
    }

    void handlePost(const HTTPRequest &request, const std::shared_ptr<MCPCancellation> &cancellation,
                    const HTTPResponder &respond)
    {
        // Must stay alive and unchanged to the end of this function: `answered` points into its
        // messages.
        const Body body = readBody(request.body);
        if (body.refused) {
            respond(body.refused->response());
            return;
        }
        // Stays empty for a POST that opens a session, and for one served before any session was
        // issued.
        std::optional<SessionInfo> session;
        if (std::optional<Refusal> refused = resolveSession(request, body.messages, session)) {
            respond(refused->response());
            return;
        }
        // Cancellations are handled first, whatever their place in the batch, before any call of
        // the same POST is tracked.
        for (const MCPIncoming &message : body.messages) {
            if (message.kind == MCPIncoming::Kind::Notification
                && message.method == QLatin1String("notifications/cancelled"))
                cancelCall(message.params, session);
        }

        // Only these get a slot. A batch of a request, a notification and an invalid message has
        // two: slot 0 for the request, slot 1 for the invalid message.
        QList<const MCPIncoming *> answered;
        for (const MCPIncoming &message : body.messages) {
            if (message.kind == MCPIncoming::Kind::Request || message.kind == MCPIncoming::Kind::Invalid)
                answered.append(&message);
        }
        // With nothing to answer, 202 and an empty body acknowledge the POST; no callback would
        // ever send a response otherwise.
        if (answered.isEmpty()) {
            respond(HTTPResponse{202, {}, {}, false});
            return;
        }
        // Shared by the callbacks, since tool calls can finish after this function has returned.
        auto collector = std::make_shared<Collector>();
        // The full count must be in place before the loop: methods such as "ping" reply inside
        // reply() itself, and a count raised step by step would reach zero after the first one.
        collector->remaining = int(answered.size());
        collector->replies.resize(answered.size());
        const bool batch = body.batch;
        // A lone invalid message turns the HTTP status into 400. Inside a batch it is one error
        // entry of an array sent with 200.
        const bool singleInvalid = !batch && body.messages.first().kind == MCPIncoming::Kind::Invalid;
        for (int slot = 0; slot < answered.size(); ++slot) {
            reply(*answered[slot], session, cancellation,
                  [collector, slot, batch, singleInvalid, respond](JSONValue value, std::optional<QString> created) {
                      std::unique_lock lock(collector->mutex);
                      collector->replies[slot] = std::move(value);
                      if (created)
                          collector->newSession = std::move(created);
                      // With three slots the count goes 2, 1, 0: the first two callbacks return
                      // here and the third goes on to send.
                      if (--collector->remaining > 0)
                          return;
                      // A batch is answered with an array even when it has a single reply.
                      const JSONValue reply = batch ? JSONValue(collector->replies) : collector->replies.first();
                      QList<QPair<QString, QString>> headers;
                      if (collector->newSession)
                          headers.append({QStringLiteral("Mcp-Session-Id"), *collector->newSession});
                      // Released first, so that the responder never runs under the collector's
                      // lock.
                      lock.unlock();
                      respond(HTTPResponse::json(reply, singleInvalid ? 400 : 200, headers));
                  });
        }
    }

    // A POST's body: one message, or a batch of them.
    struct Body {
        // Empty whenever `refused` is set.
        QList<MCPIncoming> messages;
        bool batch = false;
        std::optional<Refusal> refused;
    };
    // Text that does not parse gives -32700. Valid JSON that is neither an object nor a non-empty
    // array, such as 5 or [], gives -32600.
    static Body readBody(const QByteArray &bytes)
    {
        Body body;
        const Result<JSONValue> parsed = JSONValue::parse(bytes);
        if (!parsed) {
            body.refused = Refusal{400, -32700, QStringLiteral("Parse error."), {}};
        } else if (parsed->object()) {
            body.messages.append(MCPIncoming::classify(*parsed));
        } else if (const JSONValue::Array *array = parsed->array(); array && !array->isEmpty()) {
            body.batch = true;
            // Each element is classified by itself, so an invalid one gets its own error and the
            // rest of the batch is still served.
            for (const JSONValue &message : *array)
                body.messages.append(MCPIncoming::classify(message));
        } else {
            body.refused = Refusal{400, -32600, QStringLiteral("Invalid request."), {}};
        }
        return body;
    }

    // The session a POST is served under, or why it is refused.
    std::optional<Refusal> resolveSession(const HTTPRequest &request, const QList<MCPIncoming> &incoming,
                                          std::optional<SessionInfo> &session)
    {
        // Whether anything of the POST is something the server does: what it
        // does not offer it says in JSON-RPC whatever the headers name, so a
        // client of a later revision that probes with a method of its own
        // ("server/discover") learns from the answer to use "initialize".
        bool actsOn = false;
        // True once a known method that needs no session is found; the whole POST is then served
        // without one.
        bool opensSession = false;
        for (const MCPIncoming &message : incoming) {
            // Only requests are looked up in the table. An unknown method leaves `known` null and
            // so does not count as something the server acts on.
            const Route *known = message.kind == MCPIncoming::Kind::Request ? route(message.method) : nullptr;
            actsOn = actsOn || message.kind == MCPIncoming::Kind::Notification || known;
            opensSession = opensSession || (known && !known->method.needsSession);
        }
        // A POST of just "server/discover" leaves here with neither flag set, and one with
        // "initialize" with both. "tools/list" alone sets only `actsOn` and goes on to the header
        // checks.
        if (!actsOn || opensSession)
            return std::nullopt;
        // The version of an "initialize" is agreed in its body, whatever a
        // client that would rather have a newer one sends in the header.
        if (const auto protocol = request.header(QStringLiteral("mcp-protocol-version"));
            protocol && !supportedProtocolVersions().contains(*protocol))
            return Refusal{400, -32000, QStringLiteral("Unsupported MCP-Protocol-Version: %1.").arg(*protocol), {}};
        // A session id that is sent must be open, even on a server that has not issued one yet.
        if (const auto header = request.header(QStringLiteral("mcp-session-id"))) {
            session = sessions.touch(*header);
            if (!session)
                return Refusal{404, -32001, QStringLiteral("Session not found."), {}};
        } else if (sessions.issued()) {
            // The header becomes compulsory only once a session has been issued; until then a
            // client that skips "initialize" is served with no session.
            return Refusal{400, -32000, QStringLiteral("Bad request: Mcp-Session-Id header is required."), {}};
        }
        return std::nullopt;
    }

    // A notification gets no reply, so malformed params are dropped silently.
    void cancelCall(const std::optional<JSONValue> &params, const std::optional<SessionInfo> &session)
    {
        if (!params || !params->object())
            return;
        const JSONValue *requestId = params->find(u"requestId");
        if (!requestId || (requestId->kind() != JSONValue::Kind::Number && requestId->kind() != JSONValue::Kind::String))
            return;
        // The key joins the session's id with the request's, so the same request id in two
        // sessions names two different calls.
        sessions.cancel({session ? std::optional<QString>(session->id) : std::nullopt, *requestId});
    }

    // Each path calls `done` once, here or through the method's handler, which is what lets the
    // Collector finish.
    void reply(const MCPIncoming &message, const std::optional<SessionInfo> &session,
               const std::shared_ptr<MCPCancellation> &cancellation, const ReplyCallback &done)
    {
        if (message.kind == MCPIncoming::Kind::Invalid) {
            done(MCPReply::failure(message.id, -32600, QStringLiteral("Invalid request.")), std::nullopt);
            return;
        }
        if (message.kind != MCPIncoming::Kind::Request) {
            done(JSONValue(), std::nullopt);
            return;
        }
        // Absent params are allowed, but an array or a scalar is refused here. The methods rely on
        // this and read fields from params without checking that it is an object.
        if (message.params && !message.params->object()) {
            done(MCPReply::failure(message.id, -32602, QStringLiteral("Invalid params: expected an object.")),
                 std::nullopt);
            return;
        }
        if (const Route *known = route(message.method))
            (this->*known->answer)(Call{message, session, cancellation, done});
        else
            done(MCPReply::failure(message.id, -32601, QStringLiteral("Method not found: ") + message.method),
                 std::nullopt);
    }

    void initialize(const Call &call)
    {
        const std::optional<JSONValue> &params = call.message.params;
        // The answer unless the client names a supported version: "2024-11-05" is agreed as asked,
        // while an unlisted or missing one gets the first in the list, "2025-11-25".
        QString agreed = latestProtocolVersion();
        std::optional<QString> clientName;
        std::optional<QString> clientVersion;
        if (params) {
            if (const auto asked = (*params)[u"protocolVersion"].string();
                asked && supportedProtocolVersions().contains(*asked))
                agreed = *asked;
            // Client details are optional: a `clientInfo` that is not an object is ignored and
            // does not fail the request.
            if (const JSONValue *client = params->find(u"clientInfo"); client && client->object()) {
                clientName = (*client)[u"name"].string();
                clientVersion = (*client)[u"version"].string();
            }
        }
        // The id travels as the second argument of `done` and leaves in the Mcp-Session-Id header,
        // not in the result.
        const QString created = sessions.create(clientName, clientVersion, agreed);
        JSONValue::Object result{
            {QStringLiteral("protocolVersion"), agreed},
            {QStringLiteral("capabilities"),
             JSONValue::object({{QStringLiteral("tools"), JSONValue::object({{QStringLiteral("listChanged"), false}})}})},
            {QStringLiteral("serverInfo"),
             JSONValue::object({{QStringLiteral("name"), name}, {QStringLiteral("version"), version}})},
        };
        // The field is left out entirely when there are no instructions.
        if (instructions)
            result.insert(QStringLiteral("instructions"), *instructions);
        call.done(MCPReply::success(call.message.id, JSONValue(std::move(result))), created);
    }

    void ping(const Call &call)
    {
        call.done(MCPReply::success(call.message.id, JSONValue(JSONValue::Object())), std::nullopt);
    }

    void listTools(const Call &call)
    {
        call.done(MCPReply::success(call.message.id,
                                    JSONValue::object({{QStringLiteral("tools"), JSONValue(tools.listing())}})),
                  std::nullopt);
    }

    // Validates on the calling thread, tracks the call, then hands it to the pool. The failures
    // answered before track() leave nothing to untrack.
    void callTool(const Call &call)
    {
        const JSONValue &id = call.message.id;
        const std::optional<JSONValue> &params = call.message.params;
        const ReplyCallback &done = call.done;
        const std::optional<QString> toolName = params ? (*params)[u"name"].string() : std::nullopt;
        if (!toolName) {
            done(MCPReply::failure(id, -32602, QStringLiteral("Invalid params: tools/call needs a tool name.")),
                 std::nullopt);
            return;
        }
        JSONValue arguments{JSONValue::Object()};
        // An explicit null counts as absent, so the handler gets an empty object in both cases.
        // `params` is known to be set here, since `toolName` came from it.
        if (const JSONValue *given = params->find(u"arguments"); given && !given->isNull()) {
            if (!given->object()) {
                done(MCPReply::failure(id, -32602, QStringLiteral("Invalid params: arguments must be an object.")),
                     std::nullopt);
                return;
            }
            arguments = *given;
        }
        // Held by value, so the task carries its own handler to the worker.
        MCPToolHandler handler = tools.handler(*toolName);
        if (!handler) {
            qCDebug(logMCP) << "call" << id << "names no tool:" << *toolName;
            done(MCPReply::failure(id, -32602, QStringLiteral("Unknown tool: ") + *toolName), std::nullopt);
            return;
        }
        qCDebug(logMCP) << "call" << id << "of" << *toolName << "started";
        // Started before the task is queued, so the logged time includes any wait for a free
        // worker.
        QElapsedTimer clock;
        clock.start();

        const std::optional<SessionInfo> &session = call.session;
        // Each call has a cancellation of its own, so that cancelling one call of a batch leaves
        // the others running.
        MCPRequestContext context{session ? std::optional<QString>(session->id) : std::nullopt,
                                  session ? session->clientName : std::nullopt, MCPCancellation::create()};
        const MCPSessionTable::CallKey key{context.sessionID, id};
        // Tracked before the task is queued, so a cancel can find a call that is still waiting for
        // a worker. The ticket goes back to untrack() with the key, which alone cannot tell apart
        // two calls made under the same request id.
        const quint64 ticket = sessions.track(key, context.cancellation);
        // The HTTP request going away withdraws its calls; the reply is still
        // worked out once the handler answers.
        if (call.cancellation)
            call.cancellation->onCancel([task = std::weak_ptr<MCPCancellation>(context.cancellation)] {
                if (auto strong = task.lock())
                    strong->cancel();
            });

        // A handler may outlast the server; a strong pointer here would keep the Impl alive until
        // it answered.
        std::weak_ptr<Impl> weak = weak_from_this();
        // Captures copies of the id and `done`, because the references in `call` end when this
        // method returns.
        auto once = std::make_shared<CompletionOnce>([weak, key, ticket, id, done, clock,
                                                      name = *toolName](MCPToolResult result) {
            qCDebug(logMCP) << "call" << id << "of" << name << (result.isError ? "failed" : "answered") << "after"
                            << clock.elapsed() << "ms";
            // With the server gone there is no table left to clean up, but the reply below is
            // still delivered.
            if (auto self = weak.lock())
                self->sessions.untrack(key, ticket);
            // A tool's own failure is a JSON-RPC success whose result carries the error; JSON-RPC
            // failures are kept for calls that never reached a handler.
            done(MCPReply::success(id, result.json()), std::nullopt);
        });
        // Moves `context` away, so it must come after the key, the tracking and the cancel hook
        // that read it.
        toolPool()->start([handler = std::move(handler), arguments = std::move(arguments),
                           context = std::move(context), once]() mutable {
            // The handler's callback shares `once` with this task, so a handler may return first
            // and answer later from elsewhere.
            handler(arguments, context, [once](MCPToolResult result) { once->fire(std::move(result)); });
        });
    }
};

// The table is static, so the row pointers that route() gives out stay valid.
const std::array<MCPServer::Impl::Route, 4> &MCPServer::Impl::routes()
{
    static const std::array<Route, 4> table{{
        {{QLatin1String("initialize"), false}, &Impl::initialize},
        {{QLatin1String("ping"), true}, &Impl::ping},
        {{QLatin1String("tools/list"), true}, &Impl::listTools},
        {{QLatin1String("tools/call"), true}, &Impl::callTool},
    }};
    return table;
}

// An exact, case-sensitive match; null for a method the server does not offer.
const MCPServer::Impl::Route *MCPServer::Impl::route(const QString &method)
{
    for (const Route &row : routes()) {
        if (method == row.method.name)
            return &row;
    }
    return nullptr;
}

QList<MCPServer::Method> MCPServer::methods()
{
    QList<Method> list;
    for (const Impl::Route &row : Impl::routes())
        list << row.method;
    return list;
}

bool MCPServer::offers(const QString &method)
{
    return Impl::route(method) != nullptr;
}

const QStringList &MCPServer::supportedProtocolVersions()
{
    // The order matters: latestProtocolVersion() takes the first entry, so a newer version belongs
    // at the front.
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
    // Done here and not left to the Impl's destructor, since a callback that has just locked its
    // weak pointer can keep the Impl alive a little longer.
    m_impl->stop();
}

void MCPServer::registerTool(MCPTool tool)
{
    m_impl->tools.add(std::move(tool));
}

void MCPServer::unregisterTool(const QString &name)
{
    m_impl->tools.remove(name);
}

QList<JSONValue> MCPServer::toolListing() const
{
    return m_impl->tools.listing();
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
        // Already listening: the current URL is given, whatever `port` this call asked for.
        if (m_impl->url) {
            deliver(*m_impl->url);
            return;
        }
        // A listener without a URL means an earlier start has not reported its outcome yet.
        if (m_impl->http) {
            deliver(MCPServerError::alreadyStarting().toError());
            return;
        }
        // The Impl owns the listener and the listener owns these callbacks, so a strong pointer
        // would form a cycle and neither would be freed.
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
                // If the Impl is gone the head passes, and the request handler above answers with
                // 503.
                if (auto impl = weak.lock()) {
                    if (std::optional<Refusal> refused = impl->refusal(head, true))
                        return refused->response();
                }
                return std::nullopt;
            });
        // Stored before listening begins, so that a second start() sees it and stop() can take it
        // back.
        m_impl->http = listener;
        // stop() closed the table to new calls, so each start has to open it again.
        m_impl->sessions.acceptCalls(true);
    }
    std::weak_ptr<Impl> weak = m_impl;
    // Used only to compare addresses, never dereferenced. A shared pointer in the listener's own
    // callback could keep the listener alive.
    LoopbackHTTPServer *identity = listener.get();
    // Called with the mutex released, since the outcome callback locks it.
    listener->start(port, [weak, identity, deliver](LoopbackHTTPServer::StartOutcome outcome) {
        auto impl = weak.lock();
        if (!impl) {
            deliver(MCPServerError::stopped().toError());
            return;
        }
        if (const auto *error = std::get_if<MCPServerError>(&outcome)) {
            // A listener of a later start is left alone.
            std::shared_ptr<LoopbackHTTPServer> mine;
            {
                std::lock_guard lock(impl->mutex);
                // A stop(), perhaps followed by another start(), may have replaced the listener
                // meanwhile; then the sessions belong to that later state and are not touched.
                if (impl->http.get() == identity) {
                    mine = std::exchange(impl->http, nullptr);
                    impl->sessions.acceptCalls(false);
                }
            }
            // Stopped outside the lock, as in Impl::stop().
            if (mine)
                mine->stop();
            deliver(error->toError());
            return;
        }
        const quint16 port = std::get<quint16>(outcome);
        std::unique_lock lock(impl->mutex);
        // The port did open, but stop() took the listener back before this outcome came, so no URL
        // is published and the caller is told the server was stopped.
        if (impl->http.get() != identity) {
            lock.unlock();
            deliver(MCPServerError::stopped().toError());
            return;
        }
        // Built from the port the listener reports, so a start with port 0 gives the one the
        // system chose.
        impl->url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(port);
        impl->port = port;
        // Copied under the lock, because stop() may clear the member as soon as it is released.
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

MCPSessionTable &MCPServer::sessions()
{
    return m_impl->sessions;
}

} // namespace vesk
