#pragma once

#include <QFont>

namespace vesk {

// Fonts sized the way the rest of the system gives sizes: in points of 1/72
// inch on a 72-dpi design grid, so a 13-point font is 13 pixels high at
// 100 % scale whatever the screen's logical dpi.
namespace SystemFonts {

// The desktop's fixed-pitch font at `points`, in the given weight.
QFont monospaced(qreal points, QFont::Weight weight = QFont::Normal);
// The desktop's user-interface font at `points`, in the given weight.
QFont system(qreal points, QFont::Weight weight = QFont::Normal);
// The point size to give a QFont for `points` of the design grid.
qreal qtPointSize(qreal points);

} // namespace SystemFonts

} // namespace vesk
