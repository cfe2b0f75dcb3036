#pragma once

#include "Console/ConsoleText.h"
#include "Console/OutputChunks.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <iosfwd>

namespace vesk {

// The output of one stream of one console cell, kept as chunks of bounded
// size (limits in UTF-8 bytes and line feeds; a long line is cut into
// pieces of OutputChunks::maxLineBytes). Earlier chunks are frozen; the
// last one is live and still changes as carriage returns, backspaces and
// erasing rewrite its last line. When there are too many chunks, the oldest
// after the first are dropped and counted.
class OutputRun {
public:
    struct Chunk {
        // The console item that shows the chunk takes the same identifier.
        QUuid id;
        // May hold SGR sequences; starts with the one in force where it was cut.
        QString text;

        friend bool operator==(const Chunk &, const Chunk &) = default;
    };

    static constexpr qsizetype defaultMaxChunks = 20;

    // A chunk limit below 2 becomes 2; split() raises the other two itself.
    explicit OutputRun(qsizetype maxBytes = OutputChunks::maxBytes, qsizetype maxLines = OutputChunks::maxLines,
                       qsizetype maxChunks = defaultMaxChunks);

    qsizetype maxBytes() const noexcept { return m_maxBytes; }
    qsizetype maxLines() const noexcept { return m_maxLines; }
    qsizetype maxChunks() const noexcept { return m_maxChunks; }

    const QList<Chunk> &chunks() const noexcept { return m_chunks; }
    qsizetype omittedChunks() const noexcept { return m_omittedChunks; }
    // Line feeds in the dropped chunks.
    qsizetype omittedLines() const noexcept { return m_omittedLines; }
    // The identifier of the marker that stands for the dropped chunks.
    QUuid markerID() const noexcept { return m_markerID; }

    // A write far longer than the kept chunks hold (a line of millions of
    // characters) costs what it keeps: its middle, which the chunk limit
    // would drop, is counted (its line feeds, about the chunks it would
    // make) without being cut into chunks.
    void write(QStringView output);

    // The kept chunks joined; dropped chunks leave no trace.
    QString text() const;
    bool isEmpty() const noexcept { return m_chunks.isEmpty(); }

    friend bool operator==(const OutputRun &, const OutputRun &) = default;

private:
    // The long write's way; false, having done nothing, for any other.
    bool skipMiddle(QStringView output);

    qsizetype m_maxBytes;
    qsizetype m_maxLines;
    qsizetype m_maxChunks;
    QList<Chunk> m_chunks;
    qsizetype m_omittedChunks = 0;
    qsizetype m_omittedLines = 0;
    QUuid m_markerID;
    ConsoleText::Cursor m_cursor;
};

void PrintTo(const OutputRun::Chunk &chunk, std::ostream *out);

} // namespace vesk
