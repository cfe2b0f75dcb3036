#pragma once

#include <QList>
#include <QString>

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
// Switches every window of the application at once; needs the
// application object.
void apply(AppAppearance appearance);

} // namespace AppAppearances

} // namespace vesk
