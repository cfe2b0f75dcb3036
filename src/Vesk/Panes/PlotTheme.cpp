/*
 * Turns the desktop's highlight and a set of named system colours into the hex strings that
 * describe a plot theme. desktop() gathers the raw colours, accent() settles the leading one,
 * paletteHex() filters the candidates against it, and key() joins the results into one list. Given
 * a Colours value, these derivations depend on nothing else, so equal input gives equal strings.
 */
#include "Panes/PlotTheme.h"

#include "Preferences/AppAppearance.h"
#include "Preferences/Preferences.h"
#include "Support/DynamicColor.h"
#include "Support/SystemColors.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

constexpr double minimumSaturation = 0.15;
constexpr double minimumDistance = 0.18;
constexpr qsizetype paletteSize = 8;

// A palette that SystemColors reads as light.
QPalette lightScheme()
{
    // Both roles are set by hand so that the result does not hang on the application's own
    // palette.
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    return palette;
}

// Straight-line distance in RGB, from 0 for equal colours to about 1.73 between black and white. A
// difference in one channel alone passes minimumDistance from 46 of 255 steps (0.1804), not at 45
// (0.1765).
double distance(const PlotTheme::Rgb &a, const PlotTheme::Rgb &b)
{
    const double r = a.red - b.red;
    const double g = a.green - b.green;
    const double bl = a.blue - b.blue;
    return std::sqrt(r * r + g * g + bl * bl);
}

int component(double value)
{
    // The clamp keeps the result within 0 to 255, which hex() needs for its two digits per
    // component: 0.5 gives 127.5, rounded to 128, and 1.2 gives 255.
    const double scaled = std::round(std::clamp(value, 0.0, 1.0) * 255);
    return int(scaled);
}

} // namespace

PlotTheme::Rgb PlotTheme::Rgb::of(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return Rgb{rgb.redF(), rgb.greenF(), rgb.blueF()};
}

PlotTheme::Colours PlotTheme::desktop()
{
    const QPalette light = lightScheme();
    Colours colours;
    colours.accent = Rgb::of(AppAppearances::lightPalette().color(QPalette::Active, QPalette::Highlight));
    colours.blue = Rgb::of(SystemColors::blue(light));
    // The order matters: paletteHex() takes candidates from the front and stops when the palette
    // is full.
    for (QColor (*named)(const QPalette &) :
         {&SystemColors::blue, &SystemColors::orange, &SystemColors::green, &SystemColors::pink,
          &SystemColors::purple, &SystemColors::teal, &SystemColors::yellow, &SystemColors::indigo,
          &SystemColors::brown, &SystemColors::red, &SystemColors::mint}) {
        colours.candidates.append(Rgb::of(named(light)));
    }
    return colours;
}

bool PlotTheme::isModern(const Preferences &preferences)
{
    return preferences.modernPlots();
}

PlotTheme::Rgb PlotTheme::accent(const Colours &colours)
{
    // HSV saturation is the spread of the components over the largest: (0.50, 0.50, 0.55) gives
    // about 0.09, below the minimum, so blue replaces it.
    const double saturation =
        QColor::fromRgbF(float(colours.accent.red), float(colours.accent.green), float(colours.accent.blue))
            .hsvSaturationF();
    return saturation < minimumSaturation ? colours.blue : colours.accent;
}

QString PlotTheme::accentHex(const Colours &colours)
{
    return hex(accent(colours));
}

QStringList PlotTheme::paletteHex(const Colours &colours)
{
    const Rgb first = accent(colours);
    QStringList palette{hex(first)};
    for (const Rgb &candidate : colours.candidates) {
        if (palette.size() >= paletteSize)
            break;
        // Candidates are measured against the leading colour only, not against each other. When
        // blue leads, the blue candidate is at distance 0 and drops out, so no colour follows
        // itself.
        if (distance(candidate, first) > minimumDistance)
            palette.append(hex(candidate));
    }
    return palette;
}

QString PlotTheme::hex(const Rgb &colour)
{
    return QStringLiteral("#%1%2%3")
        .arg(component(colour.red), 2, 16, QLatin1Char('0'))
        .arg(component(colour.green), 2, 16, QLatin1Char('0'))
        .arg(component(colour.blue), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString PlotTheme::hex(const DynamicColor &colour, bool dark)
{
    return hex(Rgb::of(colour.resolved(dark)));
}

QStringList PlotTheme::key(bool modern, const Colours &colours)
{
    // The accent appears twice, here and as the palette's first entry, so the list has at most ten
    // strings.
    QStringList list{modern ? QStringLiteral("on") : QStringLiteral("off"), accentHex(colours)};
    list += paletteHex(colours);
    return list;
}

} // namespace vesk
