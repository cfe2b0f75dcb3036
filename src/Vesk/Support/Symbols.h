#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vesk {

// The symbols the views name (by the system symbol names the designs use,
// "xmark.octagon.fill"), drawn from bundled SVG shapes in one colour.
namespace Symbols {

// Whether a shape is bundled for the name.
bool has(const QString &name);
// The symbol `points` high and wide in `color`, at the device pixel ratio;
// a transparent pixmap for an unknown name.
QPixmap pixmap(const QString &name, qreal points, const QColor &color, qreal devicePixelRatio = 1);
// An icon for buttons: the normal colour and a faded one when disabled.
QIcon icon(const QString &name, const QColor &color, qreal points = 16);

} // namespace Symbols

} // namespace vesk
