/*
 * Pins the exact bytes HTTPResponse puts on the wire and the reason phrases it picks. The checks
 * compare whole strings, so a change in field order, spacing or line ends fails here. The first
 * argument of serialized chooses keep-alive or close, the second whether the body is written.
 */
#include "MCP/HTTPResponse.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(HTTPResponse, WritesTheExactWireLayout)
{
    const HTTPResponse json{200, {{"Content-Type", "application/json"}}, "{}", false};
    EXPECT_EQ(json.serialized(true, true),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\n{}");
    EXPECT_EQ(json.serialized(false, true),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");

    // Content-Length still gives the 10 bytes of the body when the body is left out, as the answer
    // to a HEAD request needs.
    const HTTPResponse head{200, {}, QByteArray(10, 'x'), false};
    EXPECT_EQ(head.serialized(true, false), "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: keep-alive\r\n\r\n");

    // CR and LF are dropped from a value, so the embedded Set-Cookie stays inside the X-Ok line.
    // Names that differ only in case are both written.
    const HTTPResponse injected{418, {{"X-Ok", "a\r\nSet-Cookie: b\nc"}, {"x-ok", "2"}}, {}, false};
    EXPECT_EQ(injected.serialized(false, true),
              "HTTP/1.1 418 Status 418\r\nX-Ok: aSet-Cookie: bc\r\nx-ok: 2\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ((HTTPResponse{202, {}, {}, false}).serialized(true, true),
              "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
}

TEST(HTTPResponse, ReasonPhrasesAndContinue)
{
    const std::vector<std::pair<int, QString>> phrases = {
        {100, "Continue"}, {204, "No Content"}, {401, "Unauthorized"}, {405, "Method Not Allowed"},
        {413, "Content Too Large"}, {431, "Request Header Fields Too Large"}, {503, "Service Unavailable"},
        {505, "HTTP Version Not Supported"}, {299, "Status 299"},
    };
    for (const auto &[status, phrase] : phrases)
        EXPECT_EQ(HTTPResponse::reasonPhrase(status), phrase);
    EXPECT_EQ(HTTPResponse::continueLine(), "HTTP/1.1 100 Continue\r\n\r\n");
    EXPECT_EQ(HTTPResponse::continueLine().size(), 25);

    const HTTPResponse reply = HTTPResponse::json(JSONValue::object({{"b", 1}, {"a", "x/y"}}), 401, {{"WWW-Authenticate", "Bearer"}});
    // The keys come out sorted, "a" before "b" although "b" was given first, and the slash is not
    // escaped.
    EXPECT_EQ(reply.body, R"({"a":"x/y","b":1})");
    EXPECT_EQ(reply.headers, (QList<QPair<QString, QString>>{{"Content-Type", "application/json"}, {"WWW-Authenticate", "Bearer"}}));
}
