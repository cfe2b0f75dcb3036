#pragma once

#include "Keys/KeyCommand.h"

#include <QKeySequence>
#include <QList>

#include <ostream>

namespace vesk {

// The keys of one command where they fire. `keys` are single key
// combinations; the first `shown` of them are the ones the user is told
// about (key caps, menu items, help texts), the rest are variants that do
// the same, such as the keypad's Enter for Return.
struct KeyBinding {
    enum class Scope : quint8 {
        // Shortcuts of a workspace window: its menu items.
        window,
        // Shortcuts of a script editor's host (its bars); they fire while the
        // focus is inside the host and the focused widget does not take the key.
        editorHost,
        // Keys a script editor handles itself, before any shortcut.
        document,
        // Keys the console input handles itself, before any shortcut.
        console,
        // Shortcuts of the assistant pane; they fire while the focus is
        // inside the pane and the focused widget does not take the key.
        assistant,
    };

    KeyCommand command;
    Scope scope = Scope::window;
    QList<QKeySequence> keys;
    qsizetype shown = 1;

    QList<QKeySequence> shownKeys() const { return keys.mid(0, shown); }
};

inline void PrintTo(KeyBinding::Scope scope, std::ostream *os)
{
    static const char *const names[] = {"window", "editorHost", "document", "console", "assistant"};
    *os << names[int(scope)];
}

} // namespace vesk
