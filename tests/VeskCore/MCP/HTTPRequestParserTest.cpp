/*
 * Feeds byte streams to HTTPRequestParser and checks which requests come out, which error stops
 * it, and when an interim 100 Continue is owed. The feed() helper stands in for a connection: it
 * appends pieces to the parser's buffer, drops consumed bytes and calls next() until that gives no
 * further request. Running the same bytes with different piece sizes shows that the result doesn't
 * depend on where the input was split. Cases that need an exact buffer state fill buffer()
 * themselves and call next() directly. The last test needs no parser and checks keepAlive() and
 * path() on requests built by hand.
 */
#include "MCP/HTTPRequestParser.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

using namespace vesk;

namespace {

// 20 * 1024 * 1024 bytes. The 413 message expected below spells the number out, so the two must
// change together.
constexpr qint64 bodyLimit = 20971520;

// What feeding a byte stream yields: the requests in order, then either a
// refusal or nothing more.
struct Parsed {
    std::vector<HTTPRequest> requests;
    std::optional<HTTPParseError> error;
    // Stays true once the parser has owed an interim response at some pause in the input.
    bool continueSeen = false;
    // For each request, how many bytes had been fed when it came out.
    std::vector<qsizetype> completedAt;
};

// Here chunk is the size of the pieces handed over, not an HTTP chunk. Feeding stops at the first
// error, so bytes after it are never appended.
Parsed feed(const QByteArray &bytes, qsizetype chunk, qint64 limit = bodyLimit)
{
    HTTPRequestParser parser(limit);
    Parsed parsed;
    for (qsizetype offset = 0; offset < bytes.size() && !parsed.error; offset += chunk) {
        // The owner may drop consumed bytes between calls, as a connection does.
        if (parser.cursor() * 2 >= parser.buffer().size())
            parser.discardConsumed();
        parser.buffer().append(bytes.mid(offset, chunk));
        // One piece can complete several requests, so next() is asked again after each one. An
        // error or a wait for more bytes ends this loop, and an error ends the outer loop too.
        for (;;) {
            HTTPRequestParser::Outcome outcome = parser.next();
            if (auto *request = std::get_if<HTTPRequest>(&outcome)) {
                parsed.requests.push_back(*request);
                // The last piece may be short: ten bytes fed in pieces of eight end at 10, not 16.
                parsed.completedAt.push_back(std::min(offset + chunk, bytes.size()));
                continue;
            }
            // Only a parser left waiting is asked about the interim response.
            // takeContinuePending() stands left of the || so that it still runs, and clears the
            // pending state, when continueSeen is already true.
            if (auto *error = std::get_if<HTTPParseError>(&outcome))
                parsed.error = *error;
            else
                parsed.continueSeen = parser.takeContinuePending() || parsed.continueSeen;
            break;
        }
    }
    return parsed;
}

HTTPParseError refused(int status, const char *message)
{
    return HTTPParseError{status, QString::fromLatin1(message)};
}

} // namespace

TEST(HTTPRequestParser, ParsesTheSameRequestFromAnySplitOfItsBytes)
{
    // Packs three pipelined requests with awkward but accepted forms: blank lines before the first
    // request line, a repeated field, a chunk extension, a padded hexadecimal size (" A " is ten),
    // bare line feeds and a trailer.
    const QByteArray stream =
        "\r\n\nPOST /mcp?x=1 HTTP/1.1\r\nHost: h\r\nX-A: 1\r\nx-a:  2 \t\r\nTransfer-Encoding: chunked\r\n"
        "Expect: 100-Continue\r\n\r\n"
        "5;ext=1\r\nhello\r\n A \r\n0123456789\n0\r\nTrailer-Field: t\r\n\r\n"
        "GET / HTTP/1.0\nConnection: Keep-Alive\n\n"
        "PUT /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
    const Parsed whole = feed(stream, stream.size());
    ASSERT_FALSE(whole.error);
    ASSERT_EQ(whole.requests.size(), 3u);
    const HTTPRequest &first = whole.requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/mcp?x=1");
    EXPECT_EQ(first.path(), "/mcp");
    // Field names are matched in lower case, so X-A and x-a merge. Their values are trimmed and
    // joined in order of arrival.
    EXPECT_EQ(first.headers.value("x-a"), "1, 2");
    EXPECT_EQ(first.body, "hello0123456789");
    // Trailer fields are read past but don't join the headers.
    EXPECT_FALSE(first.headers.contains("trailer-field"));
    EXPECT_TRUE(first.keepAlive());
    EXPECT_EQ(whole.requests[1].version, "HTTP/1.0");
    // HTTP/1.0 closes by default; the Connection field of this request keeps it open.
    EXPECT_TRUE(whole.requests[1].keepAlive());
    EXPECT_EQ(whole.requests[2].body, "abc");
    EXPECT_FALSE(whole.continueSeen) << "everything was buffered, so no interim response is owed";

    for (qsizetype chunk : {1, 2, 3, 5, 8, 13}) {
        SCOPED_TRACE(chunk);
        const Parsed split = feed(stream, chunk);
        ASSERT_FALSE(split.error);
        EXPECT_EQ(split.requests, whole.requests);
        // The first request's encoded body is longer than the largest piece, so at some point its
        // head is complete while its body is not, and the interim response becomes due.
        EXPECT_TRUE(split.continueSeen);
    }
    // Nothing comes out before the request's last byte arrived.
    const Parsed bytewise = feed(stream, 1);
    EXPECT_EQ(bytewise.completedAt.back(), stream.size());
    // The offset of "PUT" equals the number of bytes before it, so the second request came out
    // exactly on its own last byte.
    EXPECT_EQ(bytewise.completedAt[1], stream.indexOf("PUT"));
}

TEST(HTTPRequestParser, BareLineFeedsGiveTheSameRequestAsCarriageReturns)
{
    const Parsed crlf = feed("GET / HTTP/1.1\r\n\r\n", 100);
    const Parsed lf = feed("GET / HTTP/1.1\n\n", 100);
    ASSERT_EQ(crlf.requests.size(), 1u);
    EXPECT_EQ(crlf.requests, lf.requests);
    EXPECT_TRUE(crlf.requests[0].body.isEmpty());
    // Two pipelined requests, and then nothing.
    HTTPRequestParser parser(bodyLimit);
    parser.buffer() = "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n";
    // Each call takes one request and moves past it. The third finds an empty rest and gives
    // monostate, which means more bytes are needed, not an error.
    EXPECT_EQ(std::get<HTTPRequest>(parser.next()).target, "/a");
    EXPECT_EQ(std::get<HTTPRequest>(parser.next()).target, "/b");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(parser.next()));
}

TEST(HTTPRequestParser, RefusesMalformedHeads)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        // No error means that the bytes must give exactly one request.
        std::optional<HTTPParseError> error;
    };
    // The two version cases share a message but not a status: HTTP/2.0 is well formed and gets
    // 505, while lower-case http/1.1 is malformed and gets 400. The identity coding is passed
    // over, so Content-Length still sets the body there.
    const std::vector<Case> cases = {
        {"two parts", "GET /\r\n\r\n", refused(400, "Malformed request line.")},
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", refused(400, "Malformed request line.")},
        {"non-token method", "G(T / HTTP/1.1\r\n\r\n", refused(400, "Malformed request line.")},
        {"HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", refused(505, "Unsupported HTTP version.")},
        {"lower-case version", "GET / http/1.1\r\n\r\n", refused(400, "Unsupported HTTP version.")},
        {"folded line", "GET / HTTP/1.1\r\nA: 1\r\n\tmore\r\n\r\n", refused(400, "Malformed header field.")},
        {"no colon", "GET / HTTP/1.1\r\nNoColon\r\n\r\n", refused(400, "Malformed header field.")},
        {"space before colon", "GET / HTTP/1.1\r\nName : v\r\n\r\n", refused(400, "Malformed header field name.")},
        {"empty name", "GET / HTTP/1.1\r\n: v\r\n\r\n", refused(400, "Malformed header field name.")},
        {"other coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
         refused(501, "Unsupported transfer coding.")},
        {"chunked twice", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n",
         refused(501, "Unsupported transfer coding.")},
        {"identity only", "POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\nContent-Length: 2\r\n\r\nok", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Byte by byte and all at once: a refusal must be the same whether or not the rest of the
        // head has arrived.
        for (qsizetype chunk : {qsizetype(1), c.bytes.size()}) {
            const Parsed parsed = feed(c.bytes, chunk);
            EXPECT_EQ(parsed.error, c.error);
            EXPECT_EQ(parsed.requests.size(), c.error ? 0u : 1u);
        }
    }
}

TEST(HTTPRequestParser, ReadsContentLength)
{
    struct Case {
        const char *value;
        std::optional<qsizetype> length; // none: refused
    };
    // Equal list members collapse into one length and empty members are skipped, but "5, 6"
    // conflicts. Digits are limited by count, not by value: 19 zeros are refused, while an
    // 18-digit 5 passes. Eighteen digits always fit in a signed 64-bit integer.
    const std::vector<Case> cases = {
        {"5", 5}, {"007", 7}, {"5, 5", 5}, {"5,,5", 5}, {"+5", {}}, {"-1", {}}, {"5a", {}}, {"", {}},
        {"5, 6", {}}, {"0000000000000000000", {}}, {"000000000000000005", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Ten body bytes are more than the largest accepted length, 7, so the body's size must
        // come from the field and not from the end of the input.
        const QByteArray request = QByteArray("POST / HTTP/1.1\r\nContent-Length: ") + c.value + "\r\n\r\n"
            + QByteArray(10, 'x');
        const Parsed parsed = feed(request, request.size());
        if (c.length) {
            ASSERT_EQ(parsed.requests.size(), 1u);
            EXPECT_EQ(parsed.requests[0].body.size(), *c.length);
        } else {
            EXPECT_EQ(parsed.error, refused(400, "Invalid Content-Length."));
        }
    }
    // Two fields of the same length are one length.
    const Parsed twice = feed("POST / HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nok", 3);
    ASSERT_EQ(twice.requests.size(), 1u);
    EXPECT_EQ(twice.requests[0].body, "ok");
}

TEST(HTTPRequestParser, EnforcesEveryLimitAtItsBoundary)
{
    const auto headOf = [](qsizetype size) {
        // The head is counted up to the line feed before the blank line.
        QByteArray head = "GET / HTTP/1.1\r\nX: ";
        // The text so far is 19 bytes and one more is kept for the carriage return: headOf(65536)
        // gets 65,516 letters.
        head += QByteArray(size - head.size() - 1, 'a');
        head += '\r';
        return head;
    };
    const QByteArray header431 = "Header section too large.";
    // Small pieces meet the limit while the head is still growing. 65536 stops just before the
    // line feed that ends the largest allowed head, and the last size delivers everything at once.
    for (qsizetype chunk : {qsizetype(7), qsizetype(65536), qsizetype(1 << 20)}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(feed(headOf(65536) + "\n\r\n", chunk).requests.size(), 1u);
        EXPECT_EQ(feed(headOf(65537) + "\n\r\n", chunk).error, refused(431, header431));
    }
    // Without a head end, more than the limit buffered is refused at once.
    HTTPRequestParser unended(bodyLimit);
    // 19 bytes of text plus the filler make exactly 65,536, which may still wait for its end. The
    // byte added next tips it over.
    unended.buffer() = "GET / HTTP/1.1\r\nX: " + QByteArray(65536 - 19, 'a');
    EXPECT_TRUE(std::holds_alternative<std::monostate>(unended.next()));
    unended.buffer() += 'a';
    EXPECT_EQ(std::get<HTTPParseError>(unended.next()), refused(431, header431));

    // Bodies: exactly the limit is read; one more is refused before any body byte.
    const qint64 small = 1000;
    // Gives the head alone, so a case can declare a length without sending a body.
    const auto fixed = [](qint64 length) {
        return "POST / HTTP/1.1\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
    };
    EXPECT_EQ(feed(fixed(small) + QByteArray(small, 'b'), 100, small).requests.at(0).body.size(), small);
    EXPECT_EQ(feed(fixed(small + 1), 100, small).error, refused(413, "Request body exceeds 1000 bytes."));
    EXPECT_EQ(feed(fixed(bodyLimit + 1), 100).error, refused(413, "Request body exceeds 20971520 bytes."));
    const QByteArray full = fixed(bodyLimit) + QByteArray(bodyLimit, 'c');
    EXPECT_EQ(feed(full, 1 << 20).requests.at(0).body.size(), bodyLimit);

    // Chunked bodies count the chunks so far against the limit.
    const QByteArray chunkedHead = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Hexadecimal 1f4 is 500, so the two chunks add up to exactly 1000.
    EXPECT_EQ(feed(chunkedHead + "1f4\r\n" + QByteArray(500, 'd') + "\r\n1f4\r\n" + QByteArray(500, 'd') + "\r\n0\r\n\r\n",
                   9, small)
                  .requests.at(0)
                  .body.size(),
              small);
    // 1f5 is 501, which would make 1001. The input stops after that size line, so the refusal must
    // come before the chunk's data.
    EXPECT_EQ(feed(chunkedHead + "1f4\r\n" + QByteArray(500, 'd') + "\r\n1f5\r\n", 9, small).error,
              refused(413, "Request body exceeds 1000 bytes."));

    // Chunk-size and trailer lines: 4,096 bytes accepted, 4,097 refused.
    const QByteArray longSize = "1;" + QByteArray(4094, 'e');
    for (qsizetype chunk : {qsizetype(5), qsizetype(1 << 16)}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(feed(chunkedHead + longSize + "\r\nz\r\n0\r\n\r\n", chunk).requests.size(), 1u);
        EXPECT_EQ(feed(chunkedHead + longSize + "e\r\nz\r\n0\r\n\r\n", chunk).error, refused(400, "Line too long."));
        // This trailer line has no colon and is still accepted, unlike a header line without one.
        EXPECT_EQ(feed(chunkedHead + "0\r\n" + QByteArray(4096, 't') + "\r\n\r\n", chunk).requests.size(), 1u);
        EXPECT_EQ(feed(chunkedHead + "0\r\n" + QByteArray(4097, 't') + "\r\n\r\n", chunk).error,
                  refused(400, "Line too long."));
    }
    // A line with no line feed yet may hold one byte of slack for its CR.
    HTTPRequestParser pending(bodyLimit);
    // 4,096 bytes and a carriage return may still become a valid line once a line feed follows.
    // Any other byte in its place rules that out, so the "x" brings the refusal.
    pending.buffer() = chunkedHead + longSize + "\r";
    EXPECT_TRUE(std::holds_alternative<std::monostate>(pending.next()));
    pending.buffer() += "x";
    EXPECT_EQ(std::get<HTTPParseError>(pending.next()), refused(400, "Line too long."));

    // Trailer section: 65,536 bytes with their line ends accepted, one more refused.
    const auto trailers = [](qsizetype total) {
        QByteArray section;
        // A full line is 3 + 997 + 2 = 1002 bytes, well under the line limit, so only the section
        // limit can be met. For 65,536, 65 such lines give 65,130 and the last line fills the
        // remaining 406.
        while (section.size() + 1002 <= total)
            section += "T: " + QByteArray(997, 'v') + "\r\n";
        section += "U: " + QByteArray(total - section.size() - 5, 'w') + "\r\n";
        return section;
    };
    // Checks the helper itself, since a wrong size would test some other boundary.
    ASSERT_EQ(trailers(65536).size(), 65536);
    // The blank line that closes the section is added on top and doesn't count towards the limit.
    EXPECT_EQ(feed(chunkedHead + "0\r\n" + trailers(65536) + "\r\n", 11).requests.size(), 1u);
    EXPECT_EQ(feed(chunkedHead + "0\r\n" + trailers(65537) + "\r\n", 11).error,
              refused(431, "Trailer section too large."));
}

TEST(HTTPRequestParser, ReadsChunkedBodies)
{
    // The capital C shows that the coding's name is matched without regard to case.
    const QByteArray head = "POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n";
    struct Case {
        const char *name;
        QByteArray chunks;
        std::optional<QByteArray> body; // none: refused with `error`
        std::optional<HTTPParseError> error;
    };
    // 8000000000000000 is 2^63, one more than a signed 64-bit integer holds, so it must be refused
    // and not wrap to a negative size. After the data, only a line end may follow: "abcX" fails
    // even though a line end comes right after the X.
    const std::vector<Case> cases = {
        {"extension and trailer", "5;name=value\r\nhello\r\n0\r\nX-T: 1\r\n\r\n", "hello", {}},
        {"spaces around size", " A \r\n0123456789\r\n0\r\n\r\n", "0123456789", {}},
        {"bare line feeds", "3\nabc\n0\n\n", "abc", {}},
        {"0x prefix", "0x5\r\nhello\r\n0\r\n\r\n", {}, refused(400, "Invalid chunk size.")},
        {"empty size", "\r\n", {}, refused(400, "Invalid chunk size.")},
        {"overflowing size", "8000000000000000\r\n", {}, refused(400, "Invalid chunk size.")},
        {"bad terminator", "3\r\nabcXY", {}, refused(400, "Missing chunk terminator.")},
        {"text before the line end", "3\r\nabcX\r\n", {}, refused(400, "Missing chunk terminator.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (qsizetype chunk : {qsizetype(1), qsizetype(1000)}) {
            const Parsed parsed = feed(head + c.chunks, chunk);
            if (c.body) {
                ASSERT_EQ(parsed.requests.size(), 1u);
                EXPECT_EQ(parsed.requests[0].body, *c.body);
                EXPECT_FALSE(parsed.requests[0].headers.contains("x-t"));
            } else {
                EXPECT_EQ(parsed.error, c.error);
            }
        }
    }
    // Chunked with a Content-Length is read as chunked, and the connection
    // must not be reused.
    const Parsed both = feed("POST / HTTP/1.1\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 4);
    // If Content-Length had won, the parser would still be waiting for 99 bytes and no request
    // would have come out.
    ASSERT_EQ(both.requests.size(), 1u);
    EXPECT_EQ(both.requests[0].body, "ok");
    EXPECT_TRUE(both.requests[0].mustClose);
    // There is no Connection field and HTTP/1.1 stays open by default, so this false comes from
    // mustClose.
    EXPECT_FALSE(both.requests[0].keepAlive());
}

TEST(HTTPRequestParser, OwesContinueOnlyForAnIncompleteBodyOnHTTP11)
{
    struct Case {
        const char *name;
        QByteArray head;
        bool owed;
    };
    // The heads are sent without body bytes. Where the head alone completes the request, as with
    // length 0 or no length, there is nothing left to wait for and so nothing is owed.
    const std::vector<Case> cases = {
        {"HTTP/1.1 with a body", "POST / HTTP/1.1\r\nExpect: 100-CONTINUE\r\nContent-Length: 10\r\n\r\n", true},
        {"chunked", "POST / HTTP/1.1\r\nExpect: 100-continue\r\nTransfer-Encoding: chunked\r\n\r\n", true},
        {"HTTP/1.0", "POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 10\r\n\r\n", false},
        {"empty body", "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 0\r\n\r\n", false},
        {"no body", "GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", false},
        {"other expectation", "POST / HTTP/1.1\r\nExpect: 200-ok\r\nContent-Length: 10\r\n\r\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HTTPRequestParser parser(bodyLimit);
        parser.buffer() = c.head;
        // Must run before the question below, because reading the head is what settles whether a
        // response is owed. Its outcome doesn't matter here.
        parser.next();
        EXPECT_EQ(parser.takeContinuePending(), c.owed);
        // Asking clears the answer, so a caller that sends a response on each true sends it once
        // per request.
        EXPECT_FALSE(parser.takeContinuePending());
    }
}

TEST(HTTPRequest, KeepAliveAndPath)
{
    struct Case {
        const char *version;
        const char *connection; // nullptr: no field
        bool keepAlive;
    };
    // HTTP/1.1 stays open unless the list holds "close"; HTTP/1.0 closes unless it holds
    // "keep-alive". Members are matched without regard to case, and the empty ones in
    // ",keep-alive," are skipped.
    const std::vector<Case> keepAlive = {
        {"HTTP/1.1", nullptr, true},         {"HTTP/1.1", "Close", false},
        {"HTTP/1.1", "keep-alive, upgrade", true}, {"HTTP/1.1", "upgrade, close", false},
        {"HTTP/1.0", nullptr, false},        {"HTTP/1.0", "KEEP-ALIVE", true},
        {"HTTP/1.0", ",keep-alive,", true},
    };
    for (const Case &c : keepAlive) {
        SCOPED_TRACE(std::string(c.version) + " " + (c.connection ? c.connection : "-"));
        // Headers and body start empty and mustClose is false, so that only the version and the
        // Connection field decide.
        HTTPRequest request{"GET", "/", c.version, {}, {}, false};
        if (c.connection)
            request.headers.insert("connection", c.connection);
        EXPECT_EQ(request.keepAlive(), c.keepAlive);
    }
    // An absolute target loses its scheme and authority, and becomes "/" if no path follows, even
    // when a query comes straight after the host. The path ends at the first "?" or "#", and a
    // trailing slash is kept.
    const std::vector<std::pair<QString, QString>> paths = {
        {"/mcp?x=1", "/mcp"},
        {"/mcp/?a=b#c", "/mcp/"},
        {"http://127.0.0.1:80/mcp/", "/mcp/"},
        {"http://127.0.0.1:80", "/"},
        {"http://h?q=1", "/"},
        {"*", "*"},
        {"/mcp#frag", "/mcp"},
        // A URL inside the query of an origin-form target is not the path.
        {"/other?next=http://h/mcp", "/other"},
    };
    for (const auto &[target, path] : paths) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ((HTTPRequest{"GET", target, "HTTP/1.1", {}, {}, false}.path()), path);
    }
}
