#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// One parsed HTTP/1.x request. `headers` is keyed by the lower-cased field
// name; repeated fields are joined with ", " in order of arrival. The target
// is kept exactly as received, not decoded.
struct HTTPRequest {
    QString method;
    QString target;
    QString version; // "HTTP/1.1" or "HTTP/1.0"
    QHash<QString, QString> headers;
    QByteArray body;
    // Both chunked framing and a Content-Length were sent: the framing is
    // ambiguous, so the connection is not reused.
    bool mustClose = false;

    // The target without scheme, authority, query and fragment; "*" stays "*".
    QString path() const;
    // Whether the client lets the connection stay open after the response.
    bool keepAlive() const;
    std::optional<QString> header(const QString &lowerCaseName) const;

    friend bool operator==(const HTTPRequest &, const HTTPRequest &) = default;
};

void PrintTo(const HTTPRequest &request, std::ostream *os);

} // namespace vesk
