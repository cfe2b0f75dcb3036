/*
 * Keeps a column's extreme as either a double or a text and branches on which one is held to
 * describe, print and hash it. The hash has to agree with operator==, which compares the variants.
 */
#include "Data/ProfileValue.h"

#include "Data/DataFormat.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

std::optional<ProfileValue> ProfileValue::fromJson(const JSONValue &value)
{
    if (const std::optional<double> x = value.number())
        return number(*x);
    if (const std::optional<QString> s = value.string())
        return text(*s);
    return std::nullopt;
}

std::optional<double> ProfileValue::numberValue() const
{
    if (const double *x = std::get_if<double>(&m_value))
        return *x;
    return std::nullopt;
}

QString ProfileValue::description() const
{
    if (const double *x = std::get_if<double>(&m_value))
        return DataFormat::number(*x, 5);
    // With the double ruled out, the text is the one alternative left.
    return std::get<QString>(m_value);
}

void PrintTo(const ProfileValue &value, std::ostream *os)
{
    if (const QString *text = value.textValue())
        *os << "text(\"" << text->toStdString() << "\")";
    else
        *os << "number(" << *value.numberValue() << ")";
}

size_t qHash(const ProfileValue &value, size_t seed) noexcept
{
    // The tag, 1 for a text and 0 for a number, goes into the hash so that the two kinds, which
    // are never equal, tend to land apart.
    if (const QString *text = value.textValue())
        return qHashMulti(seed, 1, *text);
    // 0.0 and -0.0 are equal and must hash alike.
    const double x = *value.numberValue();
    return qHashMulti(seed, 0, x == 0 ? 0.0 : x);
}

} // namespace vesk
