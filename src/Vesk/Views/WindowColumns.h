#pragma once

namespace vesk {

// The widths the side columns of a workspace window may take, so that the
// main area keeps a reserve between them.
namespace WindowColumns {

inline constexpr double sidebarMin = 250, sidebarIdeal = 280, sidebarMax = 520;
inline constexpr double inspectorMin = 320, inspectorIdeal = 420, inspectorMax = 760;

// The largest width a column may take beside `other` (the other side
// column's width) in a window `windowWidth` wide: the window less the other
// column and the main area's reserve (400 with the inspector shown, 540
// without), raised to `lower` first and then lowered to `upper`. An unknown
// width (0 or less) gives `upper`.
double columnMax(double lower, double upper, double other, double windowWidth, bool showInspector);

} // namespace WindowColumns
} // namespace vesk
