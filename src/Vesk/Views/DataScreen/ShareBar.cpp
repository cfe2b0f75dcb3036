/*
 * Paints a rounded track over the widget's full width and a fill on top of it. The fill's length
 * is worked out from the fraction and the present width, so it follows a resize with no stored
 * geometry, and colours are read from the palette at each paint.
 */
#include "Views/DataScreen/ShareBar.h"

#include "Data/ColumnInspector.h"
#include "Support/SystemColors.h"

#include <QPainter>

namespace vesk {

ShareBar::ShareBar(double fraction, bool muted, QWidget *parent) : QWidget(parent), m_fraction(fraction), m_muted(muted)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString());
}

double ShareBar::fillWidth() const
{
    return ColumnInspector::shareWidth(m_fraction, width());
}

void ShareBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height / 2.0;
    painter.setBrush(SystemColors::quaternaryLabel(palette()));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    const double fill = fillWidth();
    // A share with no length leaves just the track.
    if (fill <= 0)
        return;
    QColor ink = m_muted ? SystemColors::tertiaryLabel(palette()) : SystemColors::accent(palette());
    // Only the accent fill is made translucent; the muted colour keeps the alpha it has.
    if (!m_muted)
        ink.setAlphaF(0.75f);
    painter.setBrush(ink);
    painter.drawRoundedRect(QRectF(0, 0, fill, height), radius, radius);
}

} // namespace vesk
