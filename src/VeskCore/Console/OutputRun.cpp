#include "Console/OutputRun.h"

#include "Console/ANSIStyle.h"
#include "Console/ANSIText.h"

#include <algorithm>
#include <ostream>

namespace vesk {

OutputRun::OutputRun(qsizetype maxBytes, qsizetype maxLines, qsizetype maxChunks)
    : m_maxBytes(maxBytes),
      m_maxLines(maxLines),
      m_maxChunks(std::max<qsizetype>(maxChunks, 2)),
      m_markerID(QUuid::createUuid())
{
}

namespace {

// Where the kept end of a very long write may begin, at or before `at`: just
// after a line feed close before it, so the terminal's state is that of a
// line start; otherwise not inside a character or an escape sequence.
qsizetype keptEndStart(QStringView output, qsizetype from, qsizetype at, qsizetype reach)
{
    const qsizetype near = std::max(from, at - reach);
    const qsizetype lineFeed = output.sliced(near, at - near).lastIndexOf(u'\n');
    if (lineFeed >= 0)
        return near + lineFeed + 1;
    if (at > from && output[at].isLowSurrogate() && output[at - 1].isHighSurrogate())
        --at;
    const qsizetype escape = output.sliced(std::max(from, at - 32), at - std::max(from, at - 32)).lastIndexOf(u'\x1b');
    return escape >= 0 ? std::max(from, at - 32) + escape : at;
}

} // namespace

bool OutputRun::skipMiddle(QStringView output)
{
    const qsizetype limit = std::max<qsizetype>(m_maxBytes, 16);
    // More than the kept chunks can hold, whatever their bytes: a unit is
    // at least one byte, and the line limit only makes chunks shorter; an
    // end without line feeds is cut into pieces of the line limit.
    qsizetype keptEnd = (m_maxChunks + 1) * limit;
    if (output.size() > keptEnd && !output.sliced(output.size() - keptEnd).contains(u'\n'))
        keptEnd = (m_maxChunks + 1) * std::clamp<qsizetype>(OutputChunks::maxLineBytes, 16, limit);
    qsizetype head = 0;
    if (m_chunks.size() < 2) {
        // The first chunk, which stays, is filled and cut first.
        head = limit + 64;
    }
    if (output.size() <= head + 3 * keptEnd)
        return false;
    const qsizetype start = keptEndStart(output, head, output.size() - keptEnd, keptEnd);
    const QStringView middle = output.sliced(head, start - head);
    // A carriage return or an erase right before the kept end could reach
    // back into text that is dropped here: only a line feed makes it safe.
    const bool atLineStart = start > 0 && output[start - 1] == u'\n';
    if (!atLineStart && (ConsoleText::reachesBack(middle) || ConsoleText::reachesBack(output.sliced(start))))
        return false;
    if (head > 0)
        write(output.first(head));
    // Everything after the first chunk, and the middle, goes the way the
    // chunk limit would take it: counted, never cut into chunks.
    const QString live = m_chunks.last().text;
    for (qsizetype k = 1; k < m_chunks.size(); ++k)
        m_omittedLines += OutputChunks::lineBreaks(m_chunks[k].text);
    m_omittedChunks += m_chunks.size() - 1 + std::max<qsizetype>(1, middle.size() / limit);
    m_omittedLines += OutputChunks::lineBreaks(middle);
    m_chunks.remove(1, m_chunks.size() - 1);
    const ANSIStyle style = middle.contains(u'\x1b') ? ANSIText::endStyle(live + middle.toString())
                                                     : ANSIText::endStyle(live);
    m_chunks.append(Chunk{QUuid::createUuid(), style.isPlain() ? QString() : ANSIText::sequence(style)});
    m_cursor = {};
    write(output.sliced(start));
    return true;
}

void OutputRun::write(QStringView output)
{
    if (skipMiddle(output))
        return;
    if (m_chunks.isEmpty())
        m_chunks.append(Chunk{QUuid::createUuid(), QString()});
    Chunk &live = m_chunks.last();
    live.text = ConsoleText::appending(output, std::move(live.text), m_cursor);
    OutputChunks::Split pieces = OutputChunks::split(live.text, m_maxBytes, m_maxLines, OutputChunks::maxLineBytes);
    if (pieces.frozen.isEmpty())
        return;
    // `live` keeps its identifier: the first piece was already shown in it.
    live.text = std::move(pieces.frozen.first());
    for (qsizetype k = 1; k < pieces.frozen.size(); ++k)
        m_chunks.append(Chunk{QUuid::createUuid(), std::move(pieces.frozen[k])});
    m_chunks.append(Chunk{QUuid::createUuid(), std::move(pieces.live)});
    // The first chunk holds the start of the output, which stays.
    const qsizetype excess = m_chunks.size() - m_maxChunks;
    if (excess > 0) {
        for (qsizetype k = 1; k <= excess; ++k)
            m_omittedLines += OutputChunks::lineBreaks(m_chunks[k].text);
        m_omittedChunks += excess;
        m_chunks.remove(1, excess);
    }
}

QString OutputRun::text() const
{
    QString joined;
    for (const Chunk &chunk : m_chunks)
        joined += chunk.text;
    return joined;
}

void PrintTo(const OutputRun::Chunk &chunk, std::ostream *out)
{
    *out << "Chunk{" << chunk.id.toString(QUuid::WithoutBraces).toStdString() << ", \"" << chunk.text.toStdString()
         << "\"}";
}

} // namespace vesk
