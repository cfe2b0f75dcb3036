/*
 * Decodes the frames of an R call stack and gives each a text id, a hash and a debug print.
 * Decoding is strict: one bad member fails its frame, and one bad frame fails the whole list.
 */
#include "R/RFrame.h"

#include "R/RecordFields.h"

#include <ostream>

namespace vesk {

QString RFrame::id() const
{
    return call + u'|' + file.value_or(QString()) + u'|' + QString::number(line.value_or(0));
}

Result<RFrame> RFrame::fromJson(const JSONValue &json)
{
    if (!json.object())
        return Error{QStringLiteral("A call frame is not a JSON object.")};
    auto call = RecordFields::requiredText(json, "frame", "call");
    if (!call)
        return call.error();
    auto file = RecordFields::optionalText(json, "frame", "file");
    if (!file)
        return file.error();
    auto line = RecordFields::optionalInteger(json, "frame", "line");
    if (!line)
        return line.error();
    return RFrame{*call, *file, *line};
}

Result<QList<RFrame>> RFrame::listFromJson(const JSONValue &json)
{
    const JSONValue::Array *array = json.array();
    if (!array)
        return Error{QStringLiteral("The call frames are not a JSON array.")};
    QList<RFrame> frames;
    frames.reserve(array->size());
    for (const JSONValue &element : *array) {
        auto frame = fromJson(element);
        if (!frame)
            return frame.error();
        frames.append(std::move(*frame));
    }
    return frames;
}

size_t qHash(const RFrame &frame, size_t seed) noexcept
{
    return qHashMulti(seed, frame.call, frame.file.value_or(QString()), frame.file.has_value(),
                      frame.line.value_or(0), frame.line.has_value());
}

void PrintTo(const RFrame &frame, std::ostream *os)
{
    *os << "RFrame(" << frame.id().toStdString() << ")";
}

} // namespace vesk
