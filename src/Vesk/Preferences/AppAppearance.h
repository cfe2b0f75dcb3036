#pragma once

#include <QList>
#include <QString>

class QPalette;

#include <optional>

namespace vesk {

class Preferences;

// The application appearance setting, stored by its raw value under
// "appearance".
enum class AppAppearance { System, Light, Dark };

namespace AppAppearances {

// In declaration order, as the settings picker lists them.
QList<AppAppearance> all();
QString rawValue(AppAppearance appearance);
QString title(AppAppearance appearance);
// Exact raw values only: the title "Dark" is not "dark".
std::optional<AppAppearance> fromRawValue(const QString &raw);
// What "appearance" holds; anything else, or nothing, is System.
AppAppearance current(const Preferences &preferences);
// Whether a palette is a dark one. Qt 6.4 has no colour-scheme query, so
// the windows, the editor and the text stylers all decide from the palette
// they paint with: dark when its text background is darker than mid grey.
bool isDark(const QPalette &palette);
// The platform's palette as the application started with it: its
// highlight is the desktop's accent colour. Later changes of the desktop
// reach it when the application starts again.
QPalette lightPalette();
// Switches every window of the application at once; needs the
// application object.
void apply(AppAppearance appearance);

} // namespace AppAppearances

} // namespace vesk
