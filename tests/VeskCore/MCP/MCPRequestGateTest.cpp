// The checks a request meets before the MCP server reads it, on their own:
// the table of refusals in its order, at the head and for the whole request.
#include "MCP/MCPRequestGate.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vesk;

namespace {

const QString gateToken = QStringLiteral("secret-token");
const MCPRequestGate::Served listening{gateToken, quint16(4321)};

// A request every row admits: what the CLI sends.
HTTPRequest requestTheCLISends()
{
    // Header names are keyed in lower case, and the tests change headers under the same spelling,
    // so an insert replaces the good value instead of adding a second one.
    HTTPRequest request{QStringLiteral("POST"), QStringLiteral("/mcp"), QStringLiteral("HTTP/1.1"), {}, {}, false};
    request.headers = {{"host", "127.0.0.1:4321"},
                       {"authorization", "Bearer " + gateToken},
                       {"accept", "application/json, text/event-stream"},
                       {"content-type", "application/json"}};
    return request;
}

} // namespace

TEST(MCPRequestGate, RefusesByTheFirstRowThatFails)
{
    using Change = std::function<void(HTTPRequest &)>;
    // Captured by value: the changes run long after the strings passed in here are gone.
    const auto header = [](const QString &name, const QString &value) {
        return [=](HTTPRequest &r) { r.headers.insert(name, value); };
    };
    const auto without = [](const QString &name) { return [=](HTTPRequest &r) { r.headers.remove(name); }; };
    const auto method = [](const QString &name) { return [=](HTTPRequest &r) { r.method = name; }; };
    struct Case {
        const char *name;
        QList<Change> changes;
        int atHead;  // 0: admitted
        // The status expected when check's last argument is false. It differs from atHead in the
        // two Host rows, which give 421 at the head and 0 for the whole request.
        int whole;
    };
    // A case that breaks several rows pins their order. The web page's origin also drops Host and
    // changes the path, so 403 rather than 421 or 404 shows that the origin is looked at first; no
    // token with GET gives 401 rather than 405.
    const QList<Case> cases{
        {"what the CLI sends", {}, 0, 0},
        {"a loopback origin with any port", {header("origin", "http://localhost:5173")}, 0, 0},
        {"a web page's origin, before all else", {header("origin", "http://evil.example"), without("host"),
                                                  [](HTTPRequest &r) { r.target = "/x"; }}, 403, 403},
        {"no Host", {without("host")}, 421, 0},
        {"a Host of another port", {header("host", "127.0.0.1:80")}, 421, 0},
        {"another path, before the token", {[](HTTPRequest &r) { r.target = "/x"; }, without("authorization")},
         404, 404},
        {"the path with a slash and a query", {[](HTTPRequest &r) { r.target = "/mcp/?x=1"; }}, 0, 0},
        {"no token, before the method", {without("authorization"), method("GET")}, 401, 401},
        {"another token of the same length", {header("authorization", "Bearer secret-tokeN")}, 401, 401},
        {"GET", {method("GET")}, 405, 405},
        {"a lower-case post", {method("post")}, 405, 405},
        {"a web page accepted, before the body's type",
         {header("accept", "text/html"), header("content-type", "text/plain")}, 406, 406},
        {"a body of plain text", {header("content-type", "text/plain")}, 415, 415},
        {"a DELETE has no body and no reply to accept",
         {method("DELETE"), header("accept", "text/html"), header("content-type", "text/plain")}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh request for each case, so that no change carries over to the next.
        HTTPRequest request = requestTheCLISends();
        for (const Change &change : c.changes)
            change(request);
        const auto head = MCPRequestGate::check(request, listening, true);
        const auto whole = MCPRequestGate::check(request, listening, false);
        EXPECT_EQ(head ? head->status : 0, c.atHead);
        EXPECT_EQ(whole ? whole->status : 0, c.whole);
        // The reason ends up as the message of the reply, so it must not carry the expected token.
        if (head) {
            EXPECT_FALSE(head->reason.contains(gateToken)) << head->reason.toStdString();
        }
    }
    // A server that does not listen serves no Host.
    EXPECT_EQ(MCPRequestGate::check(requestTheCLISends(), {gateToken, std::nullopt}, true)->status, 421);
    // An empty token admits no request.
    EXPECT_EQ(MCPRequestGate::check(requestTheCLISends(), {QString(), quint16(4321)}, true)->status, 401);
}

TEST(MCPRequestGate, ARefusalNamesWhatWasSentAndAnswersInJSONRPC)
{
    HTTPRequest request = requestTheCLISends();
    request.headers.insert("origin", "http://evil.example");
    // The refusal is compared as a whole: status, JSON-RPC code, reason and extra headers, of
    // which a 403 has none.
    EXPECT_EQ(MCPRequestGate::check(request, listening, true),
              (MCPRequestGate::Refusal{403, -32000, "Forbidden: origin http://evil.example is not allowed.", {}}));
    // Starts again from a good request: the bad origin, left in place, would be refused first and
    // hide the Host.
    request = requestTheCLISends();
    request.headers.remove("host");
    EXPECT_EQ(MCPRequestGate::check(request, listening, true)->reason,
              "Misdirected request: host (none) is not served here.");
    request = requestTheCLISends();
    request.headers.insert("authorization", "Bearer nope");
    // Taken by value out of the temporary optional, so it stays valid on the next lines.
    const MCPRequestGate::Refusal unauthorized = *MCPRequestGate::check(request, listening, true);
    const HTTPResponse response = unauthorized.response();
    EXPECT_EQ(response.status, 401);
    // The lists compare in order: the content type comes first, the refusal's own header after it.
    EXPECT_EQ(response.headers, (QList<QPair<QString, QString>>{{"Content-Type", "application/json"},
                                                               {"WWW-Authenticate", "Bearer realm=\"vesk\""}}));
    EXPECT_EQ(response.body, R"({"error":{"code":-32000,"message":"Unauthorized."},"id":null,"jsonrpc":"2.0"})");
}

TEST(MCPRequestGate, OriginsHostsAndTokens)
{
    // An origin passes with a loopback host under http or https, with or without a port, and with
    // at most a lone slash after it. A path, a user name or a second origin in the same value
    // makes it fail even when the host is localhost.
    const std::vector<std::pair<QString, bool>> origins = {
        {"http://localhost:5173", true}, {"https://[::1]", true}, {"http://127.0.0.1/", true},
        {"HTTP://LOCALHOST", true},      {"http://localhost/app", false}, {"http://user@localhost", false},
        {"http://u:p@127.0.0.1", false}, {"file:///tmp", false},       {"http://evil.example", false},
        {"not a url", false},            {"http://localhost, http://evil", false}, {"null", false},
    };
    for (const auto &[origin, allowed] : origins) {
        SCOPED_TRACE(origin.toStdString());
        EXPECT_EQ(MCPRequestGate::isLoopbackOrigin(origin), allowed);
    }
    const std::vector<std::pair<QString, bool>> hosts = {
        {"127.0.0.1:4321", true},       {"localhost:4321", true},     {"LOCALHOST:4321", true},
        {"[::1]:4321", true},           {"127.0.0.1", false},         {"127.0.0.1:80", false},
        {"127.0.0.1:04321", false},     {"evil.example:4321", false}, {"localhost.evil.example:4321", false},
        {"127.0.0.2:4321", false},      {"", false},                  {":4321", false},
    };
    for (const auto &[host, allowed] : hosts) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_EQ(MCPRequestGate::isLoopbackHost(host, 4321), allowed);
    }
    // The scheme matches in either letter case and extra blanks are ignored, but a blank must part
    // scheme and token. The token must match in full: against abc, the longer abcd, the shorter ab
    // and abd of equal length fail. An absent header is a refusal too.
    const std::vector<std::pair<std::optional<QString>, bool>> headers = {
        {QString("Bearer abc"), true},    {QString("BEARER   abc \t"), true}, {QString(" bearer abc"), true},
        {QString("Bearerabc"), false},    {QString("Basic abc"), false},      {QString("Bearer abcd"), false},
        {QString("Bearer ab"), false},    {QString("Bearer abd"), false},     {std::nullopt, false},
    };
    for (const auto &[header, allowed] : headers) {
        SCOPED_TRACE(header.value_or("none").toStdString());
        EXPECT_EQ(MCPRequestGate::isAuthorized(header, "abc"), allowed);
    }
    EXPECT_FALSE(MCPRequestGate::isAuthorized(QString("Bearer "), ""));
}
