#pragma once

#include "RSyntax/RMarkdownOutline.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>
#include <ostream>

namespace vesk {

// The block structure of R Markdown and Quarto documents: YAML front matter
// on the first line, ATX headings and backtick-fenced code chunks. Line by
// line (`classify`, carrying a LineState) or over a whole text (`scan`).
// Besides fences indented up to three spaces, a fence with braces may stand
// behind any run of spaces and tabs, as knitr runs chunks under list items.
namespace RMarkdownScanner {

// The scanner's state at the start of a line.
struct LineState {
    enum class Kind : quint8 { documentStart, frontMatter, text, chunk };
    Kind kind = Kind::documentStart;
    // chunk only: the opening fence's backtick count (at least 3), whether
    // the chunk's engine is R, and whether its fence stood deeper than three
    // spaces (a chunk under a list item), so its closing fence may too.
    qint64 fence = 0;
    bool isR = false;
    bool indented = false;

    static constexpr LineState documentStart() noexcept { return {}; }
    static constexpr LineState frontMatter() noexcept { return {Kind::frontMatter, 0, false, false}; }
    static constexpr LineState text() noexcept { return {Kind::text, 0, false, false}; }
    static constexpr LineState chunk(qint64 fence, bool isR, bool indented = false) noexcept
    {
        return {Kind::chunk, fence, isR, indented};
    }

    constexpr bool isChunk() const noexcept { return kind == Kind::chunk; }

    friend constexpr bool operator==(const LineState &, const LineState &) = default;
};

// What one line is.
struct LineKind {
    enum class Kind : quint8 { heading, chunkHeader, code, frontMatter, chunkFence, text };
    Kind kind = Kind::text;
    // heading: 1…6.
    qint64 level = 0;
    // chunkHeader and code: the chunk's engine is R.
    bool isR = false;

    static constexpr LineKind heading(qint64 level) noexcept { return {Kind::heading, level, false}; }
    static constexpr LineKind chunkHeader(bool isR) noexcept { return {Kind::chunkHeader, 0, isR}; }
    static constexpr LineKind code(bool isR) noexcept { return {Kind::code, 0, isR}; }
    static constexpr LineKind frontMatter() noexcept { return {Kind::frontMatter, 0, false}; }
    static constexpr LineKind chunkFence() noexcept { return {Kind::chunkFence, 0, false}; }
    static constexpr LineKind text() noexcept { return {}; }

    friend constexpr bool operator==(const LineKind &, const LineKind &) = default;
};

struct Classification {
    LineKind kind;
    LineState next;

    friend constexpr bool operator==(const Classification &, const Classification &) = default;
};

// One line: buffer[from, to), its terminator optionally included.
Classification classify(const char16_t *buffer, qint64 from, qint64 to, LineState state) noexcept;
// The rules for a line in the text state.
Classification classifyText(const char16_t *buffer, qint64 from, qint64 to) noexcept;
// Whether the code units after a chunk header's "{" name the R engine.
bool engineIsR(const char16_t *buffer, qint64 from, qint64 to) noexcept;

struct ChunkHeader {
    QString engine;
    std::optional<QString> label;

    friend bool operator==(const ChunkHeader &, const ChunkHeader &) = default;
};
// Engine (case kept, "" when none) and label of a trimmed header line.
ChunkHeader parseHeader(const QString &header);

RMarkdownOutline scan(QStringView text);

inline size_t qHash(const LineState &state, size_t seed = 0) noexcept
{
    return qHashMulti(seed, quint8(state.kind), state.fence, state.isR, state.indented);
}

inline size_t qHash(const LineKind &kind, size_t seed = 0) noexcept
{
    return qHashMulti(seed, quint8(kind.kind), kind.level, kind.isR);
}

inline void PrintTo(const LineState &state, std::ostream *os)
{
    static const char *const names[] = {"documentStart", "frontMatter", "text", "chunk"};
    *os << names[int(state.kind)];
    if (state.isChunk())
        *os << "(fence: " << state.fence << ", isR: " << state.isR << (state.indented ? ", indented" : "") << ")";
}

inline void PrintTo(const LineKind &kind, std::ostream *os)
{
    static const char *const names[] = {"heading", "chunkHeader", "code", "frontMatter", "chunkFence", "text"};
    *os << names[int(kind.kind)];
    if (kind.kind == LineKind::Kind::heading)
        *os << "(" << kind.level << ")";
    else if (kind.kind == LineKind::Kind::chunkHeader || kind.kind == LineKind::Kind::code)
        *os << "(isR: " << kind.isR << ")";
}

inline void PrintTo(const Classification &c, std::ostream *os)
{
    PrintTo(c.kind, os);
    *os << " -> ";
    PrintTo(c.next, os);
}

} // namespace RMarkdownScanner

} // namespace vesk
