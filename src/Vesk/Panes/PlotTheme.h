#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace vesk {

struct DynamicColor;
class Preferences;

// The style and colours R draws plots with: whether the modern style is
// on, the desktop's accent colour, and a palette of up to eight colours
// that starts with the accent and goes on with named colours far enough
// from it. Colours are taken in their light values whatever the
// application shows, and derived afresh on every use.
namespace PlotTheme {

// sRGB components from 0 to 1.
struct Rgb {
    double red = 0;
    double green = 0;
    double blue = 0;
    static Rgb of(const QColor &color);
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

// The colours a theme is derived from, light values only.
struct Colours {
    Rgb accent;
    Rgb blue;
    // Blue, orange, green, pink, purple, teal, yellow, indigo, brown, red,
    // mint.
    QList<Rgb> candidates;
};

// The desktop's: the accent is the light palette's highlight.
Colours desktop();

bool isModern(const Preferences &preferences);
// The accent, or blue for an accent too grey to stand out (graphite).
Rgb accent(const Colours &colours);
QString accentHex(const Colours &colours = desktop());
QStringList paletteHex(const Colours &colours = desktop());
// #RRGGBB, each component rounded half away from zero.
QString hex(const Rgb &colour);
QString hex(const DynamicColor &colour, bool dark);
// What the workspace sends and remembers: ["on" or "off", accent, palette…].
QStringList key(bool modern, const Colours &colours = desktop());

} // namespace PlotTheme

} // namespace vesk
