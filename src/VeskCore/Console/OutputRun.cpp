#include "Console/OutputRun.h"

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

void OutputRun::write(QStringView output)
{
    if (m_chunks.isEmpty())
        m_chunks.append(Chunk{QUuid::createUuid(), QString()});
    Chunk &live = m_chunks.last();
    live.text = ConsoleText::appending(output, std::move(live.text), m_cursor);
    OutputChunks::Split pieces = OutputChunks::split(live.text, m_maxBytes, m_maxLines);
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
