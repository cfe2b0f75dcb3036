#pragma once

#include "JSONValue.h"

#include <QList>
#include <QString>

#include <optional>

// The forgiving readers of R's JSON replies, shared by the data page and
// the column profile decoders. None of them fails on a value: what they
// cannot read is absent.
namespace vesk::Lenient {

// A string as it is; a number as its text (integral values below 1e15
// without a fraction, others in their shortest round-trip form); a boolean
// as TRUE or FALSE; anything else absent.
std::optional<QString> string(const JSONValue &value);

// A number as it is; a string that strtod in the C locale reads whole
// (no leading white space); a boolean as 1 or 0; anything else absent.
std::optional<double> number(const JSONValue &value);

// A number made a whole number: number() then intFromRNumber().
std::optional<qint64> integer(const JSONValue &value);

// An array read element by element; any other value, null included, read
// as a list of one.
template <typename Read>
auto oneOrMany(const JSONValue &value, Read read) -> QList<decltype(read(value))>
{
    QList<decltype(read(value))> out;
    if (const JSONValue::Array *items = value.array()) {
        out.reserve(items->size());
        for (const JSONValue &item : *items)
            out.append(read(item));
    } else {
        out.append(read(value));
    }
    return out;
}

} // namespace vesk::Lenient
