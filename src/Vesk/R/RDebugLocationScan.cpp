/*
 * Finds the last debug location in output that arrives in pieces. No state is kept here: scan
 * joins the caller's carry to the new chunk, reads the lines that are now whole and hands back the
 * unfinished rest, which the caller must pass in next time.
 */
#include "R/RDebugLocationScan.h"

#include <QStringList>

namespace vesk::RDebugLocationScan {

namespace {

constexpr qsizetype carryLimit = 4000;

bool tooLong(const QString &text)
{
    // A UTF-16 unit takes at least one byte in UTF-8, so a size over the limit settles it without
    // converting. The conversion catches the rest: 1,500 euro signs are 4,500 bytes.
    return text.size() > carryLimit || text.toUtf8().size() > carryLimit;
}

// The last "#" with digits after it: a comment in the code that follows
// ("x <- 1 # note") is no line number.
std::optional<SessionEvent::DebugLocation> location(QStringView rest)
{
    // The check for 0 ends the search at the first character; a start of -1 would make lastIndexOf
    // begin again from the end.
    for (qsizetype hash = rest.lastIndexOf(QLatin1Char('#')); hash >= 0;
         hash = hash > 0 ? rest.lastIndexOf(QLatin1Char('#'), hash - 1) : -1) {
        qsizetype end = hash + 1;
        while (end < rest.size() && rest[end].isDigit())
            ++end;
        bool ok = false;
        // No digits or an overflowing number leaves `ok` false, and the search moves left.
        // "a#b.R#12: x # note" passes over the last "#" and gives "a#b.R" and 12.
        const qint64 number = rest.mid(hash + 1, end - hash - 1).toLongLong(&ok);
        if (ok)
            return SessionEvent::DebugLocation{rest.left(hash).toString(), number};
    }
    return std::nullopt;
}

} // namespace

Step scan(const QString &carry, const QString &chunk)
{
    static const QString marker = QStringLiteral("debug at ");
    Step out;
    out.carry = carry + chunk;
    if (!out.carry.contains(marker)) {
        // The marker itself may be cut between chunks ("debu", then "g at "), so the unfinished
        // line stays even without it.
        const qsizetype lf = out.carry.lastIndexOf(QLatin1Char('\n'));
        if (lf >= 0)
            out.carry = out.carry.mid(lf + 1);
        if (tooLong(out.carry))
            out.carry.clear();
        return out;
    }
    if (!out.carry.contains(QLatin1Char('\n'))) {
        if (tooLong(out.carry))
            out.carry.clear();
        return out;
    }
    QStringList lines = out.carry.split(QLatin1Char('\n'));
    out.carry = lines.takeLast();
    for (const QString &line : std::as_const(lines)) {
        // The marker counts only at the start of a line, not inside other output.
        if (!line.startsWith(marker))
            continue;
        if (std::optional<SessionEvent::DebugLocation> found = location(QStringView(line).mid(marker.size())))
            out.location = std::move(found);
    }
    return out;
}

} // namespace vesk::RDebugLocationScan
