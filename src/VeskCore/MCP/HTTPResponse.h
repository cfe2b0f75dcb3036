#pragma once

#include "JSONValue.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <iosfwd>

namespace vesk {

// One HTTP response as the server writes it. `headers` keeps its order and
// the names' case, and never holds Content-Length or Connection: the
// serializer writes both itself.
struct HTTPResponse {
    int status = 200;
    QList<QPair<QString, QString>> headers;
    QByteArray body;
    bool closeConnection = false;

    // The wire bytes, always as HTTP/1.1; Content-Length is the body's length
    // also when the body is left out (the answer to HEAD).
    QByteArray serialized(bool keepAlive, bool includeBody) const;

    static QString reasonPhrase(int status);
    // "HTTP/1.1 100 Continue" and the empty line.
    static const QByteArray &continueLine();
    // Content-Type application/json, then `extraHeaders`, the compact JSON as
    // the body.
    static HTTPResponse json(const JSONValue &value, int status = 200,
                             const QList<QPair<QString, QString>> &extraHeaders = {});

    friend bool operator==(const HTTPResponse &, const HTTPResponse &) = default;
};

void PrintTo(const HTTPResponse &response, std::ostream *os);

} // namespace vesk
