/*
 * Runs the MCP SDK's JavaScript client under Node against an MCPServer in this process and checks
 * the exchange from both ends. The script gets the server's URL and token as arguments and prints
 * one JSON object with what it met, which the test compares field by field. The ToolProbe and the
 * session table then show what the server saw of the same calls.
 */
#include "MCPTestServer.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

TEST(MCPClient, TheOfficialSDKClientTalksToTheServer)
{
    const QString sdk = sourceDir() + "/node_modules/@modelcontextprotocol/sdk/package.json";
    ASSERT_TRUE(QFileInfo::exists(sdk)) << "the MCP SDK is installed by scripts/setup: " << sdk.toStdString();

    const QString token = MCPSessionTable::randomHex(32);
    MCPServer server("vesk", "0.1.0", QString("Tools for the user's live R session in Vesk."), token);
    auto probe = std::make_shared<ToolProbe>();
    registerTestTools(server, probe);
    // Lets a client see that a slow call has reached its handler, for instance before it cancels
    // the call. The handler holds its own shared pointer, so the probe lives as long as the tool.
    server.registerTool(MCPTool{"slowStarted", std::nullopt, "How many slow calls started.",
                                JSONValue::object({{"type", "object"}}), std::nullopt,
                                [probe](const JSONValue &, const MCPRequestContext &, MCPToolCompletion done) {
                                    done(MCPToolResult::text(QString::number(probe->slowStarted.load())));
                                }});
    QObject context;
    const QString url = startServer(server, &context);

    QProcess node;
    // Standard output has to hold nothing but the JSON; separate channels keep Node's warnings out
    // of it.
    node.setProcessChannelMode(QProcess::SeparateChannels);
    node.start("/usr/bin/node", {dataPath("mcp-client.mjs"), url, token});
    ASSERT_TRUE(waitUntil([&] { return node.state() == QProcess::NotRunning; }, 90000)) << "the client did not finish";
    const QByteArray output = node.readAllStandardOutput();
    const QByteArray errors = node.readAllStandardError();
    ASSERT_EQ(node.exitCode(), 0) << errors.toStdString() << output.toStdString();

    const Result<JSONValue> parsed = JSONValue::parse(output.trimmed());
    ASSERT_HAS_VALUE(parsed) << output.toStdString();
    const JSONValue &seen = *parsed;
    EXPECT_EQ(seen["sessionId"].string().value_or("").size(), 32);
    // Asked for a newer version than it has, the server agrees on its latest.
    EXPECT_EQ(seen["initializeStatus"].number(), 200);
    EXPECT_EQ(seen["protocolVersion"].string(), "2025-11-25");
    EXPECT_EQ(seen["serverName"].string(), "vesk");
    EXPECT_EQ(seen["tools"].serialized(), R"(["echo","fail","slow","picture","pair","slowStarted"])");
    EXPECT_EQ(seen["echo"].serialized(), R"({"isError":false,"text":"{\"greeting\":\"hello\"}"})");
    EXPECT_EQ(seen["fail"].serialized(), R"({"isError":true,"text":"It failed."})");
    // -32602 is JSON-RPC's code for invalid params: an unknown tool is a protocol error, whereas a
    // tool that fails gives a normal result with isError set.
    EXPECT_EQ(seen["unknown"]["code"].number(), -32602);
    EXPECT_EQ(seen["cancelled"].string(), "aborted");
    EXPECT_TRUE(seen["sessionAfterDelete"].isNull());
    EXPECT_EQ(seen["wrongAccept"].number(), 406);
    EXPECT_EQ(seen["wrongContentType"].number(), 415);
    // A session that has ended gives 404, and a request that names none gives 400, so a client can
    // tell the two apart.
    EXPECT_EQ(seen["endedSession"].number(), 404);
    EXPECT_EQ(seen["withoutSession"].number(), 400);

    // The handler saw the client's session and name, and was cancelled.
    EXPECT_TRUE(waitUntil([&] { return probe->slowCancelled == 1; }));
    {
        // Handlers may write these fields from another thread, so they are read under the probe's
        // mutex.
        std::lock_guard lock(probe->mutex);
        ASSERT_HAS_VALUE(probe->lastContext);
        EXPECT_EQ(probe->lastContext->clientName, "sdk-test-client");
        EXPECT_EQ(probe->lastContext->sessionID, seen["sessionId"].string());
        EXPECT_TRUE(probe->lastSlowCancellation && probe->lastSlowCancellation->isCancelled());
    }
    EXPECT_EQ(server.sessions().sessionCount(), 0) << "the client's DELETE ended its session";
    // A cancelled call may still be finishing after the client has exited, hence the wait for the
    // count to fall to zero.
    EXPECT_TRUE(waitUntil([&] { return server.sessions().runningCallCount() == 0; }));
}
