#pragma once

#include "RSyntax/RLineRange.h"
#include "RSyntax/TextRange.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

// A run of whole lines: 0-based `lines` (both ends included) and their text
// `range` (UTF-16), from the first line's start to one unit before the
// start of the line after the last, or to the end of the text.
struct RTextSpan {
    RLineRange lines;
    TextRange range;

    friend constexpr bool operator==(const RTextSpan &, const RTextSpan &) = default;
};

inline size_t qHash(const RTextSpan &span, size_t seed = 0) noexcept
{
    return qHashMulti(seed, span.lines.lower, span.lines.upper, span.range.location, span.range.length);
}

inline void PrintTo(const RTextSpan &span, std::ostream *os)
{
    *os << "lines " << span.lines.lower << "..." << span.lines.upper << " range (" << span.range.location
        << ", " << span.range.length << ")";
}

} // namespace vesk
