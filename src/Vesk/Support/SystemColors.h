#pragma once

#include <QColor>

class QPalette;

namespace vesk {

// The desktop's named colours, resolved for the palette a view paints
// with. Those the palette has a role for come from it; the rest have fixed
// light and dark values.
namespace SystemColors {

// `color` with its alpha set to `alpha` (0–1).
QColor withAlpha(QColor color, qreal alpha);

// Primary text.
QColor label(const QPalette &palette);
// Text of lesser weight: comments, operators, line numbers.
QColor secondaryLabel(const QPalette &palette);
// Faint text: timings and numbering.
QColor tertiaryLabel(const QPalette &palette);
// The faintest text: placeholder bars of cells still loading.
QColor quaternaryLabel(const QPalette &palette);
// Behind tables and their headers.
QColor controlBackground(const QPalette &palette);
// Hairlines between areas.
QColor separator(const QPalette &palette);
// Behind editable text.
QColor textBackground(const QPalette &palette);
QColor placeholderText(const QPalette &palette);
// The selection colour.
QColor accent(const QPalette &palette);
// The marks of a chart (bars, their baseline): the accent at `opacity`
// over `background`, moved just far enough to stand 3 : 1 apart from it,
// as a control's graphics must; opaque.
QColor chartInk(const QPalette &palette, qreal opacity, const QColor &background);
// Behind found text.
QColor findHighlight(const QPalette &palette);
QColor red(const QPalette &palette);
QColor green(const QPalette &palette);
QColor orange(const QPalette &palette);
QColor blue(const QPalette &palette);
QColor purple(const QPalette &palette);
QColor teal(const QPalette &palette);
QColor pink(const QPalette &palette);
QColor yellow(const QPalette &palette);
QColor indigo(const QPalette &palette);
QColor brown(const QPalette &palette);
QColor mint(const QPalette &palette);

} // namespace SystemColors

} // namespace vesk
