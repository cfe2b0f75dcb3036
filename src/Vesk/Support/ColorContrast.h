#pragma once

#include <QColor>

namespace vesk {

// Text contrast as the usual guideline measures it (WCAG 2): the ratio of
// two colours' relative luminances, and inks moved just far enough to read.
namespace ColorContrast {

// `ink` (its alpha taken into account) laid over the opaque `background`.
QColor over(const QColor &ink, const QColor &background);
// The contrast ratio of two opaque colours, 1 to 21.
qreal ratio(const QColor &a, const QColor &b);
// `ink` laid over `background`, moved towards black or white (whichever
// stands further from the background) just far enough to reach `wanted`;
// opaque.
QColor readable(const QColor &ink, const QColor &background, qreal wanted = 4.5);

} // namespace ColorContrast

} // namespace vesk
