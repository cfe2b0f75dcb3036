#pragma once

#include "Console/ANSIStyle.h"
#include "Support/StyledText.h"

#include <QColor>
#include <QString>

class QPalette;

namespace vesk {

// Console output with ANSI SGR sequences as styled text, for the console
// rows. The sequences are parsed by ANSIText; the colours follow the
// palette of the view that draws.
namespace ANSIAttributed {

// `fontSize` in points, with no lower limit; `base` colours runs without a
// foreground of their own.
StyledText make(const QString &text, qreal fontSize, const QColor &base, const QPalette &palette);
// Palette numbers 0–15 pick system colours (bright as normal), 16–231 the
// colour cube, 232–255 the grey ramp over the label colour.
QColor color(const ANSIStyle::Color &color, const QPalette &palette);

} // namespace ANSIAttributed

} // namespace vesk
