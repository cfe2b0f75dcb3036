/*
 * Fixes a widget at one pixel across its thin side, lets it stretch along the other and fills it
 * whole, taking the colour from the palette at each paint, so none is stored.
 */
#include "Views/Divider.h"

#include "Support/SystemColors.h"

#include <QPainter>

namespace vesk {

Divider::Divider(qreal opacity, QWidget *parent, Qt::Orientation orientation) : QWidget(parent), m_opacity(opacity)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.fillRect(rect(), SystemColors::separator(palette()));
}

} // namespace vesk
