/*
 * Measures, cuts and trims text. Counting and cutting step through grapheme boundaries with
 * QTextBoundaryFinder, while trimming tests single UTF-16 units. Both limit checks rest on
 * offsetAfter, which stops as soon as the limit is reached.
 */
#include "GraphemeText.h"

#include <QTextBoundaryFinder>

namespace vesk {

namespace {
// The UTF-16 offset after the first `limit` characters, or -1 when the text
// has no more than `limit` characters.
qsizetype offsetAfter(const QString &text, qsizetype limit)
{
    // Every character is at least one UTF-16 unit.
    if (text.size() <= limit)
        return -1;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < limit) {
        if (finder.toNextBoundary() < 0)
            return -1;
        ++seen;
    }
    // With "e", a combining acute and "x", a limit of 1 stops at offset 2 of 3 and gives 2; a
    // limit of 2 stops at the end and gives -1, as nothing is left to cut.
    const qsizetype position = finder.position();
    return position < text.size() ? position : -1;
}
} // namespace

qsizetype GraphemeText::count(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

QString GraphemeText::prefix(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return QString();
    const qsizetype offset = offsetAfter(text, limit);
    return offset < 0 ? text : text.left(offset);
}

bool GraphemeText::isLongerThan(const QString &text, qsizetype limit)
{
    // A negative limit counts as 0, so every text but the empty one is longer.
    return offsetAfter(text, qMax(limit, qsizetype(0))) >= 0;
}

bool GraphemeText::isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString GraphemeText::trimmed(const QString &text, bool (*drop)(QChar))
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && drop(text.at(begin)))
        ++begin;
    // Stopping at `begin` leaves an empty range, not a negative one, when every unit is dropped.
    while (end > begin && drop(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString GraphemeText::trimmedBlanks(const QString &text)
{
    return trimmed(text, &isBlank);
}

QString GraphemeText::trimmedSpacesAndTabs(const QString &text)
{
    return trimmed(text, [](QChar c) { return c == u' ' || c == u'\t'; });
}

QStringList GraphemeText::clusters(const QString &text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder gives -1 after the last boundary, so empty text yields an empty list.
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        if (end > start)
            result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

} // namespace vesk
