#pragma once

#include <QHashFunctions>

#include <cmath>
#include <ostream>

namespace vesk {

// An interval of one plot axis: the value at its start (left or bottom) and
// at its end (right or top).
struct PlotSpan {
    double from = 0;
    double to = 0;

    constexpr PlotSpan() noexcept = default;
    constexpr PlotSpan(double from, double to) noexcept : from(from), to(to) {}

    constexpr double length() const noexcept { return to - from; }
    constexpr double center() const noexcept { return (from + to) * 0.5; }
    bool isUsable() const noexcept { return from != to && std::isfinite(from) && std::isfinite(to); }

    friend constexpr bool operator==(const PlotSpan &, const PlotSpan &) = default;
    friend void PrintTo(const PlotSpan &span, std::ostream *os) { *os << "[" << span.from << ", " << span.to << "]"; }
};

inline size_t qHash(const PlotSpan &span, size_t seed = 0) noexcept
{
    // 0 and -0 compare equal, so they must hash alike.
    return qHashMulti(seed, span.from == 0 ? 0.0 : span.from, span.to == 0 ? 0.0 : span.to);
}

} // namespace vesk
