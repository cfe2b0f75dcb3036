#pragma once

#include <optional>

namespace vesk {

// The editor and console split as numbers: how tall the console is for a
// share of the split's height, and the share a drag makes. Heights are in
// device-independent pixels, shares are the console's part of the height.
namespace SplitGeometry {

inline constexpr double defaultShare = 0.36;

// A stored share as the split uses it: one that is not a finite number
// counts as the default; any finite one is kept, the clamping of
// consoleHeight() keeps it in bounds.
double usableShare(double stored);
// max(minBottom, min(total - minTop, total × share)), with the lower bound
// winning in a split too small for both minimums.
double consoleHeight(double total, double share, double minTop, double minBottom);
// The share while the pointer is `y` below the split's top edge, clamped as
// consoleHeight() clamps; none in a split without height.
std::optional<double> dragShare(double y, double total, double minTop, double minBottom);

} // namespace SplitGeometry
} // namespace vesk
