/*
 * Paints a rounded background behind one horizontal row of controls, in colours set by the look
 * chosen at construction.
 */
#include "Views/Controls/Capsule.h"

#include "Support/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

Capsule::Capsule(QWidget *parent, Look look) : QWidget(parent), m_look(look)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 4, 8, 4);
    m_row->setSpacing(2);
    // Fixed both ways, so a parent layout keeps the capsule at the size its row asks for.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // It floats over the script, whose text shows around its ends.
    if (look == Look::floating)
        setAttribute(Qt::WA_TranslucentBackground);
}

void Capsule::add(QWidget *widget)
{
    // Adding to the layout also makes the capsule the widget's parent, so the two are deleted
    // together.
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void Capsule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one-pixel border lies wholly inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    QColor fill;
    QColor edge;
    if (m_look == Look::faint) {
        fill = SystemColors::label(palette());
        fill.setAlphaF(0.06f);
        edge = SystemColors::label(palette());
        edge.setAlphaF(0.08f);
    } else {
        fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.96f);
        edge = SystemColors::separator(palette());
    }
    painter.fillPath(path, fill);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(path);
}

} // namespace vesk
