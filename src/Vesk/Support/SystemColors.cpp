/*
 * Derives each colour from the palette passed in and keeps nothing between calls, so a view that
 * asks again after a theme change gets the new colours. Text, base, placeholder and accent are
 * palette roles as they stand; the weaker labels and the separator are the text colour with an
 * alpha chosen by whether the palette is dark. The named hues go through fixed(), which resolves a
 * pair of light and dark values against the palette.
 */
#include "Support/SystemColors.h"

#include "Preferences/AppAppearance.h"
#include "Support/ColorContrast.h"
#include "Support/DynamicColor.h"

#include <QPalette>

namespace vesk::SystemColors {

QColor withAlpha(QColor color, qreal alpha)
{
    // Replaces the alpha and does not scale it: a colour at 0.5 given 0.3 ends at 0.3, not 0.15.
    color.setAlphaF(float(alpha));
    return color;
}

namespace {

// A named colour with its light and dark values.
QColor fixed(const QPalette &palette, quint32 light, quint32 dark)
{
    return DynamicColor::fromRgb(light, dark).resolved(palette);
}

} // namespace

QColor label(const QPalette &palette)
{
    return palette.color(QPalette::Text);
}

QColor secondaryLabel(const QPalette &palette)
{
    // The result is translucent, so the shade seen depends on what lies beneath: black text at 0.5
    // over white shows as mid grey.
    return withAlpha(palette.color(QPalette::Text), AppAppearances::isDark(palette) ? 0.55 : 0.5);
}

QColor tertiaryLabel(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::Text), AppAppearances::isDark(palette) ? 0.35 : 0.3);
}

QColor quaternaryLabel(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::Text), AppAppearances::isDark(palette) ? 0.25 : 0.18);
}

QColor controlBackground(const QPalette &palette)
{
    return palette.color(QPalette::Base);
}

QColor separator(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::Text), AppAppearances::isDark(palette) ? 0.18 : 0.12);
}

QColor textBackground(const QPalette &palette)
{
    return palette.color(QPalette::Base);
}

QColor placeholderText(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}

QColor accent(const QPalette &palette)
{
    return palette.color(QPalette::Highlight);
}

QColor chartInk(const QPalette &palette, qreal opacity, const QColor &background)
{
    // The accent takes its opacity first, so the contrast is judged for the tint and not for the
    // full accent.
    return ColorContrast::readable(withAlpha(accent(palette), opacity), background, 3);
}

// The light value comes first. The dark one equals yellow()'s, so the two colours differ only in a
// light palette.
QColor findHighlight(const QPalette &palette) { return fixed(palette, 0xFFFF00, 0xFFD60A); }
QColor red(const QPalette &palette) { return fixed(palette, 0xFF3B30, 0xFF453A); }
QColor green(const QPalette &palette) { return fixed(palette, 0x34C759, 0x30D158); }
QColor orange(const QPalette &palette) { return fixed(palette, 0xFF9500, 0xFF9F0A); }
QColor blue(const QPalette &palette) { return fixed(palette, 0x007AFF, 0x0A84FF); }
QColor purple(const QPalette &palette) { return fixed(palette, 0xAF52DE, 0xBF5AF2); }
QColor teal(const QPalette &palette) { return fixed(palette, 0x30B0C7, 0x40C8E0); }
QColor pink(const QPalette &palette) { return fixed(palette, 0xFF2D55, 0xFF375F); }
QColor yellow(const QPalette &palette) { return fixed(palette, 0xFFCC00, 0xFFD60A); }
QColor indigo(const QPalette &palette) { return fixed(palette, 0x5856D6, 0x5E5CE6); }
QColor brown(const QPalette &palette) { return fixed(palette, 0xA2845E, 0xAC8E68); }
QColor mint(const QPalette &palette) { return fixed(palette, 0x00C7BE, 0x63E6E2); }

} // namespace vesk::SystemColors
