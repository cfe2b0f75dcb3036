/*
 * Decides whether an HTTP request may go on by running it through an ordered table of rules, and
 * turns the first failure into a JSON-RPC error response. Each rule pairs a predicate with a
 * status, a reason built from the request, and extra headers. check() only reports the refusal;
 * response() then makes the HTTP answer from it. The helpers for origin, host, token and media
 * types keep no state between calls, and the table is built once and then only read.
 */
#include "MCP/MCPRequestGate.h"

#include "Logging.h"
#include "MCP/HTTPRequestParser.h"
#include "MCP/MCPReply.h"

#include <QStringList>
#include <QUrl>

#include <ostream>

namespace vesk {

namespace {

bool isPost(const HTTPRequest &request)
{
    return request.method == QLatin1String("POST");
}

// The media types of a header's list, lower-cased, without parameters;
// those with a quality of 0 are left out.
QStringList mediaTypes(const QString &header)
{
    QStringList types;
    for (const QString &item : header.split(u',')) {
        const QStringList parts = item.split(u';');
        bool refused = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString parameter = parts.at(i).trimmed().toLower();
            if (parameter.startsWith(QLatin1String("q="))) {
                bool ok = false;
                const double quality = parameter.mid(2).toDouble(&ok);
                // "q=0" and "q=0.0" drop the type, while a value that does not parse keeps it.
                // When q is repeated, the last one decides.
                refused = ok && quality <= 0;
            }
        }
        const QString type = parts.first().trimmed().toLower();
        if (!type.isEmpty() && !refused)
            types << type;
    }
    return types;
}

} // namespace

const QList<MCPRequestGate::Rule> &MCPRequestGate::rules()
{
    using R = const HTTPRequest &;
    using S = const Served &;
    // The order decides which status a client sees: a wrong path with a wrong token gives 404, not
    // 401, and the header rules for a POST are reached only with a valid token.
    static const QList<Rule> table{
        {"origin", 403, false,
         [](R request, S) {
             const auto origin = request.header(QStringLiteral("origin"));
             // Clients other than browsers usually send no Origin, so a missing one passes; a page
             // from another site carries its own and fails.
             return !origin || isLoopbackOrigin(*origin);
         },
         [](R request) {
             return QStringLiteral("Forbidden: origin %1 is not allowed.")
                 .arg(request.header(QStringLiteral("origin")).value_or(QString()));
         },
         {}},
        {"host", 421, true,
         [](R request, S served) {
             const auto host = request.header(QStringLiteral("host"));
             return host && served.port && isLoopbackHost(*host, *served.port);
         },
         [](R request) {
             return QStringLiteral("Misdirected request: host %1 is not served here.")
                 .arg(request.header(QStringLiteral("host")).value_or(QStringLiteral("(none)")));
         },
         {}},
        {"path", 404, false,
         [](R request, S) {
             const QString path = request.path();
             return path == QLatin1String("/mcp") || path == QLatin1String("/mcp/");
         },
         [](R) { return QStringLiteral("Not found."); }, {}},
        {"token", 401, false,
         [](R request, S served) { return isAuthorized(request.header(QStringLiteral("authorization")), served.token); },
         [](R) { return QStringLiteral("Unauthorized."); },
         {{QStringLiteral("WWW-Authenticate"), QStringLiteral("Bearer realm=\"vesk\"")}}},
        {"method", 405, false,
         [](R request, S) { return isPost(request) || request.method == QLatin1String("DELETE"); },
         [](R) { return QStringLiteral("Method not allowed."); },
         {{QStringLiteral("Allow"), QStringLiteral("POST, DELETE")}}},
        // A DELETE has no body and no reply to accept.
        {"accept", 406, false,
         [](R request, S) { return !isPost(request) || acceptsReply(request.header(QStringLiteral("accept"))); },
         [](R) {
             return QStringLiteral("Not acceptable: the client must accept application/json or text/event-stream.");
         },
         {}},
        {"content type", 415, false,
         [](R request, S) { return !isPost(request) || isJSONBody(request.header(QStringLiteral("content-type"))); },
         [](R) { return QStringLiteral("Unsupported media type: the body must be application/json."); }, {}},
    };
    return table;
}

std::optional<MCPRequestGate::Refusal> MCPRequestGate::check(const HTTPRequest &request, const Served &served,
                                                             bool atHead)
{
    for (const Rule &rule : rules()) {
        // With `atHead` false the host rule is skipped and the others run as usual.
        if ((atHead || !rule.headOnly) && !rule.admits(request, served))
            return Refusal{rule.status, -32000, rule.reason(request), rule.headers};
    }
    return std::nullopt;
}

HTTPResponse MCPRequestGate::Refusal::response() const
{
    qCDebug(logMCP) << "refused with" << status << reason;
    // The refusal is decided without reading an id from the body, so the reply carries a null one.
    return HTTPResponse::json(MCPReply::failure(JSONValue(), code, reason), status, headers);
}

bool MCPRequestGate::isLoopbackOrigin(const QString &origin)
{
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // The opaque origin "null" parses as a relative path without a scheme, so it is turned away
    // here.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // An origin is only scheme, host and port, so user info, or a path other than "/", rules the
    // value out. The port is not compared.
    if (!url.userName().isEmpty() || !url.password().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1")
        || host == QLatin1String("[::1]");
}

bool MCPRequestGate::isLoopbackHost(const QString &host, quint16 port)
{
    // The last colon is the one before the port: "[::1]:8080" splits into "[::1]" and "8080". The
    // port is compared as text, so a host without one is refused, as is "localhost:08080".
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon < 0 || QStringView(host).mid(colon + 1) != QString::number(port))
        return false;
    const QString name = host.left(colon).toLower();
    return name == QLatin1String("127.0.0.1") || name == QLatin1String("localhost") || name == QLatin1String("[::1]");
}

bool MCPRequestGate::isAuthorized(const std::optional<QString> &header, const QString &token)
{
    // An empty token refuses everyone, rather than matching an empty credential.
    if (token.isEmpty() || !header)
        return false;
    const QStringView value = HTTPRequestParser::trimmedHorizontal(*header);
    const qsizetype space = value.indexOf(u' ');
    if (space < 0)
        return false;
    if (value.left(space).toString().toLower() != QLatin1String("bearer"))
        return false;
    // The slice starts at the space and is trimmed again, so extra blanks after the scheme do not
    // become part of the credential.
    const QByteArray credential = HTTPRequestParser::trimmedHorizontal(value.mid(space)).toUtf8();
    const QByteArray expected = token.toUtf8();
    if (credential.size() != expected.size())
        return false;
    // The loop gathers the differing bits of every byte instead of stopping at the first mismatch,
    // so its duration does not show how much of a guess was right.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(credential[i] ^ expected[i]);
    return difference == 0;
}

bool MCPRequestGate::acceptsReply(const std::optional<QString> &accept)
{
    // In HTTP a missing Accept means any type will do. A header that is present but empty names no
    // type and is refused.
    if (!accept)
        return true;
    static const QStringList served{QStringLiteral("application/json"), QStringLiteral("text/event-stream"),
                                    QStringLiteral("application/*"), QStringLiteral("text/*"), QStringLiteral("*/*")};
    for (const QString &type : mediaTypes(*accept)) {
        if (served.contains(type))
            return true;
    }
    return false;
}

bool MCPRequestGate::isJSONBody(const std::optional<QString> &contentType)
{
    if (!contentType)
        return true;
    const QStringList types = mediaTypes(*contentType);
    // Parameters are already stripped, so "application/json; charset=utf-8" passes; a list of two
    // types or an empty header does not.
    return types.size() == 1 && types.first() == QLatin1String("application/json");
}

void PrintTo(const MCPRequestGate::Refusal &refusal, std::ostream *os)
{
    *os << refusal.status << " (" << refusal.code << ") " << refusal.reason.toStdString();
    for (const auto &[name, value] : refusal.headers)
        *os << ", " << name.toStdString() << ": " << value.toStdString();
}

} // namespace vesk
