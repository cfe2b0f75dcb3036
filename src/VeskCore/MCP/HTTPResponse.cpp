/*
 * Builds responses and turns them into the bytes to send. serialized() writes the status line, the
 * given headers, then its own Content-Length and Connection fields and the body, so a caller that
 * lists either field itself would send it twice. json() prepares a response for that path, and
 * continueLine() supplies the interim answer, which has no fields.
 */
#include "MCP/HTTPResponse.h"

#include <ostream>

namespace vesk {

QByteArray HTTPResponse::serialized(bool keepAlive, bool includeBody) const
{
    QByteArray out;
    // The 128 is only an estimate for the head; longer headers make the array grow.
    out.reserve(128 + (includeBody ? body.size() : 0));
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += reasonPhrase(status).toUtf8();
    out += "\r\n";
    for (const auto &[name, value] : headers) {
        // Line breaks are removed so that a value cannot end its line and start another field:
        // "a", CR LF, "b" is sent as "ab".
        QString clean = value;
        clean.remove(u'\r');
        clean.remove(u'\n');
        out += name.toUtf8();
        out += ": ";
        out += clean.toUtf8();
        out += "\r\n";
    }
    out += "Content-Length: ";
    // The size of the full body is stated even when the body is left out, as the answer to a HEAD
    // request needs.
    out += QByteArray::number(body.size());
    out += keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    if (includeBody)
        out += body;
    return out;
}

QString HTTPResponse::reasonPhrase(int status)
{
    switch (status) {
    case 100: return QStringLiteral("Continue");
    case 200: return QStringLiteral("OK");
    case 202: return QStringLiteral("Accepted");
    case 204: return QStringLiteral("No Content");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 413: return QStringLiteral("Content Too Large");
    case 421: return QStringLiteral("Misdirected Request");
    case 431: return QStringLiteral("Request Header Fields Too Large");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 503: return QStringLiteral("Service Unavailable");
    case 505: return QStringLiteral("HTTP Version Not Supported");
    // A status without an entry still gets a phrase: 418 gives "Status 418".
    default: return QStringLiteral("Status ") + QString::number(status);
    }
}

const QByteArray &HTTPResponse::continueLine()
{
    static const QByteArray line("HTTP/1.1 100 Continue\r\n\r\n");
    return line;
}

HTTPResponse HTTPResponse::json(const JSONValue &value, int status, const QList<QPair<QString, QString>> &extraHeaders)
{
    HTTPResponse response{status, {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                          value.serialized(), false};
    // Extra headers are appended, not merged, so a second Content-Type would not replace the
    // first.
    response.headers += extraHeaders;
    return response;
}

void PrintTo(const HTTPResponse &response, std::ostream *os)
{
    *os << response.serialized(!response.closeConnection, true).toStdString();
}

} // namespace vesk
