#pragma once

#include <QColor>
#include <QStringView>

// An opaque sRGB colour from a text of the form #RRGGBB.
namespace vesk::HexColor {

// Every "#" at either end is dropped and the rest read as a base-16
// number, an optional "+" first; bits above the red byte are ignored.
// Text that does not read gives black.
QColor color(QStringView text);

} // namespace vesk::HexColor
