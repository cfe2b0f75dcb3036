#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where a call-out over a plot image goes: beside its anchor, 12 points off
// on each axis, on the side where it keeps 4 points off the image's edges.
namespace vesk::PlotCalloutPlacement {

inline constexpr double offset = 12;
inline constexpr double margin = 4;
// The size assumed before a call-out was first measured.
inline constexpr QSizeF firstSize{140, 44};

// The call-out's rectangle of `size`. The side is chosen with `measured`,
// the size of the previous layout; one that fits neither side goes right
// (or below).
QRectF place(QPointF anchor, const QRectF &image, QSizeF measured, QSizeF size);

} // namespace vesk::PlotCalloutPlacement
