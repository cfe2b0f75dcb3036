/*
 * Converts the appearance choice to and from its stored string and puts it into effect on the
 * whole application. apply() first makes sure the platform's palette has been captured, then
 * installs the Fusion style, then sets the palette for the choice. That order is needed because
 * the captured palette is what the System choice returns to, and both later steps can replace the
 * application's palette.
 */
#include "Preferences/AppAppearance.h"

#include "Preferences/Preferences.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace vesk::AppAppearances {

namespace {

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x26, 0x26, 0x28);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xe8, 0xe8, 0xea);
    const QColor disabled(0x80, 0x80, 0x84);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2f));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x36));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x6a, 0xa8, 0xff));
    // The default Light is white: Fusion's bevels and the etch under
    // disabled menu text would glare on dark.
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4e));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x44));
    palette.setColor(QPalette::Mid, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Shadow, Qt::black);
    // setColor() without a group writes the active, inactive and disabled groups alike, so these
    // disabled colours must come after the general ones or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    // With the window's own colour the etch under disabled text disappears into the background.
    palette.setColor(QPalette::Disabled, QPalette::Light, window);
    return palette;
}

// The platform theme's palette, as the application had it before we first
// forced one.
const QPalette &systemPalette()
{
    // Captured once, on the first call, and kept for the whole process. That call must therefore
    // come before any setPalette() of ours, or a forced palette would pass for the platform's.
    static const QPalette palette = QApplication::palette();
    return palette;
}

} // namespace

QList<AppAppearance> all()
{
    return {AppAppearance::System, AppAppearance::Light, AppAppearance::Dark};
}

QString rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::System: return QStringLiteral("system");
    case AppAppearance::Light: return QStringLiteral("light");
    case AppAppearance::Dark: return QStringLiteral("dark");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new enumerator lacks its case.
    return QStringLiteral("system");
}

QString title(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::System: return QStringLiteral("Match System");
    case AppAppearance::Light: return QStringLiteral("Light");
    case AppAppearance::Dark: return QStringLiteral("Dark");
    }
    return {};
}

std::optional<AppAppearance> fromRawValue(const QString &raw)
{
    // Searching all() keeps this the exact inverse of rawValue(). The match is case-sensitive:
    // "dark" is found, "Dark" gives none. A new appearance must be added to all() too, or its
    // stored value would not be read back.
    for (AppAppearance appearance : all()) {
        if (rawValue(appearance) == raw)
            return appearance;
    }
    return std::nullopt;
}

QPalette lightPalette()
{
    // Leaving early also keeps systemPalette() from capturing a palette before there is an
    // application, which would then stay for good.
    if (!qApp)
        return QPalette();
    return systemPalette();
}

bool isDark(const QPalette &palette)
{
    // Judges by the background of text fields: the dark palette's base has a lightness of about
    // 0.12 and is dark, white has 1. Exactly 0.5 counts as light.
    return palette.color(QPalette::Base).lightnessF() < 0.5;
}

AppAppearance current(const Preferences &preferences)
{
    return preferences.appearance();
}

void apply(AppAppearance appearance)
{
    if (!qApp)
        return;
    const QPalette &system = systemPalette();
    // Fusion draws both palettes faithfully on every platform theme.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    switch (appearance) {
    case AppAppearance::System:
        // Qt 6.4 has no colour-scheme query; follow the platform's palette.
        QApplication::setPalette(system);
        break;
    case AppAppearance::Light:
        // Asked of the style in force after the step above: Fusion's palette, or that of the
        // previous style if Fusion could not be created.
        QApplication::setPalette(QApplication::style()->standardPalette());
        break;
    case AppAppearance::Dark:
        QApplication::setPalette(darkPalette());
        break;
    }
}

} // namespace vesk::AppAppearances
