#pragma once

#include "RSyntax/RLineRange.h"
#include "RSyntax/TextRange.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <ostream>

namespace vesk {

// Maps UTF-16 offsets of a text to 0-based lines and back. A line ends at
// LF, at a CR not followed by LF, or at a CR LF pair (one break); a text
// that ends with a break has a last, empty line starting at `length`.
class RLineIndex {
public:
    // What one edit did to the lines: the lines `line` … line + insertedLines
    // of the new text may differ; every later line is an old line shifted by
    // insertedLines − removedLines.
    struct Change {
        qint64 line = 0;
        qint64 removedLines = 0;
        qint64 insertedLines = 0;

        friend constexpr bool operator==(const Change &, const Change &) = default;
    };

    // The index of the empty text.
    RLineIndex() : m_lineStarts{0} {}
    explicit RLineIndex(QStringView text);
    explicit RLineIndex(const QString &text) : RLineIndex(QStringView(text)) {}

    // Strictly ascending, first entry 0.
    const QList<qint64> &lineStarts() const noexcept { return m_lineStarts; }
    qint64 length() const noexcept { return m_length; }
    qint64 lineCount() const noexcept { return m_lineStarts.size(); }

    // The offset is clamped to 0 … length; `length` belongs to the last line.
    qint64 lineContaining(qint64 offset) const noexcept;
    // The line number is clamped to 0 … lineCount − 1 here and below.
    qint64 startOfLine(qint64 line) const noexcept;
    // Up to the next line's start; without the newline one unit less, so
    // the CR of a CR LF line stays inside.
    TextRange rangeOfLine(qint64 line, bool includingNewline) const noexcept;
    // From the line containing the range's start to the line containing its
    // end; a range ending exactly at a line start includes that line.
    RLineRange lines(TextRange range) const noexcept;

    // Reports one edit: `replaced` is the range of the old text, `newText`
    // the text after the edit, whole or any start of it that reaches one
    // unit past the replacement (what is read to place its breaks). Edits
    // must come one at a time, in order.
    Change replaceCharacters(TextRange replaced, qint64 newLength, QStringView newText);

    friend bool operator==(const RLineIndex &, const RLineIndex &) = default;

private:
    QList<qint64> m_lineStarts;
    qint64 m_length = 0;
};

inline size_t qHash(const RLineIndex &index, size_t seed = 0) noexcept
{
    return qHashMulti(seed, index.lineStarts(), index.length());
}

inline void PrintTo(const RLineIndex::Change &change, std::ostream *os)
{
    *os << "Change(line: " << change.line << ", removed: " << change.removedLines
        << ", inserted: " << change.insertedLines << ")";
}

inline void PrintTo(const RLineIndex &index, std::ostream *os)
{
    *os << "RLineIndex(length " << index.length() << ", starts [";
    for (qsizetype i = 0; i < index.lineStarts().size(); ++i)
        *os << (i ? ", " : "") << index.lineStarts()[i];
    *os << "])";
}

} // namespace vesk
