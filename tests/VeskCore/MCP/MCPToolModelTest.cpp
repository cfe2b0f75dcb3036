/*
 * Pins down the value types around a tool call: the exact JSON of results, equality and hashing,
 * and the wording of server errors. It also fixes how a cancellation flag treats its observers,
 * which handlers rely on when a cancel can come before they register.
 */
#include "MCP/MCPRequestContext.h"
#include "MCP/MCPServerError.h"
#include "MCP/MCPToolResult.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(MCPToolResult, JsonForm)
{
    // Compared as text, so the order of the keys counts too: "content" before "isError", "text"
    // before "type".
    EXPECT_EQ(MCPToolResult::text("hi").json().serialized(), R"({"content":[{"text":"hi","type":"text"}],"isError":false})");
    EXPECT_EQ(MCPToolResult::error("no").json().serialized(), R"({"content":[{"text":"no","type":"text"}],"isError":true})");
    EXPECT_EQ(MCPToolResult{}.json().serialized(), R"({"content":[],"isError":false})");

    // The explicit length 5 keeps the trailing zero byte, which a plain C string would lose.
    // Base64 turns the five bytes into eight characters, the last one padding: "iVBORwA=".
    const MCPToolResult mixed{{MCPContent::image({}, "image/png"), MCPContent::text("a"),
                               MCPContent::image(QByteArray("\x89PNG\x00", 5), "image/png")},
                              false};
    const JSONValue json = mixed.json();
    EXPECT_EQ(json["content"][0].serialized(), R"({"data":"","mimeType":"image/png","type":"image"})");
    EXPECT_EQ(json["content"][1]["text"].string(), "a");
    EXPECT_EQ(json["content"][2]["data"].string(), "iVBORwA=");
    // Keys of the other content kind must be absent altogether.
    EXPECT_FALSE(json["content"][2].find(u"text"));
    EXPECT_FALSE(json["content"][1].find(u"data"));
}

TEST(MCPToolModel, EqualityAndErrors)
{
    EXPECT_EQ(MCPContent::text("a"), MCPContent::text("a"));
    // The same string stands once as the text and once as the MIME type, so the kind of content
    // has to count in the comparison.
    EXPECT_NE(MCPContent::text("image/png"), MCPContent::image({}, "image/png"));
    EXPECT_EQ(qHash(MCPToolResult::text("a")), qHash(MCPToolResult::text("a")));
    EXPECT_NE(MCPToolResult::text("a"), MCPToolResult::error("a"));

    // Contexts compare by session and client, not by their cancellation flag.
    const MCPRequestContext a{QString("s"), QString("c")};
    const MCPRequestContext b{QString("s"), QString("c")};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // A missing client differs from a named one even in the same session.
    EXPECT_NE(a, (MCPRequestContext{QString("s"), std::nullopt}));

    EXPECT_EQ(MCPServerError::listenFailed("Address in use").description(), "The MCP server could not listen: Address in use");
    EXPECT_EQ(MCPServerError::alreadyStarting().description(), "The MCP server is already starting.");
    EXPECT_EQ(MCPServerError::stopped().description(), "The MCP server was stopped.");
    EXPECT_EQ(MCPServerError::listenFailed("x"), MCPServerError::listenFailed("x"));
    EXPECT_NE(MCPServerError::listenFailed("x"), MCPServerError::listenFailed("y"));
}

TEST(MCPCancellation, RunsObserversOnceAndLateObserversAtOnce)
{
    auto flag = MCPCancellation::create();
    int early = 0;
    int late = 0;
    flag->onCancel([&] { ++early; });
    EXPECT_FALSE(flag->isCancelled());
    flag->cancel();
    // The second cancel must not run the observer again, so `early` stays at 1.
    flag->cancel();
    EXPECT_TRUE(flag->isCancelled());
    // Registered after the cancel, this observer has to run within the call itself; no later
    // cancel would trigger it.
    flag->onCancel([&] { ++late; });
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 1);
}
