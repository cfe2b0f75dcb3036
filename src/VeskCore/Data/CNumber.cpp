#include "Data/CNumber.h"

#include <QByteArray>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace vesk {

namespace {

// strtod_l needs a locale object; the C one is made once and kept.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

QString formatted(double value, std::chars_format format, int decimals)
{
    // Enough for the largest double in fixed notation with the most
    // decimals a caller asks for.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format, qBound(0, decimals, 60));
    return ec == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QString();
}

} // namespace

std::optional<double> CNumber::parse(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    switch (text.front().unicode()) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': case 0:
        return std::nullopt;
    default:
        break;
    }
    const QByteArray bytes = text.toUtf8();
    // An embedded NUL would end the C string early and look like a full read.
    if (bytes.contains('\0'))
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QString CNumber::fixed(double value, int decimals)
{
    return formatted(value, std::chars_format::fixed, decimals);
}

QString CNumber::exponent(double value, int decimals)
{
    return formatted(value, std::chars_format::scientific, decimals);
}

QString CNumber::general(double value, int significant)
{
    // printf treats a precision of 0 as 1 for %g; to_chars does the same.
    return formatted(value, std::chars_format::general, significant);
}

QString CNumber::shortest(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QString();
}

} // namespace vesk
