/*
 * Turns the stored preferences into one configuration value and hands it to an editor view, once
 * directly and then on each change signal, rebuilding the whole value every time.
 */
#include "App/EditorPreferences.h"

#include "Preferences/Preferences.h"
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"

namespace vesk::EditorPreferences {

EditorConfiguration scriptEditor(const Preferences &preferences)
{
    return EditorConfiguration(preferences.editorFontSize(), int(preferences.tabWidth()), preferences.wrapLines(),
                               preferences.showLineNumbers(), preferences.highlightCurrentLine(),
                               preferences.autoCloseBrackets());
}

void follow(CodeEditorView &view, Preferences &preferences)
{
    view.setConfiguration(scriptEditor(preferences));
    CodeEditorView *target = &view;
    // The view is the connection's context object, so destroying it ends the connection and the
    // captured pointer is not used afterwards.
    QObject::connect(&preferences, &Preferences::changed, target,
                     [target, &preferences] { target->setConfiguration(scriptEditor(preferences)); });
}

} // namespace vesk::EditorPreferences
