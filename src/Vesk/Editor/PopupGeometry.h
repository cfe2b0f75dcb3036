#pragma once

#include <QRect>
#include <QSize>
#include <QSizeF>

class QWidget;

namespace vesk {

// Where the completion list and the signature hint go, as pure functions
// of the caret's rectangle, the panel's content and the area the panel
// must stay in. Rectangles are in global coordinates, y growing down.
namespace PopupGeometry {

// The completion list's rows are 1.7 times the font size.
int completionRowHeight(qreal fontSize);
// Up to 8 rows show, the rest scroll; the width fits the widest text and
// detail (0 when no item has one) between 200 and 560.
QSize completionSize(qsizetype rows, int rowHeight, qreal textWidth, qreal detailWidth);
// Below the caret's line, its text under the typed token; above the line
// when there is no room below; 4 from the area's sides.
QPoint completionOrigin(const QRect &anchor, const QSize &size, const QRect &area);
// The hint's text wraps at this width.
inline constexpr qreal signatureWrapWidth = 560;
// Its text, with 9 beside it and 5 above and below.
QSize signatureSize(const QSizeF &text);
// Above the call's line, its text under the name; below the line when
// there is no room above; 4 from the area's sides.
QPoint signatureOrigin(const QRect &anchor, const QSize &size, const QRect &area);

// Where a panel placed at `origin` goes when the other panel shows at
// `other` and they would overlap (at the foot of the screen both the list
// and the hint stand above the line): beyond the other, on the same side of
// the caret's line, while it fits in `area`.
QPoint clearOf(const QPoint &origin, const QSize &size, const QRect &anchor, const QRect &other, const QRect &area);

// The area a panel of `window` must stay in: the screen's available
// area, or the window itself where the window system keeps a window's
// place on the screen to itself (Wayland).
QRect area(const QWidget *window);

} // namespace PopupGeometry

} // namespace vesk
