/*
 * Paints a rounded square of fixed size, reading the accent from the palette at each paint so that
 * a repaint after a palette change uses the new colour.
 */
#include "Views/Assistant/AccentTile.h"

#include "Support/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

AccentTile::AccentTile(int side, qreal radius, float alpha, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_alpha(alpha)
{
    setFixedSize(side, side);
}

void AccentTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::accent(palette());
    // Replaces the accent's own alpha: 0.1 lets nine tenths of the background show through.
    fill.setAlphaF(m_alpha);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(shape, fill);
}

} // namespace vesk
