/*
 * Checks what a client meets on the wire at the MCP endpoint: request order, split and malformed
 * input, refusals, cancellation, sessions and closing. The fixture starts one server for each
 * test, and the tests write raw requests to it, since an HTTP library would not send them in such
 * forms. The slow tool keeps a request open, and the shared ToolProbe tells a test when its
 * handler has started or been cancelled. The last two tests work without the fixture, on
 * LoopbackHTTPServer alone and on the destruction of a server.
 */
#include "MCPTestServer.h"
#include "RawHTTPClient.h"

#include "MCP/LoopbackHTTPServer.h"
#include "TestSupport.h"
#include "ValueAssertions.h"

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

using namespace vesk;
using namespace vesk::test;

namespace {

const QString token = "endpoint-token";

// The members are destroyed in reverse order: the clients close first, then the server goes, and
// the probe and context it was given outlast it.
class MCPEndpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tools are registered before the server starts, so the first request already finds
        // them.
        registerTestTools(server, probe);
        port = quint16(QUrl(startServer(server, &context)).port());
        ASSERT_NE(port, 0);
    }

    // Growing the vector moves only the pointers, so earlier references stay valid until clients
    // is cleared.
    RawHTTPClient &connect()
    {
        clients.push_back(std::make_unique<RawHTTPClient>());
        EXPECT_TRUE(clients.back()->connectTo(port));
        return *clients.back();
    }

    // The Host line a client of this server sends.
    QByteArray host() const { return "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n"; }

    QObject context;
    std::shared_ptr<ToolProbe> probe = std::make_shared<ToolProbe>();
    MCPServer server{"vesk", "1", std::nullopt, token};
    quint16 port = 0;
    std::vector<std::unique_ptr<RawHTTPClient>> clients;
};

const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
// The id 2 is what the cancellations below name as requestId; the two have to stay equal.
const QByteArray slowCall = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"slow"}})";

} // namespace

TEST_F(MCPEndpointTest, AnswersPipelinedRequestsInOrderOnOneConnection)
{
    RawHTTPClient &client = connect();
    const QByteArray second = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo","arguments":{"n":2}}})";
    // Both requests go out in one send, so the second may already be waiting while the first is
    // answered. The ids 1 and 2 in the replies show the order.
    ASSERT_TRUE(client.send(mcpPost(port, ping, token) + mcpPost(port, second, token)));
    const auto first = client.readResponse();
    const auto next = client.readResponse();
    ASSERT_TRUE(first && next);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->header("Connection"), "keep-alive");
    EXPECT_EQ(first->body, R"({"id":1,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(JSONValue::parse(next->body).value()["id"].number(), 2);
    EXPECT_EQ(next->header("Connection"), "keep-alive");
    // Still open for more.
    ASSERT_TRUE(client.send(mcpPost(port, ping, token)));
    EXPECT_HAS_VALUE(client.readResponse());
}

TEST_F(MCPEndpointTest, ParsesAnySplitOfARequestAndAnswersContinueOnce)
{
    RawHTTPClient &client = connect();
    QByteArray request = "POST /mcp HTTP/1.1\r\n" + host() + "Authorization: Bearer " + token.toUtf8()
        + "\r\nExpect: 100-continue\r\nTransfer-Encoding: chunked\r\n\r\n";
    ASSERT_TRUE(client.send(request));
    // No body byte has been sent yet, so this answer can only come from the head. A server that
    // waited for the body first would leave both sides waiting.
    const auto interim = client.readResponse();
    ASSERT_HAS_VALUE(interim);
    EXPECT_EQ(interim->status, 100);
    // A chunk's size is written in hexadecimal: the 40 bytes of ping give "28". The chunk of size
    // 0 and the blank line after it end the body.
    const QByteArray body = QByteArray::number(ping.size(), 16) + "\r\n" + ping + "\r\n0\r\n\r\n";
    // One byte at a time splits the size line, the data and each line end at every possible place.
    for (char byte : body) {
        ASSERT_TRUE(client.send(QByteArray(1, byte)));
    }
    const auto response = client.readResponse();
    ASSERT_HAS_VALUE(response);
    // A second interim response would be read here as status 100, so the 200 also shows that it
    // was sent only once.
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"id":1,"jsonrpc":"2.0","result":{}})");

    // Body together with the head: no interim response.
    QByteArray whole = mcpPost(port, ping, token, {{"Expect", "100-continue"}});
    ASSERT_TRUE(client.send(whole));
    const auto direct = client.readResponse();
    ASSERT_HAS_VALUE(direct);
    EXPECT_EQ(direct->status, 200);
}

TEST_F(MCPEndpointTest, RefusesAMalformedRequestAndIgnoresWhatFollows)
{
    RawHTTPClient &client = connect();
    // The two spaces after GET make the request line malformed. A valid request follows in the
    // same send, so the server may have both in its buffer when it refuses the first.
    ASSERT_TRUE(client.send("GET  /mcp HTTP/1.1\r\n\r\n" + mcpPost(port, ping, token)));
    const auto all = client.readUntilClosed();
    ASSERT_HAS_VALUE(all) << "the connection closes after the refusal";
    // Comparing the whole stream up to the close shows that the second request got no answer. The
    // length 24 is the 23 characters of the message and its newline.
    EXPECT_EQ(*all,
              "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 24\r\n"
              "Connection: close\r\n\r\nMalformed request line.\n");

    RawHTTPClient &large = connect();
    // 20971521 is 20 * 1024 * 1024 + 1, one byte past the limit. The head has neither Host nor
    // token, so a 413 also shows that the size is checked before either of them.
    ASSERT_TRUE(large.send("POST /mcp HTTP/1.1\r\nContent-Length: 20971521\r\n\r\n"));
    const auto tooLarge = large.readResponse();
    ASSERT_HAS_VALUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);
    EXPECT_EQ(tooLarge->body, "Request body exceeds 20971520 bytes.\n");
}

TEST_F(MCPEndpointTest, ClosesAfterHTTP10AndAnswersHeadWithoutBody)
{
    RawHTTPClient &client = connect();
    // In HTTP/1.0 a connection ends after one exchange unless the client asks otherwise, and this
    // request does not ask.
    ASSERT_TRUE(client.send("POST /mcp HTTP/1.0\r\n" + host() + "Authorization: Bearer " + token.toUtf8() + "\r\nContent-Length: "
                            + QByteArray::number(ping.size()) + "\r\n\r\n" + ping));
    const auto response = client.readResponse();
    ASSERT_HAS_VALUE(response);
    EXPECT_EQ(response->header("Connection"), "close");
    EXPECT_HAS_VALUE(client.readUntilClosed(20000)) << "the server shuts its side after a final response";

    RawHTTPClient &head = connect();
    // Refused at its head: answered without the body, then closed.
    ASSERT_TRUE(head.send("HEAD /mcp HTTP/1.1\r\n" + host() + "Authorization: Bearer " + token.toUtf8() + "\r\n\r\n"));
    // The true tells readResponse that no body follows, whatever Content-Length says; otherwise it
    // would wait for bytes that never come.
    const auto answer = head.readResponse(20000, true);
    ASSERT_HAS_VALUE(answer);
    EXPECT_EQ(answer->status, 405);
    // The length is the one a body would have had, so it is not 0 although no body is sent.
    EXPECT_NE(answer->header("Content-Length"), "0");
    const auto rest = head.readUntilClosed(20000);
    ASSERT_HAS_VALUE(rest);
    EXPECT_TRUE(rest->isEmpty()) << "no body bytes follow the head";
}

TEST_F(MCPEndpointTest, ASlowToolCallHoldsUpNothingElse)
{
    RawHTTPClient &slow = connect();
    ASSERT_TRUE(slow.send(mcpPost(port, slowCall, token)));
    // The pings must go out while the handler is holding its call. Without this wait they could be
    // answered before it has begun, and the test would show nothing.
    ASSERT_TRUE(waitUntil([&] { return probe->slowStarted == 1; }));
    for (int i = 0; i < 3; ++i) {
        RawHTTPClient &other = connect();
        ASSERT_TRUE(other.send(mcpPost(port, ping, token)));
        const auto response = other.readResponse();
        ASSERT_HAS_VALUE(response);
        EXPECT_EQ(response->status, 200);
    }
    // The cancellation reaches the waiting call; its reply follows.
    RawHTTPClient &canceller = connect();
    ASSERT_TRUE(canceller.send(mcpPost(port, R"({"method":"notifications/cancelled","params":{"requestId":2}})", token)));
    // A notification has no id and gets no JSON-RPC reply, only the status 202.
    EXPECT_EQ(canceller.readResponse()->status, 202);
    const auto reply = slow.readResponse();
    ASSERT_HAS_VALUE(reply);
    EXPECT_EQ(JSONValue::parse(reply->body).value()["result"]["content"][0]["text"].string(), "stopped");
}

// Covers the two ways a client can leave: closing the socket, where nobody is left to read a
// reply, and closing only its sending side, where the reply can still be delivered.
TEST_F(MCPEndpointTest, TheClientGoingAwayCancelsItsToolCall)
{
    {
        RawHTTPClient &client = connect();
        ASSERT_TRUE(client.send(mcpPost(port, slowCall, token)));
        ASSERT_TRUE(waitUntil([&] { return probe->slowStarted == 1; }));
        clients.clear(); // closes the socket
    }
    EXPECT_TRUE(waitUntil([&] { return probe->slowCancelled == 1; }));
    std::shared_ptr<MCPCancellation> cancellation;
    {
        // Only the pointer is copied under the lock; the shared ownership keeps the object alive
        // for the check after it.
        std::lock_guard lock(probe->mutex);
        cancellation = probe->lastSlowCancellation;
    }
    EXPECT_TRUE(cancellation && cancellation->isCancelled());

    // Half-closing the sending side also cancels, and the reply still arrives.
    RawHTTPClient &half = connect();
    ASSERT_TRUE(half.send(mcpPost(port, slowCall, token)));
    // The probe counts over the whole test, so the second slow call brings the count to 2.
    ASSERT_TRUE(waitUntil([&] { return probe->slowStarted == 2; }));
    half.shutdownWrite();
    const auto reply = half.readResponse();
    ASSERT_HAS_VALUE(reply);
    // After a half-close no further request can come, so the server marks this reply as the last
    // one and then closes.
    EXPECT_EQ(reply->header("Connection"), "close");
    EXPECT_EQ(JSONValue::parse(reply->body).value()["result"]["content"][0]["text"].string(), "stopped");
    EXPECT_HAS_VALUE(half.readUntilClosed());
    EXPECT_EQ(server.sessions().runningCallCount(), 0);
}

// What a client of the Streamable HTTP transport meets on the wire: the
// version it asks for in its initialize's header is agreed in the body,
// and once a session is issued every request names an open one.
TEST_F(MCPEndpointTest, NegotiatesAndKeepsSessionsAsTheTransportSays)
{
    RawHTTPClient &client = connect();
    // The real CLI's first request: the discovery probe of a later,
    // sessionless revision, which tells it to use initialize here.
    const QByteArray discover =
        R"({"jsonrpc":"2.0","id":"server-discover-probe-1","method":"server/discover","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})";
    ASSERT_TRUE(client.send(mcpPost(port, discover, token,
                                    {{"MCP-Protocol-Version", "2026-07-28"}, {"Mcp-Method", "server/discover"},
                                     {"Accept", "application/json, text/event-stream"}})));
    const auto probed = client.readResponse();
    ASSERT_HAS_VALUE(probed);
    EXPECT_EQ(probed->status, 200);
    // -32601 is JSON-RPC's code for an unknown method. It travels with HTTP status 200, because
    // the request itself was well formed, and the client can go on to initialize on the same
    // connection.
    EXPECT_EQ(JSONValue::parse(probed->body).value()["error"]["code"].number(), -32601);

    // The newer version is asked for in both the header and the body. The header must not lead to
    // a refusal here, as no version has been agreed yet.
    const QByteArray initialize =
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2026-07-28","clientInfo":{"name":"raw","version":"1"}}})";
    ASSERT_TRUE(client.send(mcpPost(port, initialize, token,
                                    {{"MCP-Protocol-Version", "2026-07-28"},
                                     {"Accept", "application/json, text/event-stream"}})));
    const auto opened = client.readResponse();
    ASSERT_HAS_VALUE(opened);
    EXPECT_EQ(opened->status, 200) << opened->body.toStdString();
    EXPECT_EQ(JSONValue::parse(opened->body).value()["result"]["protocolVersion"].string(), "2025-11-25");
    const QString session = opened->header("Mcp-Session-Id").value_or(QString());
    // The later steps depend on this id, so the test stops here if the server did not issue one.
    ASSERT_EQ(session.size(), 32);

    struct Step {
        const char *name;
        QList<QPair<QString, QString>> headers;
        int status;
    };
    const QList<QPair<QString, QString>> named{{"Mcp-Session-Id", session}, {"MCP-Protocol-Version", "2025-11-25"}};
    // The steps use the connection that opened the session. The 400 without the header therefore
    // shows that a session is taken from the header of each request and not from the connection.
    // The newer version, accepted before, is now refused because 2025-11-25 has been agreed.
    for (const Step &step : {Step{"with the session", named, 200}, Step{"without a session", {}, 400},
                             Step{"with a newer version after initialize",
                                  {{"Mcp-Session-Id", session}, {"MCP-Protocol-Version", "2026-07-28"}}, 400}}) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(client.send(mcpPost(port, ping, token, step.headers)));
        const auto response = client.readResponse();
        ASSERT_HAS_VALUE(response);
        EXPECT_EQ(response->status, step.status) << response->body.toStdString();
    }

    ASSERT_TRUE(client.send("DELETE /mcp HTTP/1.1\r\n" + host() + "Authorization: Bearer " + token.toUtf8()
                            + "\r\nMcp-Session-Id: " + session.toUtf8() + "\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(client.readResponse()->status, 200);
    // The same headers gave 200 before the DELETE, so only the end of the session can account for
    // the 404.
    ASSERT_TRUE(client.send(mcpPost(port, ping, token, named)));
    EXPECT_EQ(client.readResponse()->status, 404) << "the ended session is not found";
    // Other tests send this ping without a session and get 200, because their server has never
    // issued one. Here it has, and ending that session does not bring the earlier state back.
    ASSERT_TRUE(client.send(mcpPost(port, ping, token)));
    EXPECT_EQ(client.readResponse()->status, 400) << "a request still has to name a session";
}

TEST_F(MCPEndpointTest, RefusesAReplyItCannotGiveOrABodyItCannotReadAtTheHead)
{
    RawHTTPClient &html = connect();
    // Token, host and body are all valid, so Accept is the only ground for the refusal.
    ASSERT_TRUE(html.send(mcpPost(port, ping, token, {{"Accept", "text/html"}})));
    const auto notAcceptable = html.readResponse();
    ASSERT_HAS_VALUE(notAcceptable);
    EXPECT_EQ(notAcceptable->status, 406);

    // Refused before its body is read: the body may still be on its way.
    RawHTTPClient &text = connect();
    ASSERT_TRUE(text.send("POST /mcp HTTP/1.1\r\n" + host() + "Authorization: Bearer " + token.toUtf8()
                          + "\r\nContent-Type: text/plain\r\nContent-Length: 1000000\r\n\r\n"));
    const auto unsupported = text.readResponse();
    ASSERT_HAS_VALUE(unsupported);
    EXPECT_EQ(unsupported->status, 415);
    EXPECT_EQ(JSONValue::parse(unsupported->body).value()["error"]["message"].string(),
              "Unsupported media type: the body must be application/json.");
    // Neither refused request reached a tool handler.
    EXPECT_EQ(probe->calls.load(), 0);
}

TEST_F(MCPEndpointTest, AClientClosingWhileIdleIsClosedAtOnce)
{
    RawHTTPClient &client = connect();
    ASSERT_TRUE(client.send(mcpPost(port, ping, token)));
    ASSERT_HAS_VALUE(client.readResponse());
    client.shutdownWrite();
    // 1500 ms is shorter than the 1900 ms that the linger check further down takes as its minimum,
    // so a connection that lingered would fail here.
    const auto rest = client.readUntilClosed(1500);
    ASSERT_HAS_VALUE(rest) << "closed without waiting for a linger";
    EXPECT_TRUE(rest->isEmpty());
}

// One connection is idle and open when stop is called. It has to be closed by the server, and a
// new one must not get through to the same port.
TEST_F(MCPEndpointTest, StopClosesConnectionsAndThePort)
{
    RawHTTPClient &open = connect();
    ASSERT_TRUE(open.send(mcpPost(port, ping, token)));
    ASSERT_HAS_VALUE(open.readResponse());
    server.stop();
    EXPECT_HAS_VALUE(open.readUntilClosed());
    RawHTTPClient late;
    EXPECT_FALSE(late.connectTo(port));
}

// Follows one listener through its life: start, a refused second start, counting and lingering of
// connections, a port already taken, and stop.
TEST(LoopbackHTTPServer, ListensOnLoopbackOnlyAndCountsConnections)
{
    auto handler = [](const HTTPRequest &, const std::shared_ptr<MCPCancellation> &, HTTPResponder respond) {
        respond(HTTPResponse{204, {}, {}, false});
    };
    LoopbackHTTPServer http(1000, handler);
    std::atomic<int> port{-1};
    http.start(0, [&](LoopbackHTTPServer::StartOutcome outcome) {
        port = std::holds_alternative<quint16>(outcome) ? std::get<quint16>(outcome) : 0;
    });
    ASSERT_TRUE(waitUntil([&] { return port >= 0; }));
    ASSERT_GT(port, 0);

    std::optional<MCPServerError> again;
    // The outcome is read as soon as start returns, so a refused start has to call back during the
    // call itself. Had it reported a port, std::get would throw.
    http.start(0, [&](LoopbackHTTPServer::StartOutcome outcome) { again = std::get<MCPServerError>(outcome); });
    EXPECT_EQ(again, MCPServerError::stopped());

    // Tries the port on the machine's own IPv4 addresses outside the loopback range. A machine
    // that has none skips the check.
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            RawHTTPClient outside;
            EXPECT_FALSE(outside.connectTo(quint16(port.load()), address.toString().toLatin1().constData()))
                << address.toString().toStdString();
        }
    }
    {
        // The inner scope destroys the client, which closes its connection and lets the count fall
        // back to 0.
        RawHTTPClient client;
        ASSERT_TRUE(client.connectTo(quint16(port.load())));
        ASSERT_TRUE(client.send("GET / HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(client.readResponse()->status, 204);
        EXPECT_EQ(http.connectionCount(), 1);
    }
    EXPECT_TRUE(waitUntil([&] { return http.connectionCount() == 0; }));

    // After a final response the connection lingers while the client stays,
    // and goes at once when the client closes.
    for (bool clientCloses : {false, true}) {
        // HTTP/1.0 makes the first response the final one. The connection is still counted after
        // it, as the listener waits for the client to close. Without a close the count reaches 0
        // only after 1900 ms or more; with one it has to do so within 1500 ms, before the linger
        // could run out.
        SCOPED_TRACE(clientCloses);
        RawHTTPClient client;
        ASSERT_TRUE(client.connectTo(quint16(port.load())));
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(client.send("GET / HTTP/1.0\r\n\r\n"));
        EXPECT_EQ(client.readResponse()->header("Connection"), "close");
        EXPECT_EQ(http.connectionCount(), 1);
        if (clientCloses) {
            client.shutdownWrite();
            EXPECT_TRUE(waitUntil([&] { return http.connectionCount() == 0; }, 1500));
        } else {
            EXPECT_TRUE(waitUntil([&] { return http.connectionCount() == 0; }, 20000));
            EXPECT_GE(timer.elapsed(), 1900);
        }
    }

    // A second server cannot bind the same port.
    LoopbackHTTPServer clash(1000, handler);
    std::optional<MCPServerError> failed;
    clash.start(quint16(port.load()), [&](LoopbackHTTPServer::StartOutcome outcome) {
        failed = std::get<MCPServerError>(outcome);
    });
    // Unlike a refused second start, a failed bind may be reported later, so the test waits for
    // it.
    ASSERT_TRUE(waitUntil([&] { return failed.has_value(); }));
    EXPECT_EQ(failed->kind(), MCPServerError::Kind::ListenFailed);
    EXPECT_TRUE(failed->description().startsWith("The MCP server could not listen: ")) << failed->description().toStdString();

    http.stop();
    // A second stop must do no harm, as a caller may stop the listener before its destructor does.
    http.stop();
    std::optional<MCPServerError> afterStop;
    http.start(0, [&](LoopbackHTTPServer::StartOutcome outcome) { afterStop = std::get<MCPServerError>(outcome); });
    // A stopped listener cannot be started again. It gives the same error as a start while it is
    // running, and again before start returns.
    EXPECT_EQ(afterStop, MCPServerError::stopped());
}

TEST(MCPServerLifetime, AnswersServerStoppedOnceTheServerIsGone)
{
    // The listener outlives the server object only in a race; its handler
    // then answers 503 and closes.
    QObject context;
    auto server = std::make_unique<MCPServer>("vesk", "1", std::nullopt, token);
    const quint16 port = quint16(QUrl(startServer(*server, &context)).port());
    RawHTTPClient client;
    ASSERT_TRUE(client.connectTo(port));
    // One complete exchange first, so that the connection is known to be accepted and idle when
    // the server is destroyed.
    ASSERT_TRUE(client.send(mcpPost(port, ping, token)));
    ASSERT_HAS_VALUE(client.readResponse());
    server.reset();
    EXPECT_HAS_VALUE(client.readUntilClosed()) << "destroying the server closes its connections";
}
