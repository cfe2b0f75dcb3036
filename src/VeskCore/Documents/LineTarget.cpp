/*
 * Reads a typed position such as "12:4" into a line and an optional column. The text is trimmed
 * and split at the colon, and each piece is trimmed again and given to a strict decimal reader.
 * One bad piece refuses the whole text, except an empty column, which counts as none given.
 */
#include "Documents/LineTarget.h"

#include "CharacterClasses.h"

#include <QStringList>

#include <limits>
#include <ostream>

namespace vesk {

namespace {

// ASCII digits with an optional sign, within 64 bits.
std::optional<qint64> decimal(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated negatively so that the 64-bit minimum fits.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // The division truncates toward zero, so this refuses exactly the digits that would pass
        // the minimum. With value at -922337203685477580, a digit 8 still fits and gives the
        // minimum, while a 9 is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
        // refused before the negation could overflow.
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace

std::optional<LineTarget> LineTarget::parse(const QString &text)
{
    const QStringView trimmed = CharacterClasses::trimmedHorizontally(text);
    const QList<QStringView> pieces = trimmed.split(u':');
    if (pieces.isEmpty() || pieces.size() > 2)
        return std::nullopt;
    const std::optional<qint64> line = decimal(CharacterClasses::trimmedHorizontally(pieces[0]));
    if (!line || *line < 1)
        return std::nullopt;
    if (pieces.size() == 1)
        return LineTarget{*line, std::nullopt};
    const QStringView second = CharacterClasses::trimmedHorizontally(pieces[1]);
    if (second.isEmpty())
        return LineTarget{*line, std::nullopt};
    const std::optional<qint64> column = decimal(second);
    if (!column || *column < 1)
        return std::nullopt;
    return LineTarget{*line, *column};
}

void PrintTo(const LineTarget &target, std::ostream *os)
{
    *os << "LineTarget{" << target.line;
    if (target.column)
        *os << ":" << *target.column;
    *os << "}";
}

} // namespace vesk
