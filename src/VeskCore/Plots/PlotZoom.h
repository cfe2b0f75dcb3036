#pragma once

#include "Plots/PlotSpan.h"

namespace vesk {

// A plot window: the x and y axis limits in data units (not logarithms, also
// on a log axis). The absence of a zoom means R's own limits.
struct PlotZoom {
    PlotSpan x;
    PlotSpan y;

    friend constexpr bool operator==(const PlotZoom &, const PlotZoom &) = default;
    friend void PrintTo(const PlotZoom &zoom, std::ostream *os)
    {
        *os << "zoom(x ";
        PrintTo(zoom.x, os);
        *os << ", y ";
        PrintTo(zoom.y, os);
        *os << ")";
    }
};

inline size_t qHash(const PlotZoom &zoom, size_t seed = 0) noexcept
{
    return qHashMulti(seed, zoom.x, zoom.y);
}

} // namespace vesk
