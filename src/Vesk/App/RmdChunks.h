#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <ostream>

namespace vesk {

// The closed R chunks of R Markdown and Quarto text, as the run commands
// send them. Lines are 1-based.
namespace RmdChunks {

struct Chunk {
    // The lines between the fences as they stand, joined by line feeds,
    // without a final one; empty for a chunk with no lines.
    QString code;
    // The first line after the opening fence.
    qint64 startLine = 0;
    // The last line before the closing fence; startLine - 1 when the chunk
    // has no lines.
    qint64 endLine = 0;

    friend bool operator==(const Chunk &, const Chunk &) = default;
};

// In document order; a chunk still open at the end is left out, and so are
// chunks of other engines ({python}, {rcpp}) and bare fences.
QList<Chunk> all(const QString &text);
// The chunk whose fences enclose `line`, the fence lines included.
std::optional<Chunk> chunk(qint64 line, const QString &text);

inline void PrintTo(const Chunk &chunk, std::ostream *os)
{
    *os << "Chunk{\"" << chunk.code.toStdString() << "\", " << chunk.startLine << "..." << chunk.endLine << "}";
}

} // namespace RmdChunks
} // namespace vesk
