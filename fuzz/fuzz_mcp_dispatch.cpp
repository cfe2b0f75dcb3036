// Feeds arbitrary bodies to the MCP server's JSON-RPC dispatch as POSTs
// that passed the head's checks (right path, right token), through the
// server's own request path. Checks:
// - every request gets exactly one HTTP response; its JSON-RPC replies
//   answer the body's requests (and invalid messages) one for one, in
//   order and by id, and notifications and client replies get none;
// - no input runs a tool it did not name in a "tools/call" request.
#include "MCP/MCPIncoming.h"
#include "MCP/MCPServer.h"

#include "FuzzCuts.h"

#include <condition_variable>
#include <mutex>

using namespace vesk;

namespace {

const QString token = QStringLiteral("fuzz-token");

struct Recorder {
    std::mutex mutex;
    QStringList ran;
};

Recorder &recorder()
{
    static Recorder instance;
    return instance;
}

MCPTool recordingTool(const QString &name)
{
    MCPTool tool;
    tool.name = name;
    tool.description = QStringLiteral("Records that it ran.");
    tool.inputSchema = JSONValue::object({{QStringLiteral("type"), "object"}});
    tool.handler = [name](const JSONValue &, const MCPRequestContext &, MCPToolCompletion done) {
        {
            std::lock_guard lock(recorder().mutex);
            recorder().ran.append(name);
        }
        done(MCPToolResult::text(QStringLiteral("ran")));
    };
    return tool;
}

MCPServer &server()
{
    static MCPServer *instance = [] {
        auto *created = new MCPServer(QStringLiteral("fuzz"), QStringLiteral("1"), std::nullopt, token);
        created->registerTool(recordingTool(QStringLiteral("record")));
        created->registerTool(recordingTool(QStringLiteral("other")));
        // A session handed out before the first input, so that every input
        // meets the same rule: a POST without a session id is refused.
        created->sessions().create(QStringLiteral("fuzz"), std::nullopt, MCPServer::latestProtocolVersion());
        return created;
    }();
    return *instance;
}

// How many times a message asks to run the tool.
int calls(const MCPIncoming &message, const QString &tool)
{
    if (message.kind != MCPIncoming::Kind::Request || message.method != u"tools/call" || !message.params
        || !message.params->object() || (*message.params)[u"name"].string() != tool)
        return 0;
    const JSONValue *arguments = message.params->find(u"arguments");
    return !arguments || arguments->isNull() || arguments->object() ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the session header: none (refused, since the
    // server has handed out sessions), a live session's or one the server
    // never gave.
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;

    HTTPRequest request;
    request.method = QStringLiteral("POST");
    request.target = QStringLiteral("/mcp");
    request.version = QStringLiteral("HTTP/1.1");
    request.headers.insert(QStringLiteral("authorization"), QStringLiteral("Bearer ") + token);
    request.headers.insert(QStringLiteral("content-type"), QStringLiteral("application/json"));
    if (mode == 1)
        request.headers.insert(QStringLiteral("mcp-session-id"),
                               server().sessions().create(QStringLiteral("fuzz"), std::nullopt,
                                                      MCPServer::latestProtocolVersion()));
    else if (mode == 2)
        request.headers.insert(QStringLiteral("mcp-session-id"), QStringLiteral("0000"));
    request.body = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));

    {
        std::lock_guard lock(recorder().mutex);
        recorder().ran.clear();
    }
    std::mutex mutex;
    std::condition_variable answered;
    QList<HTTPResponse> responses;
    server().respond(request, MCPCancellation::create(), [&](HTTPResponse response) {
        std::lock_guard lock(mutex);
        responses.append(std::move(response));
        answered.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        FUZZ_CHECK(answered.wait_for(lock, std::chrono::seconds(10), [&] { return !responses.isEmpty(); }),
                   "a request got no response");
    }
    std::lock_guard lock(mutex);
    FUZZ_CHECK(responses.size() == 1, "a request got more than one response");
    const HTTPResponse &response = responses.first();

    // What the body asks for, read here on its own.
    QList<MCPIncoming> messages;
    bool batch = false;
    if (const Result<JSONValue> body = JSONValue::parse(request.body); body) {
        if (body->object()) {
            messages.append(MCPIncoming::classify(*body));
        } else if (const JSONValue::Array *array = body->array()) {
            batch = true;
            for (const JSONValue &message : *array)
                messages.append(MCPIncoming::classify(message));
        }
    }
    int expectedRecord = 0;
    int expectedOther = 0;
    QList<const MCPIncoming *> needReply;
    bool initializes = false;
    bool actsOn = false;
    for (const MCPIncoming &message : std::as_const(messages)) {
        expectedRecord += calls(message, QStringLiteral("record"));
        expectedOther += calls(message, QStringLiteral("other"));
        if (message.kind == MCPIncoming::Kind::Request || message.kind == MCPIncoming::Kind::Invalid)
            needReply.append(&message);
        initializes = initializes || (message.kind == MCPIncoming::Kind::Request && message.method == u"initialize");
        actsOn = actsOn || message.kind == MCPIncoming::Kind::Notification
            || (message.kind == MCPIncoming::Kind::Request && MCPServer::offers(message.method));
    }
    const bool refused = messages.isEmpty() || (mode != 1 && actsOn && !initializes);

    QStringList ran;
    {
        std::lock_guard recorded(recorder().mutex);
        ran = recorder().ran;
    }
    if (refused) {
        FUZZ_CHECK(ran.isEmpty(), "a refused body ran a tool");
        FUZZ_CHECK(response.status >= 400, "a refused body was answered as served");
        return 0;
    }
    FUZZ_CHECK(ran.count(QStringLiteral("record")) == expectedRecord && ran.count(QStringLiteral("other")) == expectedOther
                   && ran.size() == expectedRecord + expectedOther,
               "the tools that ran are not the ones the body named");
    if (needReply.isEmpty()) {
        FUZZ_CHECK(response.status == 202 && response.body.isEmpty(), "notifications alone got a reply");
        return 0;
    }
    const Result<JSONValue> reply = JSONValue::parse(response.body);
    FUZZ_CHECK(reply.has_value(), "the reply is not JSON");
    QList<JSONValue> replies;
    if (batch) {
        FUZZ_CHECK(reply->array() != nullptr, "a batch got no array of replies");
        replies = *reply->array();
    } else {
        replies.append(*reply);
    }
    FUZZ_CHECK(replies.size() == needReply.size(), "the replies do not match the requests one for one");
    for (qsizetype i = 0; i < replies.size(); ++i) {
        const JSONValue &one = replies[i];
        FUZZ_CHECK(one.object() && one[u"jsonrpc"].string() == u"2.0", "a reply is no JSON-RPC object");
        FUZZ_CHECK(one[u"id"] == needReply[i]->id, "a reply answers another id");
        FUZZ_CHECK((one.find(u"result") != nullptr) != (one.find(u"error") != nullptr),
                   "a reply holds both or neither of result and error");
    }
    return 0;
}
