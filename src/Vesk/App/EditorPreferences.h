#pragma once

#include "Editor/EditorConfiguration.h"

namespace vesk {

class CodeEditorView;
class Preferences;

// The script editor's settings as the preferences hold them, and the
// binding that keeps an editor in step with them.
namespace EditorPreferences {

// "editorFontSize", "tabWidth", "wrapLines", "showLineNumbers",
// "highlightCurrentLine" and "autoCloseBrackets", each with its reader's
// fallback.
EditorConfiguration scriptEditor(const Preferences &preferences);

// Gives `view` the script editor configuration now and after every write
// of a preference, for as long as both live; the editor reconfigures only
// when the configuration changed.
void follow(CodeEditorView &view, Preferences &preferences);

} // namespace EditorPreferences

} // namespace vesk
