#pragma once

#include <QColor>

class QWidget;

namespace vesk {

namespace WidgetInk {

// Gives a label-like widget its text colour. Both text roles are set: a
// widget inside a scroll area's viewport draws with the Text role, since
// its foreground follows the viewport's Base background.
void setTextColor(QWidget *widget, const QColor &color);

} // namespace WidgetInk

} // namespace vesk
