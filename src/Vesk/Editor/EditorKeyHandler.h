#pragma once

#include "Keys/KeyCommand.h"
#include "Editor/EditorCommand.h"
#include "RSyntax/RTextEdit.h"
#include "RSyntax/TextRange.h"

#include <QString>

#include <optional>

class QKeyEvent;

namespace vesk {

class EditorSession;

// What one editor does with the keys and typed characters its text view
// hands over, and the editing commands the keys share with the menus:
// pairing and stepping over brackets and quotes, Return, Tab, Backspace,
// the arrows and Escape, the console's submit and history keys, operators,
// the Ctrl keys of the editor's scope in the table of key bindings, and
// commenting, shifting and re-indenting lines.
//
// Each handler answers whether it took the input; the text view does its
// own work with what it did not.
class EditorKeyHandler {
public:
    explicit EditorKeyHandler(EditorSession &session) : m_session(session) {}

    // One typed code unit, before it goes in: pairing, stepping over a
    // closer, wrapping the selection, re-indenting a closing bracket.
    bool handleTypedCharacter(char16_t c);
    // What Backspace deletes instead of one character: an empty pair, a
    // soft tab.
    std::optional<TextRange> backwardDeletionRange() const;
    bool handleReturn(bool shift);
    bool handleVerticalArrow(bool up);
    bool handleEscape();
    // Whether Escape has a popup to close.
    bool takesEscape() const;
    // The Ctrl keys of the editor's scope in the table of key bindings.
    bool handleKeyEquivalent(const QKeyEvent &event);
    // Whether handleKeyEquivalent would take the key, so the text view
    // claims it before the window's shortcuts.
    bool takesKeyEquivalent(const QKeyEvent &event) const;
    void handleTab(bool backwards);
    void insertSoftTab();
    void requestCompletion(bool explicitRequest, bool tabFallback);
    bool insertOperator(const QString &op);

    // ---- editing commands, each one named undo step ----
    void toggleComment();
    void shiftLines(bool indent);
    void reindentLines();

private:
    void insertNewlineWithIndent();
    // Replaces the edit's range the way typing does (one undo step with
    // the typing around it) and selects the edit's selection.
    void applyAsTyping(const RTextEdit &edit);
    std::optional<KeyCommand> keyEquivalent(const QKeyEvent &event) const;
    void emitCommand(EditorCommand command);

    EditorSession &m_session;
};

} // namespace vesk
