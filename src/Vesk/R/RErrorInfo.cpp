/*
 * Builds the record of one R error from the kernel's "error" event, with a fallback for each
 * missing member, so decoding itself cannot fail. It also supplies the hash and the debug print of
 * that record.
 */
#include "R/RErrorInfo.h"

#include "Console/ANSIText.h"

#include <ostream>

namespace vesk {

RErrorInfo RErrorInfo::fromErrorEvent(const JSONValue &event)
{
    RErrorInfo error;
    const QString text = event["text"].string().value_or(QStringLiteral("Error"));
    error.message = ANSIText::strip(text);
    // The styled text is kept only when stripping changed something, so a plain message is not
    // stored twice and an empty styledMessage means there was no styling.
    if (error.message != text)
        error.styledMessage = text;
    error.call = event["call"].string();
    // A traceback that fails to decode is ignored and leaves the list empty; the error itself is
    // still reported.
    if (auto frames = RFrame::listFromJson(event["traceback"]))
        error.traceback = std::move(*frames);
    error.isParseError = event["parse"].boolean().value_or(false);
    return error;
}

size_t qHash(const RErrorInfo &error, size_t seed) noexcept
{
    // has_value() keeps an absent call apart from an empty one.
    return qHashMulti(seed, error.message, error.styledMessage.value_or(QString()), error.call.value_or(QString()),
                      error.call.has_value(),
                      error.traceback, error.isParseError);
}

void PrintTo(const RErrorInfo &error, std::ostream *os)
{
    *os << "RErrorInfo(" << error.message.toStdString();
    if (error.call)
        *os << " in " << error.call->toStdString();
    if (error.isParseError)
        *os << ", parse error";
    *os << ", " << error.traceback.size() << " frames)";
}

} // namespace vesk
