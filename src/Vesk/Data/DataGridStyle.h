#pragma once

#include <QFont>

class QWidget;

namespace vesk {

// The data grid's fonts and measures, built once on first use.
namespace DataGridStyle {

constexpr int rowHeight = 22;
constexpr int headerHeight = 52;
constexpr int cornerWidth = 16;

// Values: the fixed-pitch font at 12 points.
const QFont &valueFont();
// NA: the value font in italics, or upright where the family has no italic.
const QFont &naFont();
// Row labels: the fixed font at 11 points, whose digits all have one width.
const QFont &rowLabelFont();
const QFont &headerNameFont();
const QFont &headerTypeFont();
// The advance of "0" in the value font and in the row-label font.
qreal valueCharacterWidth();
qreal rowLabelDigitWidth();

// One device pixel: 1 / the device pixel ratio (taken as at least 1), or
// half a point when there is no window to ask.
qreal hairline(const QWidget *widget);
qreal hairlineFor(qreal devicePixelRatio, bool hasWindow);

} // namespace DataGridStyle

} // namespace vesk
