#pragma once

#include "RSyntax/RTokenKind.h"
#include "RSyntax/TextRange.h"

#include <QHashFunctions>
#include <QString>

#include <optional>
#include <ostream>

namespace vesk {

// The token under the pointer, as handed to a hover provider or the
// jump-to-definition hook. Requests for the same text at another place, or
// on a line that reads differently, are different requests.
struct HoverRequest {
    // A backtick-quoted name comes without its backticks.
    QString token;
    RTokenKind kind = RTokenKind::identifier;
    // The whole line holding the token, without its line break.
    QString line;
    // In the editor text, UTF-16 units.
    TextRange range;
    bool isFunctionCall = false;
    // The package before "::" or ":::", or the object expression before "$"
    // or "@".
    std::optional<QString> qualifier;

    friend bool operator==(const HoverRequest &, const HoverRequest &) = default;
};

inline size_t qHash(const HoverRequest &request, size_t seed = 0) noexcept
{
    return qHashMulti(seed, request.token, rawValue(request.kind), request.line, request.range,
                      request.isFunctionCall, request.qualifier.has_value(), request.qualifier.value_or(QString()));
}

inline void PrintTo(const HoverRequest &request, std::ostream *os)
{
    *os << "HoverRequest{\"" << request.token.toStdString() << "\", " << rTokenKindName(request.kind) << ", ";
    PrintTo(request.range, os);
    if (request.qualifier)
        *os << ", qualifier \"" << request.qualifier->toStdString() << "\"";
    *os << ", line \"" << request.line.toStdString() << "\"}";
}

} // namespace vesk
