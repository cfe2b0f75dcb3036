/*
 * Reads a JSON value of any kind as text, a double or a whole number by switching on its kind,
 * with an empty optional where no reading exists. integer() builds on number(), so strings and
 * booleans count there too.
 */
#include "Data/Lenient.h"

#include "Data/CNumber.h"
#include "Data/RNumber.h"

#include <cmath>

namespace vesk {

std::optional<QString> Lenient::string(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::String:
        return value.string();
    case JSONValue::Kind::Bool:
        return *value.boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case JSONValue::Kind::Number: {
        const double x = *value.number();
        // The bound keeps the cast to qint64 in range and exact: 3.0 gives "3", while 2.5 and 1e15
        // go on to CNumber::shortest.
        if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15)
            return QString::number(qint64(x));
        return CNumber::shortest(x);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> Lenient::number(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::Number:
        return value.number();
    case JSONValue::Kind::String:
        return CNumber::parse(*value.string());
    case JSONValue::Kind::Bool:
        return *value.boolean() ? 1.0 : 0.0;
    default:
        return std::nullopt;
    }
}

std::optional<qint64> Lenient::integer(const JSONValue &value)
{
    // The string "2.5" parses to 2.5 and so becomes 3.
    return intFromRNumber(number(value));
}

} // namespace vesk
