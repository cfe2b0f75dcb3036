#pragma once

#include <QColor>
#include <QPalette>

class QPainter;
class QPainterPath;
class QWidget;

namespace vesk {

// The opaque look of everything drawn over a plot image: the image is
// always on white, so these keep a light scheme of their own in any
// appearance.
namespace PlotCalloutStyle {

QPalette palette();
QColor text();
QColor secondaryText();
// White at 92 % with a 0.5-point outline in black at 8 %.
void paintBacking(QPainter &painter, const QPainterPath &shape);
// Black at 12 %, radius 6, 2 points down.
void addShadow(QWidget *widget);
// The call-outs take no mouse events and draw light whatever the
// application's palette.
void makeCallout(QWidget *widget);

} // namespace PlotCalloutStyle

} // namespace vesk
