#include "Views/Divider.h"

#include "Support/SystemColors.h"

#include <QPainter>

namespace vesk {

Divider::Divider(qreal opacity, QWidget *parent) : QWidget(parent), m_opacity(opacity)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.fillRect(rect(), SystemColors::separator(palette()));
}

} // namespace vesk
