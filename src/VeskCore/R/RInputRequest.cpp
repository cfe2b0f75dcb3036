/*
 * Recognises the kernel events that begin and end a wait for console input, and gives requests
 * their text, hash and printed form.
 */
#include "R/RInputRequest.h"

#include <ostream>

namespace vesk {

std::optional<RInputRequest> RInputRequest::fromEvent(const JSONValue &event)
{
    if (!event.object() || event["type"].string() != QLatin1String("input"))
        return std::nullopt;
    // A missing or unknown "kind" still makes a request, for one line.
    const bool lines = event["kind"].string() == QLatin1String("lines");
    return RInputRequest{lines ? Kind::Lines : Kind::Line};
}

bool RInputRequest::isDone(const JSONValue &event)
{
    return event.object() && event["type"].string() == QLatin1String("input_done");
}

QString RInputRequest::kindText(Kind kind)
{
    return kind == Kind::Lines ? QStringLiteral("lines") : QStringLiteral("line");
}

size_t qHash(RInputRequest::Kind kind, size_t seed) noexcept
{
    // The global function is named explicitly because the overloads of this namespace hide it.
    return ::qHash(int(kind), seed);
}

size_t qHash(const RInputRequest &request, size_t seed) noexcept
{
    // The kind is the only field, so equal requests hash alike.
    return qHash(request.kind, seed);
}

void PrintTo(const RInputRequest &request, std::ostream *os)
{
    *os << "RInputRequest(" << RInputRequest::kindText(request.kind).toStdString() << ")";
}

} // namespace vesk
