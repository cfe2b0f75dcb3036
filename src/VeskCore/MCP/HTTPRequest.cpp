/*
 * Answers questions about a parsed request from its stored text, without changing it: the path
 * inside the target, whether the connection may be reused, and the value of one field. Each call
 * works its answer out anew, and the field lookups rely on names having been stored in lower case.
 */
#include "MCP/HTTPRequest.h"

#include <ostream>

namespace vesk {

QString HTTPRequest::path() const
{
    QString rest = target;
    // Only a target that is not origin-form ("/…") is absolute-form: a query
    // of an origin-form target may hold a URL of its own.
    if (!rest.startsWith(u'/')) {
        const qsizetype scheme = rest.indexOf(QStringLiteral("://"));
        if (scheme >= 0) {
            rest = rest.mid(scheme + 3);
            const qsizetype slash = rest.indexOf(u'/');
            rest = slash >= 0 ? rest.mid(slash) : QStringLiteral("/");
        }
    }
    // The earlier of the two stops wins, so "/a#b?c" gives "/a"; with neither, the whole text is
    // kept.
    qsizetype cut = rest.size();
    for (QChar stop : {u'?', u'#'}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < cut)
            cut = at;
    }
    return rest.left(cut);
}

bool HTTPRequest::keepAlive() const
{
    if (mustClose)
        return false;
    const QStringList pieces = headers.value(QStringLiteral("connection")).toLower().split(u',', Qt::SkipEmptyParts);
    bool hasKeepAlive = false;
    bool hasClose = false;
    for (const QString &piece : pieces) {
        const QString token = piece.trimmed();
        hasKeepAlive = hasKeepAlive || token == QLatin1String("keep-alive");
        hasClose = hasClose || token == QLatin1String("close");
    }
    // The default depends on the version: with neither token HTTP/1.0 closes and HTTP/1.1 stays
    // open.
    if (version == QLatin1String("HTTP/1.0"))
        return hasKeepAlive;
    return !hasClose;
}

std::optional<QString> HTTPRequest::header(const QString &lowerCaseName) const
{
    const auto it = headers.constFind(lowerCaseName);
    if (it == headers.constEnd())
        return std::nullopt;
    return it.value();
}

void PrintTo(const HTTPRequest &request, std::ostream *os)
{
    *os << request.method.toStdString() << ' ' << request.target.toStdString() << ' '
        << request.version.toStdString() << " (" << request.headers.size() << " headers, " << request.body.size()
        << " body bytes" << (request.mustClose ? ", must close" : "") << ")";
}

} // namespace vesk
