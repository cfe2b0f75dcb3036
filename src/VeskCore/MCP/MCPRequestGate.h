#pragma once

#include "MCP/HTTPRequest.h"
#include "MCP/HTTPResponse.h"

#include <QList>
#include <QPair>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// The checks an MCP request meets before the server reads what it asks,
// one row each, in the order they run: the first a request fails refuses
// it with the row's HTTP status and a JSON-RPC error whose reason names
// what was wrong (the origin or host sent, never the token). They run on a
// request's head, before its body is read, and again when the whole
// request is answered; the Host check, which needs the listening port, on
// the head alone. Pure functions of the request: any thread.
class MCPRequestGate {
public:
    // What a request is judged against.
    struct Served {
        QString token;
        // The port the server listens on; none while it does not.
        std::optional<quint16> port;
    };

    // A refusal as the server answers it: the status, a JSON-RPC error
    // (id null) with `code` and `reason`, and the row's extra headers.
    struct Refusal {
        int status = 400;
        int code = -32000;
        QString reason;
        QList<QPair<QString, QString>> headers;

        HTTPResponse response() const;
        friend bool operator==(const Refusal &, const Refusal &) = default;
    };

    struct Rule {
        // Names the row in tests and the log.
        const char *name;
        int status;
        // Judged on the head only.
        bool headOnly;
        bool (*admits)(const HTTPRequest &request, const Served &served);
        QString (*reason)(const HTTPRequest &request);
        QList<QPair<QString, QString>> headers;
    };

    // Every check, in order.
    static const QList<Rule> &rules();
    // The first refusal of the rows that apply (every row `atHead`, the
    // others when the whole request is answered); none when it passes.
    static std::optional<Refusal> check(const HTTPRequest &request, const Served &served, bool atHead);

    // The tests the rows make, each on its own.
    static bool isLoopbackOrigin(const QString &origin);
    // A Host header naming this machine's loopback by name or address, with
    // `port`: what a client that meant this server sends.
    static bool isLoopbackHost(const QString &host, quint16 port);
    // Constant-time in the token's length once the lengths match.
    static bool isAuthorized(const std::optional<QString> &header, const QString &token);
    // Whether an "Accept" header lets the reply be JSON (or the event
    // stream the transport also allows); no header accepts anything.
    static bool acceptsReply(const std::optional<QString> &accept);
    // Whether a "Content-Type" header names JSON; no header leaves the body
    // to the JSON parser.
    static bool isJSONBody(const std::optional<QString> &contentType);
};

void PrintTo(const MCPRequestGate::Refusal &refusal, std::ostream *os);

} // namespace vesk
