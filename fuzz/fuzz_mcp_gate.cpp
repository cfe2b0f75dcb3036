// Feeds arbitrary request heads to the MCP server's gate, at the head and
// for the whole request. Checks:
// - a refusal is one of the table's rows, answered as a JSON-RPC error
//   (id null, code -32000) whose reason never carries the token unless the
//   client sent it as its origin or host;
// - the whole request is refused by the row the head was, or admitted
//   where only the head's Host check refused it;
// - no request passes without the token, from a foreign origin, on another
//   path or with another method.
#include "MCP/MCPRequestGate.h"

#include <QSet>

#include <cstdio>
#include <cstdlib>

using namespace vesk;

namespace {

const QString token = QStringLiteral("gate-token-0123456789");

[[noreturn]] void broken(const char *property)
{
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

#define GATE_CHECK(condition, property) \
    do {                                \
        if (!(condition))               \
            broken(property);           \
    } while (false)

// The credential a header carries, read here on its own: after the scheme
// word and blanks, up to trailing blanks.
bool carriesToken(const std::optional<QString> &header)
{
    if (!header)
        return false;
    const QString value = header->trimmed();
    const qsizetype space = value.indexOf(u' ');
    return space > 0 && value.left(space).compare(QLatin1String("bearer"), Qt::CaseInsensitive) == 0
        && value.mid(space).trimmed() == token;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // The first byte says which headers are sent and whether the token is
    // the right one; the next two the port the server listens on (0: it
    // does not). The rest is the method, the target and the header values,
    // one a line.
    const uint8_t present = data[0];
    const quint16 port = quint16(data[1] << 8 | data[2]);
    const QStringList fields =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3)).split(u'\n');
    const auto field = [&](int i) { return i < fields.size() ? fields.at(i) : QString(); };

    HTTPRequest request;
    request.method = field(0);
    request.target = field(1);
    request.version = QStringLiteral("HTTP/1.1");
    static const char *const names[] = {"origin", "host", "authorization", "accept", "content-type"};
    for (int i = 0; i < 5; ++i) {
        if (present & (1 << i))
            request.headers.insert(QString::fromLatin1(names[i]), field(2 + i));
    }
    if (present & 0x20)
        request.headers.insert(QStringLiteral("authorization"), QStringLiteral("Bearer ") + token);

    const MCPRequestGate::Served served{token, port ? std::optional<quint16>(port) : std::nullopt};
    const std::optional<MCPRequestGate::Refusal> head = MCPRequestGate::check(request, served, true);
    const std::optional<MCPRequestGate::Refusal> whole = MCPRequestGate::check(request, served, false);

    static const QSet<int> statuses = [] {
        QSet<int> all;
        for (const MCPRequestGate::Rule &rule : MCPRequestGate::rules())
            all.insert(rule.status);
        return all;
    }();
    const QString sent = request.header(QStringLiteral("origin")).value_or(QString())
        + request.header(QStringLiteral("host")).value_or(QString());
    for (const std::optional<MCPRequestGate::Refusal> &refusal : {head, whole}) {
        if (!refusal)
            continue;
        GATE_CHECK(statuses.contains(refusal->status) && refusal->code == -32000, "a refusal is no row of the table");
        GATE_CHECK(!refusal->reason.contains(token) || sent.contains(token), "a refusal names the token");
        const HTTPResponse response = refusal->response();
        const Result<JSONValue> body = JSONValue::parse(response.body);
        GATE_CHECK(response.status == refusal->status && body && (*body)[u"id"].isNull()
                       && (*body)[u"error"][u"code"].number() == -32000,
                   "a refusal is not answered as a JSON-RPC error");
    }
    if (head && head->status != 421)
        GATE_CHECK(whole && *whole == *head, "the whole request is judged otherwise than its head");
    if (!head)
        GATE_CHECK(!whole, "a head admitted is refused as a whole");

    if (!whole) {
        const QString path = request.path();
        const auto origin = request.header(QStringLiteral("origin"));
        GATE_CHECK(carriesToken(request.header(QStringLiteral("authorization"))), "a request passed without the token");
        GATE_CHECK(path == u"/mcp" || path == u"/mcp/", "a request passed on another path");
        GATE_CHECK(request.method == u"POST" || request.method == u"DELETE", "a request passed with another method");
        GATE_CHECK(!origin || MCPRequestGate::isLoopbackOrigin(*origin), "a request passed from a foreign origin");
    }
    if (!head)
        GATE_CHECK(port != 0 && request.header(QStringLiteral("host")), "a head passed without a Host served here");
    return 0;
}
