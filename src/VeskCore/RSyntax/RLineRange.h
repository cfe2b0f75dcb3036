#pragma once

#include <QHashFunctions>
#include <QtGlobal>

#include <ostream>

namespace vesk {

// A closed range of 0-based line numbers: `lower` and `upper` both included.
struct RLineRange {
    qint64 lower = 0;
    qint64 upper = 0;

    constexpr bool contains(qint64 line) const noexcept { return line >= lower && line <= upper; }
    constexpr qint64 count() const noexcept { return upper - lower + 1; }

    friend constexpr bool operator==(const RLineRange &, const RLineRange &) = default;
};

inline size_t qHash(const RLineRange &range, size_t seed = 0) noexcept
{
    return qHashMulti(seed, range.lower, range.upper);
}

inline void PrintTo(const RLineRange &range, std::ostream *os)
{
    *os << range.lower << "..." << range.upper;
}

} // namespace vesk
