/*
 * Hands HTTP requests to an MCP server in process and compares the status, headers and JSON body
 * of what comes back. Most tests share a fixture: a server with test tools, a probe in which those
 * tools leave their traces, and a clock that the test moves by hand. Short requests go through
 * send and return their response; slow tool calls go to respond with a callback, and the test
 * polls the probe until they have started or ended. The order of requests matters, because after
 * the first initialize most of them must name a session. The last tests build servers of their own
 * to check the order of refusals and how starting and stopping report their outcome.
 */
#include "MCPTestServer.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// The servers and the requests share this one value, so a request fails on its token only where a
// test sends another.
const QString token = "secret-token";

// GoogleTest builds a new fixture for each TEST_F, so sessions, tools and counters never pass from
// one test to the next, and every test starts in the state before any initialize.
class MCPServerTest : public ::testing::Test {
protected:
    // Registers five tools: echo, fail, slow, picture and pair. The listing tests rely on that
    // count and order.
    void SetUp() override { registerTestTools(server, probe); }

    // A body that does not parse becomes a default JSONValue, so the comparisons that follow fail
    // with a message instead of reading an absent result.
    JSONValue replyOf(const HTTPResponse &response) { return JSONValue::parse(response.body).value_or(JSONValue()); }
    // Sends a POST with the valid token and returns its response. The extra headers are how a test
    // names a session, a protocol version or the types it accepts.
    HTTPResponse send(const QByteArray &body, const QList<QPair<QString, QString>> &headers = {})
    {
        return respondTo(server, post(body, token, headers));
    }
    // Opens a session and returns its id from the response headers. The client name is pasted into
    // the JSON unescaped, so it must hold no quote or backslash.
    QString initialize(const QString &client = "tester")
    {
        const HTTPResponse response = send(
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","clientInfo":{"name":")"
            + client.toUtf8() + R"(","version":"1"}}})");
        for (const auto &[name, value] : response.headers) {
            if (name == "Mcp-Session-Id")
                return value;
        }
        // A fatal ASSERT needs a function that returns void, so this records the failure and
        // returns an empty id; the test itself goes on.
        ADD_FAILURE() << "no session id";
        return {};
    }

    // Shared with the tools registered in SetUp. Its counters and last context are how a test sees
    // whether a handler ran, and for which session.
    std::shared_ptr<ToolProbe> probe = std::make_shared<ToolProbe>();
    // Stands still unless a test adds to it, so which session was used last depends on the test
    // and not on how fast it runs.
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    // The clock reads now through this at each call. Declared after now and probe, the server is
    // built after them and destroyed before them.
    MCPServer server{"vesk", "1.2.3", std::nullopt, token, [this] { return now; }};
    QObject context;
};

} // namespace

TEST_F(MCPServerTest, ClassifiesAndAnswersSingleMessages)
{
    // The reply is compared byte for byte, so the order of its keys counts as well: error or id
    // first, jsonrpc after it.
    struct Case {
        const char *name;
        QByteArray body;
        int status;
        QByteArray reply; // empty: no body
    };
    // A single message that is no valid JSON-RPC gets 400, while a well-formed request that fails,
    // such as an unknown method, gets its error with 200. Notifications and client responses get
    // 202. In a batch the errors move into the array: a null id gives 400 alone but 200 as the one
    // entry of a batch.
    const std::vector<Case> cases = {
        {"no jsonrpc member", R"({"id":1,"method":"ping"})", 200, R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {"ping with empty params", R"({"jsonrpc":"2.0","id":"a","method":"ping","params":{}})", 200,
         R"({"id":"a","jsonrpc":"2.0","result":{}})"},
        {"other jsonrpc", R"({"jsonrpc":"1.0","id":7,"method":"ping"})", 400,
         R"({"error":{"code":-32600,"message":"Invalid request."},"id":7,"jsonrpc":"2.0"})"},
        {"null id", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", 400,
         R"({"error":{"code":-32600,"message":"Invalid request."},"id":null,"jsonrpc":"2.0"})"},
        {"id without method or result", R"({"jsonrpc":"2.0","id":3})", 400,
         R"({"error":{"code":-32600,"message":"Invalid request."},"id":3,"jsonrpc":"2.0"})"},
        {"method not a string", R"({"jsonrpc":"2.0","id":3,"method":5})", 400,
         R"({"error":{"code":-32600,"message":"Invalid request."},"id":3,"jsonrpc":"2.0"})"},
        {"params as array", R"({"jsonrpc":"2.0","id":2,"method":"ping","params":[]})", 200,
         R"({"error":{"code":-32602,"message":"Invalid params: expected an object."},"id":2,"jsonrpc":"2.0"})"},
        {"initialize with null params", R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":null})", 200,
         R"({"error":{"code":-32602,"message":"Invalid params: expected an object."},"id":2,"jsonrpc":"2.0"})"},
        {"unknown method", R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})", 200,
         R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":2,"jsonrpc":"2.0"})"},
        {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, ""},
        {"client response", R"({"jsonrpc":"2.0","id":9,"result":{}})", 202, ""},
        {"string body", R"("ping")", 400, R"({"error":{"code":-32600,"message":"Invalid request."},"id":null,"jsonrpc":"2.0"})"},
        {"null body", "null", 400, R"({"error":{"code":-32600,"message":"Invalid request."},"id":null,"jsonrpc":"2.0"})"},
        {"empty array", "[]", 400, R"({"error":{"code":-32600,"message":"Invalid request."},"id":null,"jsonrpc":"2.0"})"},
        {"empty body", "", 400, R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})"},
        {"not JSON", "{", 400, R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})"},
        {"two notifications", R"([{"method":"a"},{"method":"b"}])", 202, ""},
        {"request and notification", R"([{"method":"a"},{"id":1,"method":"ping"}])", 200,
         R"([{"id":1,"jsonrpc":"2.0","result":{}}])"},
        {"invalid inside a batch", R"([{"jsonrpc":"2.0","id":null,"method":"ping"}])", 200,
         R"([{"error":{"code":-32600,"message":"Invalid request."},"id":null,"jsonrpc":"2.0"}])"},
        {"number inside a batch", "[5]", 200,
         R"([{"error":{"code":-32600,"message":"Invalid request."},"id":null,"jsonrpc":"2.0"}])"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No session header is needed throughout: the one initialize among the cases fails on its
        // params and opens no session, so the pings after it are still served.
        const HTTPResponse response = send(c.body);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.reply);
        // QList::value gives a default pair when the list is empty, so a missing header shows up
        // as a failed comparison and not as a read out of range.
        if (c.status == 202)
            EXPECT_TRUE(response.headers.isEmpty());
        else
            EXPECT_EQ(response.headers.value(0).second, "application/json");
    }
}

TEST_F(MCPServerTest, InitializeAgreesOnAVersionAndOpensASession)
{
    struct Case {
        // Pasted in right after the method, which is why it begins with a comma of its own.
        QByteArray params;
        QString agreed;
    };
    // A version the server does not support gets the latest it does.
    const std::vector<Case> cases = {
        {R"(,"params":{"protocolVersion":"2025-03-26"})", "2025-03-26"},
        {R"(,"params":{"protocolVersion":"2030-01-01"})", "2025-11-25"},
        {R"(,"params":{"protocolVersion":20250326})", "2025-11-25"},
        {"", "2025-11-25"},
    };
    // The third case sends the version as a number; it is treated like an unknown version and gets
    // the latest one, not an error.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params.toStdString());
        const HTTPResponse response = send(R"({"jsonrpc":"2.0","id":1,"method":"initialize")" + c.params + "}");
        const JSONValue result = replyOf(response)["result"];
        EXPECT_EQ(result["protocolVersion"].string(), c.agreed);
        EXPECT_EQ(result["capabilities"].serialized(), R"({"tools":{"listChanged":false}})");
        EXPECT_EQ(result["serverInfo"].serialized(), R"({"name":"vesk","version":"1.2.3"})");
        EXPECT_FALSE(result.find(u"instructions"));
        // Fatal, because the next lines index the second header.
        ASSERT_EQ(response.headers.size(), 2);
        EXPECT_EQ(response.headers[1].first, "Mcp-Session-Id");
        EXPECT_EQ(response.headers[1].second.size(), 32);
    }
    // Four cases, four sessions: each initialize opens a new one, even from the same client.
    EXPECT_EQ(server.sessions().sessionCount(), 4);

    // A server given instructions returns them from initialize. The fixture's server was given
    // none, and there the member is left out rather than sent as null.
    MCPServer instructed("vesk", "1", QString("Use the tools."), token);
    EXPECT_EQ(replyOf(respondTo(instructed, post(R"({"id":1,"method":"initialize"})", token)))["result"]["instructions"].string(),
              "Use the tools.");

    // An initialize agrees on its body's version whatever its header asks
    // for; every later request's header must be a supported version.
    struct Header {
        QString header;
        // JSON text with its quotes included, so it is pasted in as it stands.
        QByteArray body;
        QString agreed;
    };
    for (const Header &c : {Header{"2026-07-28", R"("2026-07-28")", "2025-11-25"},
                            Header{"2026-07-28", R"("2025-03-26")", "2025-03-26"},
                            Header{"1999-01-01", R"("2024-11-05")", "2024-11-05"}}) {
        SCOPED_TRACE(c.header.toStdString() + " " + c.body.toStdString());
        const HTTPResponse response =
            send(R"({"id":1,"method":"initialize","params":{"protocolVersion":)" + c.body + "}}",
                 {{"MCP-Protocol-Version", c.header}});
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(replyOf(response)["result"]["protocolVersion"].string(), c.agreed);
    }
    // The ping below names a valid session, so the version is the one thing left to refuse it for.
    // The same ping with 2025-11-25 then passes.
    const QString session = initialize();
    const HTTPResponse refused =
        send(R"({"id":2,"method":"ping"})", {{"MCP-Protocol-Version", "2026-07-28"}, {"Mcp-Session-Id", session}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(replyOf(refused)["error"]["message"].string(), "Unsupported MCP-Protocol-Version: 2026-07-28.");
    EXPECT_EQ(replyOf(refused)["error"]["code"].number(), -32000);
    EXPECT_EQ(send(R"({"id":2,"method":"ping"})", {{"MCP-Protocol-Version", "2025-11-25"}, {"Mcp-Session-Id", session}})
                  .status,
              200);
}

TEST_F(MCPServerTest, ListsAndCallsTools)
{
    // The name is already taken, so this replaces the tool and keeps its place: fail is still
    // second in the listing, now with the new description.
    server.registerTool(MCPTool{"fail", std::nullopt, "Fails again.", JSONValue::object({}), std::nullopt,
                                [](const JSONValue &, const MCPRequestContext &, MCPToolCompletion done) {
                                    done(MCPToolResult::error("Still failing."));
                                }});
    // The cursor is not an error and does not shorten the list: the reply still holds all five
    // tools.
    const JSONValue tools = replyOf(send(R"({"id":1,"method":"tools/list","params":{"cursor":"x"}})"))["result"]["tools"];
    QStringList names;
    for (const JSONValue &tool : *tools.array())
        names << *tool["name"].string();
    EXPECT_EQ(names, (QStringList{"echo", "fail", "slow", "picture", "pair"}));
    EXPECT_EQ(tools[0].serialized(),
              R"({"annotations":{"readOnlyHint":true},"description":"Answers its arguments.","inputSchema":{"type":"object"},"name":"echo","title":"Echo"})");
    EXPECT_EQ(tools[1]["description"].string(), "Fails again.");
    // Fields registered as nullopt are left out of the listing.
    EXPECT_FALSE(tools[1].find(u"title"));
    EXPECT_FALSE(tools[1].find(u"annotations"));
    server.unregisterTool("fail");
    // Removing a name that is not registered does nothing, so five tools less fail leave four.
    server.unregisterTool("nothing");
    EXPECT_EQ(server.toolListing().size(), 4);

    struct Case {
        const char *name;
        QByteArray params;
        QByteArray reply;
    };
    // Null and missing arguments both reach echo as an empty object, while an array is refused.
    // The unknown tool is fail, which counts as unknown because it was unregistered above.
    const std::vector<Case> cases = {
        {"null arguments", R"({"name":"echo","arguments":null})",
         R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"{}","type":"text"}],"isError":false}})"},
        {"missing arguments", R"({"name":"echo"})",
         R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"{}","type":"text"}],"isError":false}})"},
        {"object arguments", R"({"name":"echo","arguments":{"x":[1,"/"]}})",
         R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"{\"x\":[1,\"/\"]}","type":"text"}],"isError":false}})"},
        {"array arguments", R"({"name":"echo","arguments":[1]})",
         R"({"error":{"code":-32602,"message":"Invalid params: arguments must be an object."},"id":5,"jsonrpc":"2.0"})"},
        {"no name", R"({"arguments":{}})",
         R"({"error":{"code":-32602,"message":"Invalid params: tools/call needs a tool name."},"id":5,"jsonrpc":"2.0"})"},
        {"unknown tool", R"({"name":"fail"})",
         R"({"error":{"code":-32602,"message":"Unknown tool: fail"},"id":5,"jsonrpc":"2.0"})"},
        {"image", R"({"name":"picture"})",
         R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"plot","type":"text"},{"data":"UE5H","mimeType":"image/png","type":"image"}],"isError":false}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":)" + c.params + "}").body, c.reply);
    }
    // The three are the echo calls with null, missing and object arguments. The array, the missing
    // name and the unknown tool stop before a handler, and picture does not add to this count.
    EXPECT_EQ(probe->calls.load(), 3) << "refused calls never reach the handler";
    // The mutex guards lastContext, which a handler writes and the test reads.
    std::lock_guard lock(probe->mutex);
    // No initialize was sent in this test, so the call carries neither a session nor a client
    // name.
    EXPECT_EQ(probe->lastContext, (MCPRequestContext{std::nullopt, std::nullopt}));
}

TEST_F(MCPServerTest, RunsTheToolCallsOfABatchAtOnceAndAnswersInOrder)
{
    // The literals join into one batch of three messages. The notification in the middle gets no
    // reply and leaves no gap, so replies[1] answers the third message.
    const HTTPResponse response = send(
        R"([{"id":"first","method":"tools/call","params":{"name":"pair","arguments":{"order":1}}},)"
        R"({"method":"notifications/progress"},)"
        R"({"id":"second","method":"tools/call","params":{"name":"pair","arguments":{"order":2}}}])");
    EXPECT_EQ(response.status, 200);
    const JSONValue replies = replyOf(response);
    EXPECT_EQ(replies[0]["id"].string(), "first");
    EXPECT_EQ(replies[0]["result"]["content"][0]["text"].string(), "met 1");
    EXPECT_EQ(replies[1]["result"]["content"][0]["text"].string(), "met 2");
}

TEST_F(MCPServerTest, SessionsCarryTheClientAndEndWithDelete)
{
    const QString session = initialize("claude-code");
    // The response is not looked at; what counts is the context that the probe recorded during the
    // call.
    send(R"({"id":1,"method":"tools/call","params":{"name":"echo"}})", {{"Mcp-Session-Id", session}});
    {
        // Held just for this block: a tool call that needs the same mutex could not finish while
        // the test kept it.
        std::lock_guard lock(probe->mutex);
        EXPECT_EQ(probe->lastContext, (MCPRequestContext{session, QString("claude-code")}));
    }
    // An initialize ignores the session header, even an unknown one, and opens a new session.
    const HTTPResponse again =
        send(R"({"id":1,"method":"initialize"})", {{"Mcp-Session-Id", "0123456789abcdef0123456789abcdef"}});
    EXPECT_EQ(again.status, 200);
    // The session id is the second header, after the content type.
    EXPECT_NE(again.headers.value(1).second, session);

    // The same request is sent three times as it changes: without a session it gets 400, with the
    // session's id 200, and once more with that id 404, because the session is gone by then.
    HTTPRequest remove{"DELETE", "/mcp", "HTTP/1.1", {{"authorization", "Bearer " + token}}, {}, false};
    const HTTPResponse missing = respondTo(server, remove);
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(replyOf(missing)["error"]["message"].string(), "Missing Mcp-Session-Id header.");
    remove.headers.insert("mcp-session-id", session);
    // The protocol header is not checked on DELETE.
    remove.headers.insert("mcp-protocol-version", "1999-01-01");
    const HTTPResponse ended = respondTo(server, remove);
    EXPECT_EQ(ended.status, 200);
    EXPECT_TRUE(ended.headers.isEmpty());
    EXPECT_TRUE(ended.body.isEmpty());
    const HTTPResponse twice = respondTo(server, remove);
    EXPECT_EQ(twice.status, 404);
    // An unknown session has a code of its own, -32001, where the other refusals use -32000.
    EXPECT_EQ(twice.body, R"({"error":{"code":-32001,"message":"Session not found."},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(send(R"({"id":1,"method":"ping"})", {{"Mcp-Session-Id", session}}).status, 404);
}

TEST_F(MCPServerTest, OnceASessionIsIssuedEveryRequestNamesOne)
{
    // Before any initialize, a client without a session is served.
    EXPECT_EQ(send(R"({"id":1,"method":"ping"})").status, 200);
    // From here on the server has handed out a session, and the ping that was just served without
    // one would be refused.
    const QString session = initialize();
    // The rule covers notifications as well: this one gets 400 with an error body, where before
    // any session it would get 202 and no body.
    for (const QByteArray &body : {QByteArray(R"({"id":1,"method":"ping"})"),
                                   QByteArray(R"({"method":"notifications/initialized"})"),
                                   QByteArray(R"({"id":1,"method":"tools/call","params":{"name":"echo"}})")}) {
        SCOPED_TRACE(body.toStdString());
        const HTTPResponse refused = send(body);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.body, R"({"error":{"code":-32000,"message":"Bad request: Mcp-Session-Id header is required."},"id":null,"jsonrpc":"2.0"})");
    }
    // The refused tools/call never reached echo.
    EXPECT_EQ(probe->calls.load(), 0);
    EXPECT_EQ(send(R"({"id":1,"method":"ping"})", {{"Mcp-Session-Id", session}}).status, 200);
    // A method the server does not offer is answered as such whatever the
    // headers say: the probe a client of a later revision starts with.
    const QByteArray probe = R"({"jsonrpc":"2.0","id":"p","method":"server/discover","params":{"_meta":{}}})";
    // Neither the unsupported version nor the unknown session wins over the missing method. A ping
    // with the same version header would get 400, and one with an ended session 404.
    for (const QList<QPair<QString, QString>> &headers :
         {QList<QPair<QString, QString>>{{"MCP-Protocol-Version", "2026-07-28"}},
          QList<QPair<QString, QString>>{{"MCP-Protocol-Version", "2026-07-28"}, {"Mcp-Session-Id", "gone"}}}) {
        const HTTPResponse discover = send(probe, headers);
        EXPECT_EQ(discover.status, 200);
        EXPECT_EQ(discover.body, R"({"error":{"code":-32601,"message":"Method not found: server/discover"},"id":"p","jsonrpc":"2.0"})");
    }
    // One offered method is enough to make the whole POST need a session, and the refusal is for
    // the POST and not for single entries.
    EXPECT_EQ(send(R"([{"id":1,"method":"server/discover"},{"id":2,"method":"ping"}])").status, 400)
        << "with a method it offers, the POST needs its session";
    // An initialize needs none, and a session that ends leaves the rule.
    EXPECT_EQ(send(R"({"id":1,"method":"initialize"})").status, 200);
    EXPECT_TRUE(server.sessions().end(session));
    // A client can tell the two apart: no session named gives 400, a session that has ended gives
    // 404.
    EXPECT_EQ(send(R"({"id":1,"method":"ping"})").status, 400);
    EXPECT_EQ(send(R"({"id":1,"method":"ping"})", {{"Mcp-Session-Id", session}}).status, 404);
}

// The one table of methods is what the dispatch answers and what counts as
// offered: each of its methods is answered by its own handler, and needs a
// session (once one was handed out) as its row says; a method outside it is
// "Method not found" and needs none.
TEST_F(MCPServerTest, AnswersTheMethodsOfItsTableAndNoOthers)
{
    // This session stays valid through the loop, although the initialize row opens more of them.
    const QString session = initialize();
    QStringList names;
    for (const MCPServer::Method &method : MCPServer::methods()) {
        const QString name = method.name;
        SCOPED_TRACE(name.toStdString());
        names << name;
        EXPECT_TRUE(MCPServer::offers(name));
        // One body serves all methods: the name is there for tools/call, and the others answer
        // with a result despite it.
        const QByteArray body = R"({"id":1,"method":")" + name.toUtf8() + R"(","params":{"name":"echo"}})";
        const HTTPResponse served = send(body, {{"Mcp-Session-Id", session}});
        EXPECT_EQ(served.status, 200);
        EXPECT_TRUE(replyOf(served).find(u"result")) << served.body.toStdString();
        // The same body again without a session: ping gives 400 here, initialize 200.
        EXPECT_EQ(send(body).status, method.needsSession ? 400 : 200);
    }
    EXPECT_EQ(names, (QStringList{"initialize", "ping", "tools/list", "tools/call"}));
    EXPECT_FALSE(MCPServer::offers("resources/list"));
    EXPECT_FALSE(MCPServer::offers("Ping")) << "names compare exactly";
    // Sent without a session although one is open, and still answered as an unknown method rather
    // than refused with 400.
    const HTTPResponse unknown = send(R"({"id":1,"method":"resources/list"})");
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(replyOf(unknown)["error"]["code"].number(), -32601);
}

TEST_F(MCPServerTest, RefusesWhatItCannotAnswerOrRead)
{
    struct Case {
        const char *name;
        QList<QPair<QString, QString>> headers;
        int status;
    };
    // Absent headers are accepted; a header that is there must fit. A quality of 0 rules a type
    // out, so application/json;q=0, image/png leaves nothing the server can answer with. The
    // body's type is compared as a whole, apart from letter case and parameters: application/jsonl
    // is not application/json.
    const std::vector<Case> cases = {
        {"what the SDK sends", {{"Accept", "application/json, text/event-stream"}, {"Content-Type", "application/json"}}, 200},
        {"neither header", {}, 200},
        {"JSON with a charset", {{"Content-Type", "Application/JSON; charset=utf-8"}}, 200},
        {"any type", {{"Accept", "*/*"}}, 200},
        {"the event stream alone", {{"Accept", "text/event-stream"}}, 200},
        {"a web page", {{"Accept", "text/html"}}, 406},
        {"JSON refused by its quality", {{"Accept", "application/json;q=0, image/png"}}, 406},
        {"plain text", {{"Content-Type", "text/plain"}}, 415},
        {"JSON lines", {{"Content-Type", "application/jsonl"}}, 415},
        {"both wrong: the reply first", {{"Accept", "text/html"}, {"Content-Type", "text/plain"}}, 406},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HTTPResponse response = send(R"({"id":1,"method":"ping"})", c.headers);
        EXPECT_EQ(response.status, c.status);
        if (c.status != 200) {
            EXPECT_EQ(replyOf(response)["error"]["code"].number(), -32000);
        }
    }
    // The body {} is itself no valid message, yet the reply names the header: these checks come
    // before the message is judged.
    EXPECT_EQ(replyOf(send("{}", {{"Accept", "text/html"}}))["error"]["message"].string(),
              "Not acceptable: the client must accept application/json or text/event-stream.");
    EXPECT_EQ(replyOf(send("{}", {{"Content-Type", "text/plain"}}))["error"]["message"].string(),
              "Unsupported media type: the body must be application/json.");
    // A DELETE has no body and no reply to accept.
    const QString session = initialize();
    // The same Accept value gets a POST refused with 406.
    HTTPRequest remove{"DELETE", "/mcp", "HTTP/1.1",
                       {{"authorization", "Bearer " + token}, {"mcp-session-id", session}, {"accept", "text/html"}},
                       {}, false};
    EXPECT_EQ(respondTo(server, remove).status, 200);
}

TEST_F(MCPServerTest, EvictsTheLeastRecentlyUsedSessionWithItsCalls)
{
    startServer(server, &context);
    const QString oldest = initialize();
    // A step of the clock between two uses gives them different times, so the eviction below has
    // just one right answer.
    now += std::chrono::seconds(1);
    const QString idle = initialize();
    // Keeps a call running in the session that is to be evicted. Its reply is of no interest here,
    // so the callback drops it.
    server.respond(post(R"({"id":1,"method":"tools/call","params":{"name":"slow"}})", token, {{"Mcp-Session-Id", idle}}),
                   MCPCancellation::create(), [](HTTPResponse) {});
    // The handler must be running before the test goes on; otherwise there would be no call for
    // the eviction to cancel.
    ASSERT_TRUE(waitUntil([&] { return probe->slowStarted == 1; }));
    EXPECT_EQ(server.sessions().runningCallCount(), 1);
    // Starts at 2 because two sessions exist already, so the table ends up exactly full and
    // nothing is evicted yet.
    for (int i = 2; i < MCPSessionTable::maxSessions; ++i) {
        now += std::chrono::seconds(1);
        server.sessions().create(std::nullopt, std::nullopt, "2025-06-18");
    }
    now += std::chrono::seconds(1);
    // Using the oldest session refreshes it; the idle one is now the least recently used.
    EXPECT_EQ(send(R"({"id":1,"method":"ping"})", {{"Mcp-Session-Id", oldest}}).status, 200);

    now += std::chrono::seconds(1);
    // One session more than the table holds. The one called idle was last used at 1001 seconds and
    // the oldest has just been refreshed, so idle goes and the count stays at maxSessions.
    server.sessions().create(std::nullopt, std::nullopt, "2025-06-18");
    EXPECT_EQ(server.sessions().sessionCount(), MCPSessionTable::maxSessions);
    // Evicting a session cancels its running calls. The handler notices in its own time, hence the
    // wait.
    EXPECT_TRUE(waitUntil([&] { return probe->slowCancelled == 1; }));
    EXPECT_EQ(server.sessions().runningCallCount(), 0);
    // touch finds nothing for the evicted session, while the refreshed one is still there. end
    // reports whether there was a session to end, so it is true just once.
    EXPECT_FALSE(server.sessions().touch(idle));
    EXPECT_HAS_VALUE(server.sessions().touch(oldest));
    EXPECT_TRUE(server.sessions().end(oldest));
    EXPECT_FALSE(server.sessions().end(oldest));
}

TEST_F(MCPServerTest, CancelsOnlyTheCallOfTheSameSession)
{
    startServer(server, &context);
    const QString session = initialize();
    // Atomic, because the callback may run on another thread than the one that polls it.
    std::atomic<int> answered{0};
    server.respond(post(R"({"id":4,"method":"tools/call","params":{"name":"slow"}})", token, {{"Mcp-Session-Id", session}}),
                   MCPCancellation::create(), [&](HTTPResponse response) {
                       // A cancelled call is still answered, with the result its handler returns
                       // on being stopped.
                       EXPECT_EQ(JSONValue::parse(response.body).value()["result"]["content"][0]["text"].string(), "stopped");
                       ++answered;
                   });
    ASSERT_TRUE(waitUntil([&] { return probe->slowStarted == 1; }));
    // The id matches the running call's id 4, so what keeps the calls apart below is the session
    // alone.
    const QByteArray cancel = R"({"method":"notifications/cancelled","params":{"requestId":4}})";
    // Without the session it is refused, and another session's does not
    // reach the call either.
    EXPECT_EQ(send(cancel).status, 400);
    // A cancellation that matches no call is accepted like other notifications and has no effect.
    EXPECT_EQ(send(cancel, {{"Mcp-Session-Id", initialize()}}).status, 202);
    // There is no event to wait for when nothing should happen, so this gives a wrongly delivered
    // cancellation time to show.
    pumpEvents(50);
    EXPECT_EQ(probe->slowCancelled.load(), 0) << "another session's cancellation reached it";
    EXPECT_EQ(send(cancel, {{"Mcp-Session-Id", session}}).status, 202);
    // The callback holds references to locals of this test, so it must have run before the test
    // returns.
    EXPECT_TRUE(waitUntil([&] { return answered == 1; }));
    EXPECT_EQ(probe->slowCancelled.load(), 1);
    EXPECT_EQ(server.sessions().runningCallCount(), 0);
}

TEST_F(MCPServerTest, ClosingTheRequestCancelsItsToolCallAndStopCancelsTheRest)
{
    startServer(server, &context);
    // Kept by the test, which cancels it below in the way a closed request would.
    auto request = MCPCancellation::create();
    std::atomic<int> answered{0};
    server.respond(post(R"({"id":1,"method":"tools/call","params":{"name":"slow"}})", token), request,
                   [&](HTTPResponse) { ++answered; });
    ASSERT_TRUE(waitUntil([&] { return probe->slowStarted == 1; }));
    request->cancel();
    // The call is answered even though its request was cancelled, so the callback still runs
    // exactly once for it.
    EXPECT_TRUE(waitUntil([&] { return answered == 1; }));

    // The test keeps no handle to this call's cancellation, so stop is what ends it.
    server.respond(post(R"({"id":2,"method":"tools/call","params":{"name":"slow"}})", token), MCPCancellation::create(),
                   [&](HTTPResponse) { ++answered; });
    // The counter includes the first call, hence 2.
    ASSERT_TRUE(waitUntil([&] { return probe->slowStarted == 2; }));
    server.stop();
    EXPECT_TRUE(waitUntil([&] { return answered == 2; }));
    EXPECT_EQ(server.sessions().runningCallCount(), 0);
    // A stopped server has no URL, but its calls have been answered and its tools are kept.
    EXPECT_FALSE(server.url());
    EXPECT_EQ(server.toolListing().size(), 5) << "tools stay registered";
}

TEST(MCPServerChecks, RoutesOriginThenPathThenTokenThenMethod)
{
    // Never started: respondTo gets its answers without a listening port.
    MCPServer server("vesk", "1", std::nullopt, token);
    struct Case {
        const char *name;
        QString method;
        QString target;
        std::optional<QString> origin;
        QString authorization;
        int status;
        QString message;
        QList<QPair<QString, QString>> headers;
    };
    const QString good = "Bearer " + token;
    // Most cases break two rules, and the status shows which is checked first: a bad token with
    // GET gives 401, not 405. That case also uses /mcp/, which counts as the right path. In the
    // third case the path is /other, and the /mcp at the end of its query does not help.
    const std::vector<Case> cases = {
        {"bad origin and path", "POST", "/x", QString("http://evil"), "", 403,
         "Forbidden: origin http://evil is not allowed.", {{"Content-Type", "application/json"}}},
        {"bad path and token", "POST", "/x", std::nullopt, "Bearer no", 404, "Not found.", {{"Content-Type", "application/json"}}},
        {"URL in the query", "POST", "/other?next=http://h/mcp", std::nullopt, good, 404, "Not found.",
         {{"Content-Type", "application/json"}}},
        {"bad token and GET", "GET", "/mcp/", QString("http://localhost:3000"), "Bearer no", 401, "Unauthorized.",
         {{"Content-Type", "application/json"}, {"WWW-Authenticate", "Bearer realm=\"vesk\""}}},
        {"GET", "GET", "/mcp?x", std::nullopt, good, 405, "Method not allowed.",
         {{"Content-Type", "application/json"}, {"Allow", "POST, DELETE"}}},
        {"lower-case post", "post", "/mcp", std::nullopt, good, 405, "Method not allowed.",
         {{"Content-Type", "application/json"}, {"Allow", "POST, DELETE"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The request has no Host, and none of the cases is refused for that.
        HTTPRequest request{c.method, c.target, "HTTP/1.1", {{"authorization", c.authorization}}, {}, false};
        if (c.origin)
            request.headers.insert("origin", *c.origin);
        const HTTPResponse response = respondTo(server, request);
        EXPECT_EQ(response.status, c.status);
        // Compared in order. A 401 adds WWW-Authenticate and a 405 adds Allow, both after the
        // content type.
        EXPECT_EQ(response.headers, c.headers);
        const JSONValue reply = JSONValue::parse(response.body).value();
        EXPECT_EQ(reply["error"]["message"].string(), c.message);
        EXPECT_EQ(reply["error"]["code"].number(), -32000);
        EXPECT_TRUE(reply["id"].isNull());
    }
    MCPServer tokenless("vesk", "1", std::nullopt, "");
    EXPECT_EQ(respondTo(tokenless, post(R"({"id":1,"method":"ping"})", "")).status, 401);
}

TEST(MCPServerStart, StartsOnceStopsAndStartsAgain)
{
    QObject context;
    MCPServer server("vesk", "1", std::nullopt, token);
    // Filled in the order in which the callbacks run, which need not be the order of the calls to
    // start.
    std::vector<Result<QString>> outcomes;
    // Port 0 lets the system choose a free port. The URL must then show the real one, which is why
    // the pattern below wants a first digit other than 0.
    server.start(0, &context, [&](Result<QString> url) { outcomes.push_back(url); });
    // Made while the first start is still pending. It is refused at once and does not disturb the
    // first, whose URL arrives second.
    server.start(0, &context, [&](Result<QString> url) { outcomes.push_back(url); });
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes[0].error().message, "The MCP server is already starting.") << "the second call answers first";
    ASSERT_HAS_VALUE(outcomes[1]);
    const QString url = outcomes[1].value();
    EXPECT_TRUE(QRegularExpression(R"(^http://127\.0\.0\.1:[1-9][0-9]*/mcp$)").match(url).hasMatch()) << url.toStdString();
    EXPECT_EQ(server.url(), url);
    // On a running server start succeeds again and reports the same URL, without moving to another
    // port.
    server.start(0, &context, [&](Result<QString> again) { outcomes.push_back(again); });
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes[2].value(), url);

    server.stop();
    EXPECT_FALSE(server.url());
    // Stopped before the start could report. Its callback still runs, with an error, so a caller
    // is not left waiting.
    server.start(0, &context, [&](Result<QString> next) { outcomes.push_back(next); });
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 4; }));
    EXPECT_EQ(outcomes[3].error().message, "The MCP server was stopped.");
    EXPECT_FALSE(server.url());
    EXPECT_EQ(startServer(server, &context).isEmpty(), false) << "a stopped server starts again";

    // A callback never outlives its context.
    bool called = false;
    // Stops the server first, so that the start below is a real one and not answered from a
    // running server.
    server.stop();
    {
        // Destroyed at the end of the block, before events are processed again, and the pending
        // callback must go with it.
        QObject shortLived;
        server.start(0, &shortLived, [&](Result<QString>) { called = true; });
    }
    // Gives the start time to finish, so that a callback that outlived its context would show up
    // in called.
    pumpEvents(200);
    EXPECT_FALSE(called);
}
