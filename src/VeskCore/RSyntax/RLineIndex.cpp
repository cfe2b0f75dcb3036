#include "RSyntax/RLineIndex.h"

#include <algorithm>

namespace vesk {

namespace {

constexpr char16_t lineFeed = u'\n';
constexpr char16_t carriageReturn = u'\r';

} // namespace

RLineIndex::RLineIndex(QStringView text) : m_lineStarts{0}, m_length(text.size())
{
    if (m_length == 0)
        return;
    m_lineStarts.reserve(m_length / 32 + 1);
    const char16_t *units = text.utf16();
    bool afterCR = false;
    for (qint64 i = 0; i < m_length; ++i) {
        const char16_t c = units[i];
        if (c == lineFeed)
            m_lineStarts.append(i + 1);
        else if (afterCR)
            m_lineStarts.append(i);
        afterCR = c == carriageReturn;
    }
    if (afterCR)
        m_lineStarts.append(m_length);
}

qint64 RLineIndex::lineContaining(qint64 offset) const noexcept
{
    if (m_lineStarts.size() == 1)
        return 0;
    offset = std::clamp<qint64>(offset, 0, m_length);
    const auto it = std::upper_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), offset);
    return (it - m_lineStarts.cbegin()) - 1;
}

qint64 RLineIndex::startOfLine(qint64 line) const noexcept
{
    return m_lineStarts[std::clamp<qint64>(line, 0, lineCount() - 1)];
}

TextRange RLineIndex::rangeOfLine(qint64 line, bool includingNewline) const noexcept
{
    line = std::clamp<qint64>(line, 0, lineCount() - 1);
    const qint64 start = m_lineStarts[line];
    if (line + 1 >= lineCount())
        return {start, m_length - start};
    const qint64 next = m_lineStarts[line + 1];
    return {start, (includingNewline ? next : next - 1) - start};
}

RLineRange RLineIndex::lines(TextRange range) const noexcept
{
    const qint64 first = lineContaining(range.location);
    return {first, std::max(first, lineContaining(range.end()))};
}

RLineIndex::Change RLineIndex::replaceCharacters(TextRange replaced, qint64 newLength,
                                                 QStringView newText)
{
    const qint64 loc = replaced.location;
    const qint64 oldEnd = replaced.end();
    const qint64 newEnd = loc + newLength;
    const qint64 textLength = newText.size();
    const char16_t *units = newText.utf16();

    // A line start at `loc` is only in question when a CR precedes it: the
    // replacement may begin with an LF that joins that CR.
    const qint64 lowest = (loc >= 1 && loc - 1 < textLength && units[loc - 1] == carriageReturn) ? loc : loc + 1;

    const auto lo = std::lower_bound(m_lineStarts.begin(), m_lineStarts.end(), lowest) - m_lineStarts.begin();
    const auto hi = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), oldEnd) - m_lineStarts.begin();

    // Rescan the replacement (and the CR before it) with one unit of
    // look-ahead, so a CR at its end sees whether an LF follows.
    QList<qint64> inserted;
    const qint64 scanEnd = std::min(newEnd, textLength);
    for (qint64 p = std::max<qint64>(lowest - 1, 0); p < scanEnd; ++p) {
        const char16_t c = units[p];
        if (c == lineFeed || (c == carriageReturn && (p + 1 >= textLength || units[p + 1] != lineFeed)))
            inserted.append(p + 1);
    }

    const qint64 delta = newLength - replaced.length;
    if (delta != 0) {
        // Through a plain pointer: a keystroke in a long script moves every
        // later line, and an indexed write would ask each time whether the
        // list is shared.
        qint64 *starts = m_lineStarts.data();
        const qsizetype count = m_lineStarts.size();
        for (qsizetype i = hi; i < count; ++i)
            starts[i] += delta;
    }
    const qsizetype removed = hi - lo;
    if (removed == inserted.size()) {
        std::copy(inserted.cbegin(), inserted.cend(), m_lineStarts.begin() + lo);
    } else {
        m_lineStarts.remove(lo, removed);
        m_lineStarts.insert(lo, inserted.size(), 0);
        std::copy(inserted.cbegin(), inserted.cend(), m_lineStarts.begin() + lo);
    }
    m_length += delta;
    return {lo - 1, removed, qint64(inserted.size())};
}

} // namespace vesk
