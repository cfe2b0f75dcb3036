/*
 * Splits typed text into lines, tests whether a line fits R's limit and words the notices about
 * lines that were not sent.
 */
#include "R/RawLine.h"

namespace vesk {

QStringList RawLine::lines(const QString &text)
{
    QStringView body(text);
    // Only one line feed goes: "a\n" gives one line, "a\n\n" gives "a" and an empty line.
    if (body.size() > 1 && body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    return body.toString().split(QLatin1Char('\n'));
}

bool RawLine::fits(const QString &line)
{
    // Bytes count, not characters: 2,048 letters of two bytes each make 4,096 and do not fit.
    return line.toUtf8().size() < limit;
}

QString RawLine::tooLongNotice()
{
    return QStringLiteral(
        "Vesk did not send the line: R reads at most 4,094 bytes per line. Run long code from a script instead.\n");
}

QString RawLine::droppedNotice(qsizetype count)
{
    return count == 1
               ? QStringLiteral("Vesk did not send the last line of the input: R is no longer waiting for input.\n")
               : QStringLiteral("Vesk did not send the last %1 lines of the input: R is no longer waiting for input.\n")
                     .arg(count);
}

} // namespace vesk
