/*
 * Paints a pill-shaped background on a widget passed in, meant to be called while that widget
 * handles its paint event.
 */
#include "Views/Documents/OverlayCapsule.h"

#include "Support/SystemColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace vesk::OverlayCapsule {

void paint(QWidget &bar)
{
    QPainter painter(&bar);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the one pixel border wholly inside the widget.
    const QRectF box = QRectF(bar.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    QColor fill = bar.palette().color(QPalette::Window);
    fill.setAlphaF(0.96f);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(SystemColors::separator(bar.palette()), 1));
    painter.drawPath(capsule);
}

} // namespace vesk::OverlayCapsule
