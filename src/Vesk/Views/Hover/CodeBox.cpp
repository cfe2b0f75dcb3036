/*
 * Paints its background from the current palette at each paint event, so a new palette shows at
 * the next repaint, while the layout's margins keep the content clear of the rounded corners.
 */
#include "Views/Hover/CodeBox.h"

#include "Support/SystemColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vesk {

CodeBox::CodeBox(QWidget *content, QWidget *parent) : QFrame(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(content);
}

void CodeBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor tint = SystemColors::label(palette());
    tint.setAlphaF(0.05f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, tint);
}

} // namespace vesk
