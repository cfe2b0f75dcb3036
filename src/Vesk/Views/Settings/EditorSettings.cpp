/*
 * Fills the form for editor settings entirely through the helpers of SettingsForm, with no state
 * or signal handling of its own. Each control is given a label, a preference key and a getter for
 * the current value. The key is a plain string that the compiler cannot check against the getter,
 * so the two must be kept naming the same preference.
 */
#include "Views/Settings/EditorSettings.h"

#include "Views/Settings/SettingsSection.h"

namespace vesk {

namespace {

// Keeps one decimal so that half points stay visible: 12.5 gives "12.5 pt" and 13 gives "13.0 pt".
QString points(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" pt");
}

} // namespace

EditorSettings::EditorSettings(Preferences &preferences, QWidget *parent) : SettingsForm(preferences, parent)
{
    SettingsSection *text = addSection(QStringLiteral("Text"));
    // Both font sizes take their bounds from Preferences::fontSizeRange, so a change there affects
    // the two steppers alike.
    addStepper(text, QStringLiteral("Editor font size"), QStringLiteral("editorFontSize"),
               Preferences::fontSizeRange.first, Preferences::fontSizeRange.second, 0.5, false,
               &Preferences::editorFontSize, points);
    addStepper(text, QStringLiteral("Console font size"), QStringLiteral("consoleFontSize"),
               Preferences::fontSizeRange.first, Preferences::fontSizeRange.second, 0.5, false,
               &Preferences::consoleFontSize, points);
    // The choices hold qint64 numbers, not text; a stored width other than 2 or 4 equals neither
    // of them.
    addPicker(text, QStringLiteral("Indentation"), QStringLiteral("tabWidth"),
              {{QStringLiteral("2 spaces"), qint64(2)}, {QStringLiteral("4 spaces"), qint64(4)}},
              [](const Preferences &p) { return PreferenceValue(p.tabWidth()); });

    SettingsSection *display = addSection(QStringLiteral("Display"));
    addToggle(display, QStringLiteral("Wrap long lines"), QStringLiteral("wrapLines"), &Preferences::wrapLines);
    addToggle(display, QStringLiteral("Show line numbers"), QStringLiteral("showLineNumbers"),
              &Preferences::showLineNumbers);
    addToggle(display, QStringLiteral("Highlight the current line"), QStringLiteral("highlightCurrentLine"),
              &Preferences::highlightCurrentLine);

    SettingsSection *typing = addSection(QStringLiteral("Typing"));
    addToggle(typing, QStringLiteral("Close brackets and quotes automatically"), QStringLiteral("autoCloseBrackets"),
              &Preferences::autoCloseBrackets);
    addToggle(typing, QStringLiteral("Show syntax errors while typing"), QStringLiteral("showSyntaxErrors"),
              &Preferences::showSyntaxErrors);
    typing->addNote(QStringLiteral("After a pause in typing, R checks the script, or each R chunk, for syntax errors. "
                                   "It never runs the code."));
}

} // namespace vesk
