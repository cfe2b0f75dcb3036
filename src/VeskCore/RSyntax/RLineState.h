#pragma once

#include "RSyntax/RMarkdownScanner.h"
#include "RSyntax/RTokenizer.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

// The lexer's state at the start of a line: the R Markdown scanner's and
// the R tokenizer's. Equal states end re-lexing.
struct RLineState {
    RMarkdownScanner::LineState markdown;
    RTokenizer::State r;

    static constexpr RLineState initial() noexcept { return {}; }
    constexpr bool isInsideChunk() const noexcept { return markdown.isChunk(); }

    friend constexpr bool operator==(const RLineState &, const RLineState &) = default;
};

inline size_t qHash(const RLineState &state, size_t seed = 0) noexcept
{
    return qHashMulti(seed, state.markdown, state.r);
}

inline void PrintTo(const RLineState &state, std::ostream *os)
{
    PrintTo(state.markdown, os);
    *os << " / ";
    PrintTo(state.r, os);
}

} // namespace vesk
