#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Numbers read and written the C library's way in the C locale, whatever
// locale Qt installed: R, JSON and the clipboard formats always use ".".
namespace vesk::CNumber {

// The double that the whole text spells for strtod in the C locale: decimal
// and hexadecimal forms, a leading sign, "inf", "infinity" and "nan" in any
// case. None for an empty text, leading white space or anything left over.
std::optional<double> parse(QStringView text);

// printf's "%.<decimals>f" and "%.<decimals>e" in the C locale.
QString fixed(double value, int decimals);
QString exponent(double value, int decimals);
// printf's "%.<significant>g" in the C locale.
QString general(double value, int significant);

// The shortest text that reads back as the same double.
QString shortest(double value);

} // namespace vesk::CNumber
