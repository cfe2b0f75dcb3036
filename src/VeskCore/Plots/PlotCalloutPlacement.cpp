/*
 * Chooses a side of the anchor on each axis separately, then places the rectangle there.
 */
#include "Plots/PlotCalloutPlacement.h"

namespace vesk {

QRectF PlotCalloutPlacement::place(QPointF anchor, const QRectF &image, QSizeF measured, QSizeF size)
{
    const double w = measured.width();
    const double h = measured.height();
    // Left is taken only when right does not fit and left does. With a width of 140 and the anchor
    // at x 100, right needs the image to reach 256.
    const bool right = anchor.x() + offset + w <= image.right() - margin
                    || anchor.x() - offset - w < image.left() + margin;
    const bool below = anchor.y() + offset + h <= image.bottom() - margin
                    || anchor.y() - offset - h < image.top() + margin;
    const double x = right ? anchor.x() + offset : anchor.x() - offset - size.width();
    const double y = below ? anchor.y() + offset : anchor.y() - offset - size.height();
    return QRectF(QPointF(x, y), size);
}

} // namespace vesk
