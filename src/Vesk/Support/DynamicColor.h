#pragma once

#include <QColor>

class QPalette;

namespace vesk {

// A colour with one value for light and one for dark appearance, resolved
// each time it is drawn against the palette it is drawn with, so a switch
// of appearance needs no new colour objects.
struct DynamicColor {
    QColor light;
    QColor dark;

    // sRGB 0xRRGGBB values with their opacities.
    static DynamicColor fromRgb(quint32 light, quint32 dark, qreal lightAlpha = 1, qreal darkAlpha = 1);
    // Components from 0 to 1, opaque.
    static DynamicColor fromComponents(qreal lightRed, qreal lightGreen, qreal lightBlue, qreal darkRed,
                                       qreal darkGreen, qreal darkBlue);

    QColor resolved(bool isDark) const { return isDark ? dark : light; }
    // The dark value when the palette is a dark one (AppAppearances::isDark).
    QColor resolved(const QPalette &palette) const;

    friend bool operator==(const DynamicColor &, const DynamicColor &) = default;
};

} // namespace vesk
