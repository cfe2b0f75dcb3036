/*
 * Writes numbers, counts, shares and cell texts for display, and grid cells as tab-separated text
 * or as an R expression. The functions share no state, only the small helpers at the top. Text for
 * R follows stricter rules than text for the screen: a cell is written bare only if isWholeNumber,
 * isRNumber or the test for TRUE and FALSE accepts it, and otherwise goes through RLiteral as a
 * string. An absent cell becomes NA in both clipboard formats.
 */
#include "Data/DataFormat.h"

#include "GraphemeText.h"
#include "Data/CNumber.h"
#include "R/RLiteral.h"

#include <cmath>

namespace vesk {

namespace {

QString trimZeros(QString text)
{
    // Without a point the zeros carry value: "100" would shrink to "1". With one, "2.50" becomes
    // "2.5" and "3.00" becomes "3".
    if (!text.contains(u'.'))
        return text;
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString tsvField(const QString &text)
{
    QString field = text;
    // Each separator is replaced one for one, so a carriage return with a line feed leaves two
    // spaces. A tab or break left in place would split the field or the row.
    for (QChar &c : field) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return field;
}

// Accepts ASCII digits only; QChar::isDigit would also take the digits of other scripts, which R
// does not read as a number.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// R's integer literal: an optional minus and ASCII digits, nothing else.
bool isWholeNumber(QStringView text)
{
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (!isDigit(text.at(i)))
            return false;
    }
    return true;
}

} // namespace

QString DataFormat::number(double value, int significantDigits)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    if (value == 0)
        return QStringLiteral("0");
    const int p = qMax(significantDigits, 1) - 1;
    const double magnitude = std::fabs(value);
    if (magnitude >= 0.0001 && magnitude < 1e15) {
        const int e = int(std::floor(std::log10(magnitude)));
        // The decimals are the digits left after those before the point. For 123.456 with five
        // digits, p is 4 and e is 2, giving "123.46". A large number gets no decimals but keeps
        // its whole part: 1234567 is not rounded to five digits.
        return trimZeros(CNumber::fixed(value, qMax(p - e, 0)));
    }
    const QString text = CNumber::exponent(value, p);
    const qsizetype mark = text.indexOf(u'e');
    if (mark < 0)
        return text;
    // Only the part before the "e" is trimmed; trimming the whole text would eat the zero of an
    // exponent such as e+20.
    return trimZeros(text.left(mark)) + text.mid(mark);
}

QString DataFormat::count(qint64 value)
{
    // Negating as unsigned gives the right magnitude for the lowest qint64 too, whose positive
    // counterpart does not fit in a qint64.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    const QString digits = QString::number(magnitude);
    QString text;
    if (digits.size() < 5) {
        text = digits;
    } else {
        text.reserve(digits.size() + digits.size() / 3);
        for (qsizetype i = 0; i < digits.size(); ++i) {
            // A separator goes wherever the digits still to come are a multiple of three: 12345 is
            // split before the 3. The test on i keeps 123456 from starting with one.
            if (i > 0 && (digits.size() - i) % 3 == 0)
                text += QChar(0x202F);
            text += digits.at(i);
        }
    }
    return value < 0 ? QStringLiteral("-") + text : text;
}

QString DataFormat::percent(qint64 part, qint64 whole)
{
    if (whole < 1 || part < 1)
        return QStringLiteral("0%");
    if (part >= whole)
        return QStringLiteral("100%");
    // Converting before multiplying keeps a large part from overflowing. The tests above have
    // ruled out a zero whole.
    const double v = double(part) * 100.0 / double(whole);
    if (v < 0.1)
        return QStringLiteral("<0.1%");
    if (v > 99.9)
        return QStringLiteral(">99.9%");
    // Trimming also tidies a share that rounds up to 10: 9.96 becomes "10.0" and then "10%".
    if (v < 10)
        return trimZeros(CNumber::fixed(v, 1)) + u'%';
    return CNumber::fixed(v, 0) + u'%';
}

QString DataFormat::tsv(const QStringList &header, const QList<QList<std::optional<QString>>> &rows)
{
    QStringList lines;
    lines.reserve(rows.size() + 1);
    QStringList fields;
    for (const QString &name : header)
        fields.append(tsvField(name));
    lines.append(fields.join(u'\t'));
    for (const auto &row : rows) {
        fields.clear();
        for (const std::optional<QString> &cell : row)
            fields.append(cell ? tsvField(*cell) : QStringLiteral("NA"));
        lines.append(fields.join(u'\t'));
    }
    return lines.join(u'\n');
}

QString DataFormat::rVector(const QList<std::optional<QString>> &values, const DataColumnKind &kind)
{
    using Kind = DataColumnKind::Kind;
    QStringList elements;
    elements.reserve(values.size());
    for (const std::optional<QString> &value : values) {
        if (!value) {
            elements.append(QStringLiteral("NA"));
            continue;
        }
        const QString &text = *value;
        switch (kind.kind()) {
        case Kind::Integer:
            // The L suffix keeps the element an integer in R: 5 becomes 5L. Text that is not plain
            // digits, such as 1e5, falls through to the number test and is written bare without
            // the suffix.
            if (isWholeNumber(text)) {
                elements.append(text + u'L');
                break;
            }
            [[fallthrough]];
        case Kind::Numeric:
            elements.append(isRNumber(text) ? text : RLiteral::string(text));
            break;
        case Kind::Logical:
            elements.append(text == u"TRUE" || text == u"FALSE" ? text : RLiteral::string(text));
            break;
        default:
            elements.append(RLiteral::string(text));
            break;
        }
    }
    const QString vector = QStringLiteral("c(") + elements.join(QStringLiteral(", ")) + u')';
    // Factors, dates and date-times have their elements written as strings above, so the vector is
    // wrapped in the R call that converts it back.
    switch (kind.kind()) {
    case Kind::Factor: return QStringLiteral("factor(") + vector + u')';
    case Kind::Date: return QStringLiteral("as.Date(") + vector + u')';
    case Kind::DateTime: return QStringLiteral("as.POSIXct(") + vector + u')';
    default: return vector;
    }
}

QString DataFormat::singleLine(const QString &text, qsizetype limit)
{
    QString line = text;
    for (QChar &c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    if (!GraphemeText::isLongerThan(line, limit))
        return line;
    return GraphemeText::prefix(line, limit) + QChar(0x2026);
}

bool DataFormat::isRNumber(QStringView text)
{
    if (text == u"Inf" || text == u"-Inf" || text == u"NaN")
        return true;
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    // Reads past the end yield a null character, which matches none of the tests below, so they
    // can look ahead without checking the length.
    const auto at = [&text](qsizetype k) { return k < text.size() ? text.at(k) : QChar(); };
    // Moves the shared position i past the accepted characters and returns how many there were.
    const auto digitsFrom = [&](auto accept) {
        const qsizetype start = i;
        while (i < text.size() && accept(text.at(i)))
            ++i;
        return i - start;
    };
    // An exponent: the letter, an optional sign, at least one decimal digit.
    const auto exponent = [&](QChar lower, QChar upper) {
        // A missing exponent is fine and leaves i where it is; the callers' end test then rejects
        // any stray text.
        if (at(i) != lower && at(i) != upper)
            return true;
        ++i;
        if (at(i) == u'+' || at(i) == u'-')
            ++i;
        return digitsFrom(isDigit) > 0;
    };
    // Hexadecimal is tried first, since the decimal branch would stop after the 0 of "0x1F" and
    // refuse it. "0x1.8p3" passes, while "0x1.8" does not.
    if (at(i) == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X')) {
        i += 2;
        qsizetype digits = digitsFrom(isHexDigit);
        const bool point = at(i) == u'.';
        if (point) {
            ++i;
            digits += digitsFrom(isHexDigit);
        }
        if (digits == 0)
            return false;
        // R reads a hexadecimal fraction only with a binary exponent.
        if (point && at(i) != u'p' && at(i) != u'P')
            return false;
        return exponent(u'p', u'P') && i == text.size();
    }
    qsizetype digits = digitsFrom(isDigit);
    if (at(i) == u'.') {
        ++i;
        digits += digitsFrom(isDigit);
    }
    // Digits may stand on either side of the point, so ".5" and "5." pass, but a lone "." or "-"
    // does not.
    if (digits == 0)
        return false;
    return exponent(u'e', u'E') && i == text.size();
}

} // namespace vesk
