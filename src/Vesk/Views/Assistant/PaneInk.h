#pragma once

#include <QColor>
#include <QPalette>

#include <functional>

class QWidget;

namespace vesk {

// Text colours of the assistant's labels that follow a switch of
// appearance: the colour is taken again from the palette the widget
// inherits whenever that changes.
namespace PaneInk {

using Ink = std::function<QColor(const QPalette &)>;

void follow(QWidget *widget, Ink ink);

} // namespace PaneInk

} // namespace vesk
