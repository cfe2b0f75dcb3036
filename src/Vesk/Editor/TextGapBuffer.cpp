/*
 * Holds the text in one vector as a head before the gap and a tail after it. An edit moves the gap
 * to its position, widens it over the removed units and fills its front with the new ones. Reads
 * in one piece may move the gap too, while copying out and comparing handle head and tail
 * separately and leave it in place.
 */
#include "Editor/TextGapBuffer.h"

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

// Room left for typing after a load or a growth: an eighth of the text,
// and never less than a few lines' worth.
qint64 spareFor(qint64 size)
{
    return size / 8 + 1024;
}

} // namespace

void TextGapBuffer::assign(QStringView text)
{
    // The new vector is filled before the old one goes, so `text` may be a view of this very
    // buffer.
    const qint64 length = text.size();
    std::vector<char16_t> units(size_t(length + spareFor(length)));
    if (length > 0)
        std::memcpy(units.data(), text.utf16(), size_t(length) * sizeof(char16_t));
    m_units = std::move(units);
    m_gapStart = length;
    m_gapEnd = qint64(m_units.size());
}

void TextGapBuffer::moveGap(qint64 to) const
{
    if (to == m_gapStart)
        return;
    char16_t *data = m_units.data();
    if (to < m_gapStart) {
        // The units between `to` and the gap go to the gap's far side.
        const qint64 count = m_gapStart - to;
        // Source and target overlap when more units move than the gap is long, hence memmove.
        std::memmove(data + m_gapEnd - count, data + to, size_t(count) * sizeof(char16_t));
        m_gapStart = to;
        m_gapEnd -= count;
    } else {
        const qint64 count = to - m_gapStart;
        std::memmove(data + m_gapStart, data + m_gapEnd, size_t(count) * sizeof(char16_t));
        m_gapStart = to;
        m_gapEnd += count;
    }
}

void TextGapBuffer::reserveGap(qint64 needed)
{
    if (gapLength() >= needed)
        return;
    const qint64 length = size();
    const qint64 tail = qint64(m_units.size()) - m_gapEnd;
    // For 100 units of text and 40 needed, this allocates 140 + 17 + 1024 = 1181 units. The head
    // keeps its place and the tail goes to the very end, so only m_gapEnd changes.
    std::vector<char16_t> units(size_t(length + needed + spareFor(length + needed)));
    std::memcpy(units.data(), m_units.data(), size_t(m_gapStart) * sizeof(char16_t));
    const qint64 newGapEnd = qint64(units.size()) - tail;
    std::memcpy(units.data() + newGapEnd, m_units.data() + m_gapEnd, size_t(tail) * sizeof(char16_t));
    m_units = std::move(units);
    m_gapEnd = newGapEnd;
}

// `piece` must not point into this buffer: moving the gap would shift its units before they are
// copied.
void TextGapBuffer::replace(qint64 position, qint64 removed, QStringView piece)
{
    const qint64 length = size();
    position = std::clamp<qint64>(position, 0, length);
    removed = std::clamp<qint64>(removed, 0, length - position);
    moveGap(position);
    // The removed units join the gap.
    m_gapEnd += removed;
    reserveGap(piece.size());
    if (!piece.isEmpty())
        std::memcpy(m_units.data() + m_gapStart, piece.utf16(), size_t(piece.size()) * sizeof(char16_t));
    m_gapStart += piece.size();
}

QStringView TextGapBuffer::view(TextRange range) const
{
    const qint64 length = size();
    const qint64 from = std::clamp<qint64>(range.location, 0, length);
    const qint64 count = std::clamp<qint64>(range.length, 0, length - from);
    const qint64 end = from + count;
    // Only a gap strictly inside the range splits it. For units 10 to 50 with the gap at 40,
    // moving it to 50 shifts 10 units, to 10 it would shift 30.
    if (from < m_gapStart && end > m_gapStart) {
        // Out of the way on the nearer side.
        moveGap(end - m_gapStart < m_gapStart - from ? end : from);
    }
    // A range that starts at or after the gap lies further on in the vector by the gap's length.
    const qint64 at = from < m_gapStart || count == 0 ? from : from + gapLength();
    if (m_units.empty())
        return QStringView();
    return QStringView(m_units.data() + at, count);
}

QString TextGapBuffer::toString() const
{
    QString text;
    text.resize(size());
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    std::memcpy(out, m_units.data(), size_t(m_gapStart) * sizeof(char16_t));
    std::memcpy(out + m_gapStart, m_units.data() + m_gapEnd, size_t(qint64(m_units.size()) - m_gapEnd) * sizeof(char16_t));
    return text;
}

bool TextGapBuffer::operator==(QStringView text) const
{
    if (text.size() != size())
        return false;
    const qint64 head = m_gapStart;
    return QStringView(m_units.data(), head) == text.left(head) &&
           QStringView(m_units.data() + m_gapEnd, size() - head) == text.mid(head);
}

} // namespace vesk
