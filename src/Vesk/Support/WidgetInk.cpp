/*
 * Changes two roles in a copy of the widget's palette and sets it back, leaving the other roles'
 * colours alone.
 */
#include "Support/WidgetInk.h"

#include <QPalette>
#include <QWidget>

namespace vesk::WidgetInk {

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace vesk::WidgetInk
