/*
 * Lines widgets up in a row and paints a translucent pill behind them, tinted with the palette's
 * label colour at each repaint.
 */
#include "Views/Plots/PlotCapsule.h"

#include "Support/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

PlotCapsule::PlotCapsule(QWidget *parent) : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 4, 8, 4);
    m_row->setSpacing(2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlotCapsule::add(QWidget *widget)
{
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void PlotCapsule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the outer half of the 1-pixel outline inside the widget, and a
    // radius of half the height turns both ends into semicircles.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    QColor fill = SystemColors::label(palette());
    fill.setAlphaF(0.06f);
    painter.fillPath(path, fill);
    QColor edge = SystemColors::label(palette());
    edge.setAlphaF(0.08f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(path);
}

} // namespace vesk
