#pragma once

#include <QtGlobal>

#include <algorithm>
#include <ostream>

namespace vesk {

// A half-open range of 0-based indexes (rows or pages): lower up to, not
// including, upper. An upper at or below lower is empty.
struct IndexRange {
    qint64 lower = 0;
    qint64 upper = 0;

    constexpr bool isEmpty() const noexcept { return upper <= lower; }
    constexpr qint64 size() const noexcept { return isEmpty() ? 0 : upper - lower; }
    constexpr bool contains(qint64 index) const noexcept { return index >= lower && index < upper; }

    friend constexpr bool operator==(const IndexRange &, const IndexRange &) = default;
    friend void PrintTo(const IndexRange &range, std::ostream *os) { *os << range.lower << "..<" << range.upper; }
};

} // namespace vesk
