/*
 * Writes the value held by an RArgument as R source text. literal() chooses the writer by kind;
 * the vector kinds apply the scalar writers to each element, and strings are quoted by RLiteral.
 */
#include "R/RArgument.h"

#include "R/RLiteral.h"

#include <charconv>
#include <cmath>
#include <ostream>

namespace vesk {

namespace {

QString intLiteral(qint64 value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so the buffer always suffices.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, ec == std::errc() ? end - buffer : 0);
    // R's integers are 32-bit with -2^31 reserved for NA; anything else
    // stays a double.
    constexpr qint64 limit = qint64(1) << 31;
    // 2147483647 becomes 2147483647L, but 2147483648 and -2147483648 are written without the L.
    // One such element in a list makes R read the whole vector as doubles.
    if (value > -limit && value < limit)
        text += u'L';
    return text;
}

QString doubleLiteral(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    // What "%.17g" writes in the C locale; printf would follow the user's
    // locale, which Qt installs, and may write a decimal comma.
    char buffer[32];
    // Seventeen significant digits are enough to read back the same double: 0.1 is written as
    // 0.10000000000000001. A whole number such as 2 comes out as "2", which R still reads as a
    // double.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return QString::fromLatin1(buffer, ec == std::errc() ? end - buffer : 0);
}

template <typename List, typename Render>
QString vectorLiteral(const List &values, const char *empty, Render render)
{
    // An empty "c()" would be NULL in R and lose the type, so the caller passes the typed empty
    // vector.
    if (values.isEmpty())
        return QLatin1String(empty);
    QString text = QStringLiteral("c(");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += u',';
        text += render(values.at(i));
    }
    text += u')';
    return text;
}

} // namespace

RArgument RArgument::optional(const std::optional<QString> &text)
{
    return text ? RArgument(*text) : RArgument(nullptr);
}

QString RArgument::literal() const
{
    // kind() is the variant's index, so each std::get here matches the alternative held as long as
    // both orders agree.
    switch (kind()) {
    case Kind::String: return RLiteral::string(std::get<QString>(m_value));
    case Kind::Int: return intLiteral(std::get<qint64>(m_value));
    case Kind::Double: return doubleLiteral(std::get<double>(m_value));
    case Kind::Bool: return std::get<bool>(m_value) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Ints: return vectorLiteral(std::get<QList<qint64>>(m_value), "integer(0)", intLiteral);
    case Kind::Doubles: return vectorLiteral(std::get<QList<double>>(m_value), "numeric(0)", doubleLiteral);
    case Kind::Strings:
        return vectorLiteral(std::get<QStringList>(m_value), "character(0)",
                             [](const QString &text) { return RLiteral::string(text); });
    case Kind::Null: break;
    }
    return QStringLiteral("NULL");
}

void PrintTo(const RArgument &argument, std::ostream *os)
{
    *os << argument.literal().toStdString();
}

} // namespace vesk
