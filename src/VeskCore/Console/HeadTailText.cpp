/*
 * Splits appended text between a head that fills once and then stays fixed, and a tail that takes
 * everything after it. Bytes cut from the front of the tail survive only as byte and line feed
 * counts. Reading joins head, omission marker and tail, and trims a view of the tail rather than
 * the stored bytes.
 */
#include "Console/HeadTailText.h"

#include "Console/OutputChunks.h"

#include <algorithm>
#include <ostream>

namespace vesk {

HeadTailText::HeadTailText(qsizetype headLimit, qsizetype tailLimit)
    : m_headLimit(std::max<qsizetype>(headLimit, 0)), m_tailLimit(std::max<qsizetype>(tailLimit, 1))
{
}

void HeadTailText::append(QStringView text)
{
    if (!text.isEmpty())
        appendUtf8(text.toUtf8());
}

void HeadTailText::appendUtf8(QByteArrayView text)
{
    if (text.isEmpty())
        return;
    if (!m_headFull) {
        const qsizetype room = m_headLimit - m_head.size();
        if (text.size() <= room) {
            m_head.append(text);
            return;
        }
        // The boundary is searched forward, so the head may pass its limit by the few bytes that
        // finish a character.
        const qsizetype cut = OutputChunks::scalarBoundary(text, std::max<qsizetype>(room, 0));
        m_head.append(text.first(cut));
        m_headFull = true;
        text = text.sliced(cut);
    }
    m_tail.append(text);
    // Written so that a tail limit near the type's maximum cannot overflow.
    if (m_tail.size() - m_tailLimit > m_tailLimit)
        trimTail();
}

// Cutting forward to a boundary leaves at most the tail limit, sometimes slightly less. Waiting
// for the tail to double spreads the cost of moving its bytes over many appends.
void HeadTailText::trimTail()
{
    const qsizetype excess = m_tail.size() - m_tailLimit;
    if (excess < 1)
        return;
    const qsizetype cut = OutputChunks::scalarBoundary(m_tail, excess);
    m_droppedBytes += cut;
    m_droppedLines += OutputChunks::lineBreaks(QByteArrayView(m_tail).first(cut));
    m_tail.remove(0, cut);
}

QString HeadTailText::text() const
{
    // The trim of trimTail(), on a view, so reading never changes the value.
    QByteArrayView tail = m_tail;
    qsizetype droppedBytes = m_droppedBytes;
    qsizetype droppedLines = m_droppedLines;
    // With limits 2 and 3, "abcdefgh" stores "ab" and "cdefgh"; six bytes is not over twice 3, so
    // nothing was trimmed yet, and "cde" is dropped here, giving "0 lines".
    if (const qsizetype excess = tail.size() - m_tailLimit; excess >= 1) {
        const qsizetype cut = OutputChunks::scalarBoundary(tail, excess);
        droppedBytes += cut;
        droppedLines += OutputChunks::lineBreaks(tail.first(cut));
        tail = tail.sliced(cut);
    }
    QByteArray result = m_head;
    if (droppedBytes >= 1) {
        if (!result.endsWith('\n'))
            result.append('\n');
        result.append("\u2026 ");
        result.append(QByteArray::number(droppedLines));
        result.append(droppedLines == 1 ? " line" : " lines");
        result.append(" of output omitted \u2026\n");
    }
    result.append(tail);
    return QString::fromUtf8(result);
}

void PrintTo(const HeadTailText &value, std::ostream *out)
{
    *out << "HeadTailText{head " << value.m_headLimit << ": \"" << value.m_head.toStdString() << "\", tail "
         << value.m_tailLimit << ": \"" << value.m_tail.toStdString() << "\", headFull " << value.m_headFull
         << ", dropped " << value.m_droppedBytes << " bytes, " << value.m_droppedLines << " lines}";
}

} // namespace vesk
