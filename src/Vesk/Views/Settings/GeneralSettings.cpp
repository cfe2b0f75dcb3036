/*
 * Fills the form for general settings: appearance, projects, hover, console and agent costs, each
 * control tied to a preference key and a getter through the helpers of SettingsForm. The
 * appearance picker alone passes a further callback, which applies the chosen value to the
 * application.
 */
#include "Views/Settings/GeneralSettings.h"

#include "Preferences/AppAppearance.h"
#include "Views/Settings/SettingsSection.h"

namespace vesk {

GeneralSettings::GeneralSettings(Preferences &preferences, QWidget *parent) : SettingsForm(preferences, parent)
{
    QList<Choice> appearances;
    for (AppAppearance appearance : AppAppearances::all())
        appearances.append({AppAppearances::title(appearance), AppAppearances::rawValue(appearance)});
    // The choices carry raw values, so the getter converts the enum to its raw value as well;
    // otherwise the two could not be compared.
    addPicker(
        addSection(), QStringLiteral("Appearance"), QStringLiteral("appearance"), appearances,
        [](const Preferences &p) { return PreferenceValue(AppAppearances::rawValue(p.appearance())); },
        [](const PreferenceValue &value) {
            // std::get throws if the value does not hold a QString, so the choices must keep
            // string values. A string that fromRawValue does not know falls back to System.
            AppAppearances::apply(AppAppearances::fromRawValue(std::get<QString>(value)).value_or(AppAppearance::System));
        });

    addToggle(addSection(QStringLiteral("Projects")), QStringLiteral("Reopen the last project folder at launch"),
              QStringLiteral("restoreProject"), &Preferences::restoreProject);

    SettingsSection *hover = addSection(QStringLiteral("Hover"));
    // The getter folds negative delays into the -1 of "Never": a stored -5 becomes -1, while 250
    // passes unchanged and equals "Quickly". A delay such as 300 also passes unchanged but equals
    // no entry.
    addPicker(hover, QStringLiteral("Show hover details"), QStringLiteral("hoverDelay"),
              {{QStringLiteral("Instantly"), qint64(120)},
               {QStringLiteral("Quickly"), qint64(250)},
               {QStringLiteral("After a pause"), qint64(600)},
               {QStringLiteral("Never"), qint64(-1)}},
              // Any negative delay turns hover details off.
              [](const Preferences &p) { return PreferenceValue(p.hoverDelay() < 0 ? qint64(-1) : p.hoverDelay()); });
    hover->addNote(QStringLiteral("Rest the pointer on a name in code, the workspace or help to see its value, "
                                  "documentation and connections."));

    SettingsSection *console = addSection(QStringLiteral("Console"));
    addToggle(console, QStringLiteral("Clear the console when R restarts"), QStringLiteral("clearConsoleOnRestart"),
              &Preferences::clearConsoleOnRestart);
    addToggle(console, QStringLiteral("Show which objects each run added or changed"),
              QStringLiteral("showWorkspaceChanges"), &Preferences::showWorkspaceChanges);

    addToggle(addSection(QStringLiteral("Agents")), QStringLiteral("Show cost and usage under the conversation"),
              QStringLiteral("showAgentCosts"), &Preferences::showAgentCosts);
}

} // namespace vesk
