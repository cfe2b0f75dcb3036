/*
 * Builds light and dark pairs from packed hex values or from components, and picks one by asking
 * AppAppearances whether the palette is dark.
 */
#include "Support/DynamicColor.h"

#include "Preferences/AppAppearance.h"

#include <QPalette>

namespace vesk {

namespace {

QColor fromHex(quint32 value, qreal alpha)
{
    // Bits above the red byte are masked off, so opacity comes only from `alpha`; 0x3366CC gives
    // red 51, green 102 and blue 204.
    QColor color(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

DynamicColor DynamicColor::fromRgb(quint32 light, quint32 dark, qreal lightAlpha, qreal darkAlpha)
{
    return {fromHex(light, lightAlpha), fromHex(dark, darkAlpha)};
}

DynamicColor DynamicColor::fromComponents(qreal lightRed, qreal lightGreen, qreal lightBlue, qreal darkRed,
                                          qreal darkGreen, qreal darkBlue)
{
    return {QColor::fromRgbF(float(lightRed), float(lightGreen), float(lightBlue)),
            QColor::fromRgbF(float(darkRed), float(darkGreen), float(darkBlue))};
}

QColor DynamicColor::resolved(const QPalette &palette) const
{
    return resolved(AppAppearances::isDark(palette));
}

} // namespace vesk
