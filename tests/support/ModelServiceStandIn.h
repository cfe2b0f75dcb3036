/*
 * Turns bytes from each connection into requests, and requests into replies. serve() gives every
 * socket its own buffer, takeRequest() cuts whole requests from its front, and answer() picks the
 * reply and writes it, with stream() doing the formatting when the request asks for events.
 * `m_served` ties the parts together: it is the place in the script and also the number in the
 * message and tool call ids. The turn requests are kept whole, and toolResults() works its list
 * out from them when asked.
 */
#pragma once

// A stand-in for the model service that the real Claude Code CLI talks to
// when its ANTHROPIC_BASE_URL points here: a loopback HTTP server that
// answers each message request of a turn (one that offers the workspace
// tools) with the next scripted reply, streamed as server-sent events in
// the Messages API's format. Any other message request (a title, a probe)
// gets a short text without using up the script. Once the script is used up
// every turn request gets "Done."; after `lifetimeMs` the server stops by
// itself, closing its connections, so a test that fails midway leaves no
// CLI waiting on it.
//
// Lives on the thread that makes it; the test's waits pump its events.
#include "JSONValue.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <optional>

namespace vesk::test {

// Connections are made to lambdas with this object as their context, so they end with it.
class ModelServiceStandIn : public QObject {
public:
    // One scripted answer: a call of a workspace tool, or a text that ends
    // the turn.
    struct Reply {
        // Decides the kind of reply: when it is set `input` is used and `text` is ignored,
        // otherwise the reverse.
        std::optional<QString> tool; // without the "mcp__vesk__" prefix
        JSONValue input;
        QString text;

        static Reply call(const QString &tool, const JSONValue &input) { return {tool, input, QString()}; }
        static Reply say(const QString &text) { return {std::nullopt, JSONValue(), text}; }
    };

    // One turn request and its answer: the text of the request's last user
    // message (its text blocks joined) and the reply's text, or "tool:"
    // and the tool's name.
    struct Exchange {
        // Empty when that message holds only tool results, since their text lies deeper than
        // contentText() looks.
        QString userText;
        QString reply;
    };

    // What came back to the service for a tool call: the next request's
    // tool_result block.
    struct ToolResult {
        // The id that the reply was given: "toolu_standin_1" belongs to the first turn request
        // answered, so with a call at script index 0 it is that call's.
        QString toolUseID;
        bool isError = false;
        QString text;
    };

    // The default lifetime of 600000 ms is ten minutes, counted from construction and not from the
    // last request.
    explicit ModelServiceStandIn(QList<Reply> script, int lifetimeMs = 600000) : m_script(std::move(script))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system pick a free one, so services running side by side do not collide;
        // baseURL() reads the port back. Whether listening worked is told by isListening().
        m_server.listen(QHostAddress::LocalHost, 0);
        m_lifetime.setSingleShot(true);
        QObject::connect(&m_lifetime, &QTimer::timeout, this, [this] { stop(); });
        m_lifetime.start(lifetimeMs);
    }
    // Runs while the members are still there; the QObject base deletes the sockets, its children,
    // only later.
    ~ModelServiceStandIn() override { stop(); }

    // Valid only while listening: after stop() the port reads as 0.
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    bool isListening() const { return m_server.isListening(); }

    // The bodies of the turn requests, oldest first.
    const QList<JSONValue> &turnRequests() const { return m_turnRequests; }
    // One entry for each of turnRequests(), at the same index.
    const QList<Exchange> &exchanges() const { return m_exchanges; }
    // Counts the "Done." answers too, so it can pass the script's length: three turn requests on a
    // script of two give 3.
    qsizetype repliesServed() const { return m_served; }

    // Every tool result the CLI sent back, oldest first.
    QList<ToolResult> toolResults() const
    {
        // Each request carries the conversation so far, so an old result comes back again and
        // again. Only the first sight of an id counts: if the second request holds the result of
        // call 1 and the third holds those of calls 1 and 2, the list has two entries. Results
        // without an id share the empty one, so only the first of them is kept.
        QList<ToolResult> results;
        QSet<QString> seen;
        for (const JSONValue &request : m_turnRequests) {
            const JSONValue::Array *messages = request["messages"].array();
            if (!messages)
                continue;
            for (const JSONValue &message : *messages) {
                // Content may also be a plain string, which cannot hold a tool result.
                const JSONValue::Array *blocks = message["content"].array();
                if (!blocks)
                    continue;
                for (const JSONValue &block : *blocks) {
                    if (block["type"].string() != u"tool_result")
                        continue;
                    const QString id = block["tool_use_id"].string().value_or(QString());
                    if (seen.contains(id))
                        continue;
                    seen.insert(id);
                    results << ToolResult{id, block["is_error"].boolean().value_or(false), contentText(block["content"])};
                }
            }
        }
        return results;
    }

    // May run more than once, from the timer, a test and the destructor: a second call finds the
    // server closed and the list empty.
    void stop()
    {
        m_server.close();
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
            // The pointer is null when the socket was deleted after its peer hung up; such entries
            // stay in the list until here.
            if (socket)
                socket->abort();
        }
        m_sockets.clear();
    }

private:
    // Accepts both forms of content, a plain string or a list of blocks. Blocks without a "text"
    // string are skipped, "a" and "b" join to "a\nb", and anything else gives an empty string.
    static QString contentText(const JSONValue &content)
    {
        if (const std::optional<QString> text = content.string())
            return *text;
        QStringList parts;
        if (const JSONValue::Array *blocks = content.array()) {
            for (const JSONValue &block : *blocks) {
                if (const std::optional<QString> text = block["text"].string())
                    parts << *text;
            }
        }
        return parts.join(u'\n');
    }

    // Each user message overwrites the one before, so the last one wins even when its text is
    // empty.
    static QString lastUserText(const JSONValue &request)
    {
        QString text;
        if (const JSONValue::Array *messages = request["messages"].array()) {
            for (const JSONValue &message : *messages) {
                if (message["role"].string() == u"user")
                    text = contentText(message["content"]);
            }
        }
        return text;
    }

    void serve(QTcpSocket *socket)
    {
        // A socket starts as a child of the server; from here on it belongs to this object.
        socket->setParent(this);
        m_sockets << socket;
        // Shared with the lambda so that the bytes of an unfinished request last from one
        // readyRead to the next.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // One read can bring several requests, and no new signal comes for bytes already taken
            // from the socket. Each request returned has been removed from the buffer, so the loop
            // ends.
            while (std::optional<std::pair<QByteArray, QByteArray>> request = takeRequest(*buffer))
                answer(socket, request->first, request->second);
        });
        // Deletion waits for the event loop because the signal can come from inside a call on the
        // socket itself, as with abort() in stop().
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // One whole request from the front of `buffer`: its request line and
    // its body (Content-Length or chunked).
    static std::optional<std::pair<QByteArray, QByteArray>> takeRequest(QByteArray &buffer)
    {
        // Until the head is complete nothing is consumed, and the next read tries again from the
        // front.
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return std::nullopt;
        // Splitting at '\n' leaves a '\r' on each line, which the trimming below removes.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QByteArray requestLine = lines.value(0).trimmed();
        // Stays 0 without a Content-Length, so a plain GET is complete as soon as its head is.
        qsizetype length = 0;
        bool chunked = false;
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            // Header names do not depend on case, so they are compared in lower case.
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                chunked = true;
        }
        const qsizetype bodyStart = headEnd + 4;
        if (!chunked) {
            // With the blank line at 100 and a length of 50 the body starts at 104, and the
            // request is whole at 154 bytes.
            if (buffer.size() < bodyStart + length)
                return std::nullopt;
            const QByteArray body = buffer.mid(bodyStart, length);
            // Bytes beyond the body are the start of the next request and stay.
            buffer.remove(0, bodyStart + length);
            return std::pair{requestLine, body};
        }
        // The chunks are gathered anew on each call. The buffer is cut only at the last chunk, so
        // returning early loses nothing.
        QByteArray body;
        qsizetype at = bodyStart;
        while (true) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", at);
            if (lineEnd < 0)
                return std::nullopt;
            bool ok = false;
            // The size is hexadecimal and may be followed by an extension after ';': "1a;x" means
            // 26.
            const qsizetype size = buffer.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok)
                return std::nullopt;
            // A chunk is its size line, its data and a closing line break. Counted from the body's
            // start, "5\r\nhello\r\n" has its line end at 1, its data at 3 and the next chunk at 1
            // + 2 + 5 + 2 = 10.
            if (buffer.size() < lineEnd + 2 + size + 2)
                return std::nullopt;
            if (size == 0) {
                // The last chunk; no trailers are sent by the CLI.
                buffer.remove(0, lineEnd + 4);
                return std::pair{requestLine, body};
            }
            body += buffer.mid(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
    }

    // The empty line at the end closes the event. The data has to be on one line, since a line
    // break would end the field.
    static QByteArray event(const char *name, const JSONValue &data)
    {
        return QByteArray("event: ") + name + "\ndata: " + data.serialized() + "\n\n";
    }

    // The whole reply goes out as a single content block with a single delta. `number` makes the
    // ids, so the ids of two turn replies differ.
    static QByteArray stream(const Reply &reply, const QString &model, qsizetype number)
    {
        const QString id = QStringLiteral("msg_standin_%1").arg(number);
        QByteArray out;
        out += event("message_start",
                     JSONValue::object({{"type", "message_start"},
                                        {"message", JSONValue::object({{"id", id}, {"type", "message"},
                                                                       {"role", "assistant"}, {"model", model},
                                                                       {"content", JSONValue::Array()},
                                                                       {"stop_reason", nullptr},
                                                                       {"stop_sequence", nullptr},
                                                                       {"usage", JSONValue::object({{"input_tokens", 10},
                                                                                                    {"output_tokens", 1}})}})}}));
        if (reply.tool) {
            out += event("content_block_start",
                         JSONValue::object({{"type", "content_block_start"}, {"index", 0},
                                            {"content_block", JSONValue::object({{"type", "tool_use"},
                                                                                 {"id", QStringLiteral("toolu_standin_%1").arg(number)},
                                                                                 {"name", QStringLiteral("mcp__vesk__") + *reply.tool},
                                                                                 {"input", JSONValue::Object()}})}}));
            // The input travels as JSON text inside a string, which the reader parses once the
            // block is complete; that is why the block above starts with an empty object.
            out += event("content_block_delta",
                         JSONValue::object({{"type", "content_block_delta"}, {"index", 0},
                                            {"delta", JSONValue::object({{"type", "input_json_delta"},
                                                                         {"partial_json", reply.input.serializedText()}})}}));
        } else {
            out += event("content_block_start",
                         JSONValue::object({{"type", "content_block_start"}, {"index", 0},
                                            {"content_block", JSONValue::object({{"type", "text"}, {"text", ""}})}}));
            out += event("content_block_delta",
                         JSONValue::object({{"type", "content_block_delta"}, {"index", 0},
                                            {"delta", JSONValue::object({{"type", "text_delta"}, {"text", reply.text}})}}));
        }
        out += event("content_block_stop", JSONValue::object({{"type", "content_block_stop"}, {"index", 0}}));
        // "tool_use" makes the CLI run the tool and send its result in a new request, which takes
        // the next scripted reply; "end_turn" ends the turn.
        out += event("message_delta",
                     JSONValue::object({{"type", "message_delta"},
                                        {"delta", JSONValue::object({{"stop_reason", reply.tool ? "tool_use" : "end_turn"},
                                                                     {"stop_sequence", nullptr}})},
                                        {"usage", JSONValue::object({{"output_tokens", 5}})}}));
        out += event("message_stop", JSONValue::object({{"type", "message_stop"}}));
        return out;
    }

    // This is what separates a turn from other message requests. One matching name is enough, and
    // a request without tools does not count.
    static bool offersWorkspaceTools(const JSONValue &body)
    {
        if (const JSONValue::Array *tools = body["tools"].array()) {
            for (const JSONValue &tool : *tools) {
                if (tool["name"].string().value_or(QString()).startsWith(QStringLiteral("mcp__vesk__")))
                    return true;
            }
        }
        return false;
    }

    void answer(QTcpSocket *socket, const QByteArray &requestLine, const QByteArray &body)
    {
        const QList<QByteArray> parts = requestLine.split(' ');
        const QByteArray method = parts.value(0);
        const QByteArray path = parts.value(1);
        // A query is allowed, so "/v1/messages?beta=true" passes, but a path below it such as
        // "/v1/messages/count_tokens" gets 404.
        if (method != "POST" || !path.startsWith("/v1/messages") || path.startsWith("/v1/messages/")) {
            // Probes ("HEAD /api/hello") are fine; anything else is unknown.
            const QByteArray status = method == "HEAD" || method == "GET" ? "200 OK" : "404 Not Found";
            socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // A body that does not parse becomes a default value, offers no tools and so gets the
        // short text.
        const JSONValue request = JSONValue::parse(body).value_or(JSONValue());
        const QString model = request["model"].string().value_or(QStringLiteral("claude-standin"));
        Reply reply = Reply::say(QStringLiteral("OK"));
        if (offersWorkspaceTools(request)) {
            m_turnRequests << request;
            reply = m_served < m_script.size() ? m_script.at(m_served) : Reply::say(QStringLiteral("Done."));
            // Counted before the reply is written, so the first turn reply has number 1. Other
            // requests use the current count without raising it, so their message ids can repeat
            // one already given.
            ++m_served;
            m_exchanges << Exchange{lastUserText(request), reply.tool ? QStringLiteral("tool:") + *reply.tool : reply.text};
        }
        QByteArray payload;
        QByteArray type;
        if (request["stream"].boolean().value_or(false)) {
            payload = stream(reply, model, m_served);
            type = "text/event-stream";
        } else {
            // Here the tool's input is the JSON value itself, not text as in the streamed form.
            JSONValue::Array content;
            if (reply.tool)
                content << JSONValue::object({{"type", "tool_use"}, {"id", QStringLiteral("toolu_standin_%1").arg(m_served)},
                                              {"name", QStringLiteral("mcp__vesk__") + *reply.tool}, {"input", reply.input}});
            else
                content << JSONValue::object({{"type", "text"}, {"text", reply.text}});
            payload = JSONValue::object({{"id", QStringLiteral("msg_standin_%1").arg(m_served)}, {"type", "message"},
                                         {"role", "assistant"}, {"model", model}, {"content", content},
                                         {"stop_reason", reply.tool ? "tool_use" : "end_turn"}, {"stop_sequence", nullptr},
                                         {"usage", JSONValue::object({{"input_tokens", 10}, {"output_tokens", 5}})}})
                          .serialized();
            type = "application/json";
        }
        // The payload is complete before it is sent, events included, so its length can be given
        // and the connection stays open for the next request.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: "
                      + QByteArray::number(payload.size()) + "\r\n\r\n" + payload);
    }

    QTcpServer m_server;
    QTimer m_lifetime;
    // Guarded pointers, because a socket deletes itself after it disconnects.
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<Reply> m_script;
    QList<JSONValue> m_turnRequests;
    QList<Exchange> m_exchanges;
    // Index of the next scripted reply; from the script's length on, turns get "Done.".
    qsizetype m_served = 0;
};

} // namespace vesk::test
