/*
 * Turns one reply of R's help server into the body and content type for the web view. build()
 * takes the first case that fits: no reply, a redirect, a file, a payload, or else an empty body
 * typed as HTML. HTML then gets the look through inject() and, for payloads, the policy through
 * withPolicy(). The path checks compare whole pieces of a decoded path.
 */
#include "Panes/HelpResponse.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>

#include <cmath>

namespace vesk::HelpResponse {

namespace {

QStringList pieces(const QString &path)
{
    // Empty pieces are dropped, so "//library/stats//Example" still has "Example" as its third
    // piece.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

std::optional<QString> utf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error instead of input held
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The target of a 302 reply, resolved against the request; none without a
// usable "Location:" line.
std::optional<QUrl> redirectTarget(const QUrl &url, const JSONValue &reply)
{
    const std::optional<double> status = reply["status"].number();
    const std::optional<QString> header = reply["header"].string();
    if (!status || std::lround(*status) != 302 || !header)
        return std::nullopt;
    for (const QString &line : header->split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("Location:")))
            continue;
        // 9 is the length of "Location:"; trimming also removes the "\r" that splitting at "\n"
        // leaves behind.
        const QString value = line.mid(9).trimmed();
        // A relative target works too: "../html/sd.html" asked from "/library/stats/help/sd"
        // becomes "/library/stats/html/sd.html". An empty value would resolve to the request
        // itself and redirect to the same page again, hence the check below.
        const QUrl target = url.resolved(QUrl(value));
        if (value.isEmpty() || !target.isValid())
            return std::nullopt;
        return target;
    }
    return std::nullopt;
}

} // namespace

QString requestPath(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    return path.isEmpty() ? QStringLiteral("/doc/html/index.html") : path;
}

bool climbs(const QString &path)
{
    // Just a whole ".." piece counts, so "a..b" passes. An encoded ".." is not recognised, so the
    // path has to be decoded, as requestPath() returns it.
    return pieces(path).contains(QStringLiteral(".."));
}

bool runsCode(const QString &path)
{
    const QStringList parts = pieces(path);
    // The second piece is the package and may be anything: "/library/stats/Example/sd" runs code,
    // "/library/stats/html/Example" does not.
    return parts.size() >= 3 && parts[0] == QLatin1String("library") &&
           (parts[2] == QLatin1String("Example") || parts[2] == QLatin1String("Demo"));
}

QString mimeType(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("css"))
        return QStringLiteral("text/css");
    if (extension == QLatin1String("js"))
        return QStringLiteral("text/javascript");
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("svg"))
        return QStringLiteral("image/svg+xml");
    if (extension == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return QStringLiteral("text/html");
    return QStringLiteral("text/plain");
}

QString policy()
{
    // Without 'unsafe-hashes' a hash admits script elements but not handler attributes such as
    // onload.
    return QStringLiteral("script-src 'self' 'unsafe-hashes' '") + QLatin1String(inlineHandlerHash) +
           QStringLiteral("'; object-src 'none'; base-uri 'self'; form-action 'self'");
}

// The dark class arrives in a second html tag: an HTML parser adds the attributes of such a tag to
// the existing root where the root lacks them. The accent precedes the css text, so its
// "!important" is what keeps it above an ordinary --accent set there.
QString injection(const Look &look)
{
    QString text;
    // The root's class turns on help.css's dark rules: the engine's
    // prefers-color-scheme does not follow the application.
    if (look.dark)
        text += QStringLiteral("<html class=\"vesk-dark\">");
    text += QStringLiteral("<style>:root { --accent: ") + look.accent + QStringLiteral(" !important; }</style>\n");
    text += QStringLiteral("<meta name=\"color-scheme\" content=\"") +
            (look.dark ? QStringLiteral("dark") : QStringLiteral("light")) + QStringLiteral("\">\n");
    text += QStringLiteral("<style>") + look.css + QStringLiteral("</style>");
    return text;
}

QString inject(const QString &html, const Look &look)
{
    // At the end of the head the look follows the page's own head styles and wins over rules of
    // equal weight.
    const qsizetype at = html.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return injection(look) + html;
    QString result = html;
    result.insert(at, injection(look));
    return result;
}

QString withPolicy(const QString &html)
{
    const QString meta =
        QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") + policy() + QStringLiteral("\">");
    // After "head" comes either white space or ">", so "<header>" does not match.
    static const QRegularExpression head(QStringLiteral("<head(\\s[^>]*)?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = head.match(html);
    if (!match.hasMatch())
        return meta + html;
    QString result = html;
    result.insert(match.capturedEnd(), meta);
    return result;
}

JSONValue refusal()
{
    // Without a contentType, build() serves this payload as "text/html" and with the policy.
    return JSONValue::object({{QStringLiteral("payload"), QString::fromLatin1(notAvailablePage)}});
}

Response build(const QUrl &url, const std::optional<JSONValue> &reply, const std::optional<QByteArray> &fileBytes,
               const Look &look)
{
    Response response;
    QString type = QStringLiteral("text/html");
    if (!reply) {
        response.body = QByteArrayLiteral("<!doctype html><meta charset=utf-8><body style='font:13px system-ui;"
                                          "color:gray;padding:24px'>Help is available once R is idle.</body>");
    } else if (const std::optional<QUrl> target = redirectTarget(url, *reply)) {
        const QString absolute = target->toString(QUrl::FullyEncoded);
        if (target->scheme() == QLatin1String("rhelp")) {
            QString quoted = absolute;
            // Backslashes are doubled before quotes are escaped; the other way round, the
            // backslash added for a quote would be doubled too and the quote would end the string.
            quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
            // The policy flag stays false here, as the policy would block this inline script and
            // the redirect with it.
            response.body = (QStringLiteral("<!doctype html><meta charset=utf-8><script>location.replace(\"") + quoted +
                             QStringLiteral("\")</script>"))
                                .toUtf8();
        } else {
            // A page that replaced itself with a web address would be
            // stopped as a navigation nobody clicked: the user follows it.
            const QString shown = htmlEscaped(absolute);
            response.body = (QStringLiteral("<!doctype html><meta charset=utf-8><p>This page is on the web: <a href=\"") +
                             shown + QStringLiteral("\">") + shown + QStringLiteral("</a></p>"))
                                .toUtf8();
        }
    } else if ((*reply)["file"].string() && fileBytes) {
        response.body = *fileBytes;
        const std::optional<QString> given = (*reply)["contentType"].string();
        type = given ? *given : mimeType(*(*reply)["file"].string());
    } else if (const std::optional<QString> payload = (*reply)["payload"].string()) {
        response.body = payload->toUtf8();
        type = (*reply)["contentType"].string().value_or(QStringLiteral("text/html"));
        response.policy = true;
    }
    if (type.startsWith(QLatin1String("text/html"))) {
        // HTML that is not UTF-8 keeps its bytes: decoding and encoding it again would lose
        // characters.
        if (const std::optional<QString> text = utf8(response.body)) {
            // The look goes in before the policy. On a page without a head both are put in front,
            // and the later one ends up first, where the policy must be.
            QString page = inject(*text, look);
            if (response.policy)
                page = withPolicy(page);
            response.body = page.toUtf8();
        }
    }
    // "text/css" becomes "text/css; charset=utf-8", while "image/png" or a type that names a
    // charset stays as it is.
    if (!type.contains(QLatin1String("charset")) && type.startsWith(QLatin1String("text")))
        type += QStringLiteral("; charset=utf-8");
    response.contentType = type.toUtf8();
    return response;
}

} // namespace vesk::HelpResponse
