#pragma once

#include "RSyntax/RLineRange.h"
#include "RSyntax/TextRange.h"

#include <QHashFunctions>
#include <QString>

#include <optional>
#include <ostream>

namespace vesk {

// One backtick-fenced code chunk. Lines are 0-based, ranges UTF-16; a line's
// content runs from its start to one unit before the next line's start.
struct RMarkdownChunk {
    // Lines strictly between header and closing fence: [lowerBound, upperBound).
    struct CodeLines {
        qint64 lowerBound = 0;
        qint64 upperBound = 0;

        constexpr bool isEmpty() const noexcept { return upperBound <= lowerBound; }
        constexpr qint64 count() const noexcept { return isEmpty() ? 0 : upperBound - lowerBound; }
        constexpr bool contains(qint64 line) const noexcept { return line >= lowerBound && line < upperBound; }

        friend constexpr bool operator==(const CodeLines &, const CodeLines &) = default;
    };

    QString engine;
    std::optional<QString> label;
    // The header line trimmed of white space and line breaks.
    QString header;
    bool isR = false;
    bool isClosed = false;
    // Header line through closing fence, or through the last line when unclosed.
    RLineRange lines;
    CodeLines codeLines;
    TextRange range;
    TextRange headerRange;
    // Empty without code lines: at the closing fence's start, or at the end
    // of the text for an unclosed chunk.
    TextRange codeRange;

    friend bool operator==(const RMarkdownChunk &, const RMarkdownChunk &) = default;
};

inline size_t qHash(const RMarkdownChunk &c, size_t seed = 0) noexcept
{
    return qHashMulti(seed, c.engine, c.label.value_or(QString()), c.label.has_value(), c.header, c.isR,
                      c.isClosed, c.lines, c.codeLines.lowerBound, c.codeLines.upperBound, c.range,
                      c.headerRange, c.codeRange);
}

inline void PrintTo(const RMarkdownChunk &c, std::ostream *os)
{
    *os << "chunk \"" << c.header.toStdString() << "\" engine \"" << c.engine.toStdString() << "\""
        << (c.label ? " label \"" + c.label->toStdString() + "\"" : std::string()) << " lines "
        << c.lines.lower << "..." << c.lines.upper << (c.isClosed ? "" : " unclosed");
}

} // namespace vesk
