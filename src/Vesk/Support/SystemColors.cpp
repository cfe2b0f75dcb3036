#include "Support/SystemColors.h"

#include "App/AppAppearance.h"
#include "Support/DynamicColor.h"

#include <QPalette>

namespace vesk::SystemColors {

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QColor label(const QPalette &palette)
{
    return palette.color(QPalette::Text);
}

QColor secondaryLabel(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::Text), AppAppearances::isDark(palette) ? 0.55 : 0.5);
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

QColor findHighlight(const QPalette &palette)
{
    static const DynamicColor color = DynamicColor::fromRgb(0xFFFF00, 0xFFD60A);
    return color.resolved(palette);
}

QColor red(const QPalette &palette)
{
    static const DynamicColor color = DynamicColor::fromRgb(0xFF3B30, 0xFF453A);
    return color.resolved(palette);
}

QColor green(const QPalette &palette)
{
    static const DynamicColor color = DynamicColor::fromRgb(0x34C759, 0x30D158);
    return color.resolved(palette);
}

QColor orange(const QPalette &palette)
{
    static const DynamicColor color = DynamicColor::fromRgb(0xFF9500, 0xFF9F0A);
    return color.resolved(palette);
}

QColor blue(const QPalette &palette)
{
    static const DynamicColor color = DynamicColor::fromRgb(0x007AFF, 0x0A84FF);
    return color.resolved(palette);
}

QColor purple(const QPalette &palette)
{
    static const DynamicColor color = DynamicColor::fromRgb(0xAF52DE, 0xBF5AF2);
    return color.resolved(palette);
}

QColor teal(const QPalette &palette)
{
    static const DynamicColor color = DynamicColor::fromRgb(0x30B0C7, 0x40C8E0);
    return color.resolved(palette);
}

} // namespace vesk::SystemColors
