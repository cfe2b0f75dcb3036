#pragma once

#include "Keys/KeyBinding.h"

#include <QKeyEvent>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// The one table of key bindings: every shortcut of the application and
// every text that names one comes from here. Texts are in the platform's
// native form ("Ctrl+Shift+S"), never fixed glyphs.
//
// A command has at most one binding per scope. Commands of the window
// scope are menu items; the code editor's own scopes repeat some of them
// (it handles Ctrl+Return itself, as the menu would) and add keys of their
// own. Where a command has bindings in several scopes, its window binding
// is the one shown.
class KeyBindings {
public:
    KeyBindings() = delete;

    static const QList<KeyBinding> &table();

    // The binding of `command` in `scope`, or its first binding (the window
    // one when it has one) without a scope.
    static const KeyBinding *binding(KeyCommand command);
    static const KeyBinding *binding(KeyCommand command, KeyBinding::Scope scope);

    // All keys of the command's first binding, shown ones first: what a
    // QAction's setShortcuts() takes. Empty when the command has none.
    static QList<QKeySequence> sequences(KeyCommand command);
    static QList<QKeySequence> sequences(KeyCommand command, KeyBinding::Scope scope);

    // The native texts of the keys shown for the command: one key cap each.
    static QStringList keyCaps(KeyCommand command);
    // The first of them, or empty when the command has no key.
    static QString text(KeyCommand command);
    // A help text that names the command's key: "New script (Ctrl+N)"; the
    // text alone when the command has no key.
    static QString withShortcut(const QString &text, KeyCommand command);
    static QString nativeText(const QKeySequence &keys);

    // Whether the key event is one of the command's keys in `scope` (or in
    // any of its scopes). The keypad and group-switch modifiers are ignored,
    // and a shifted symbol also counts as Shift with its unshifted key
    // (Ctrl+Shift+} is Ctrl+Shift+]), as window shortcuts match.
    static bool matches(const QKeyEvent &event, KeyCommand command);
    static bool matches(const QKeyEvent &event, KeyCommand command, KeyBinding::Scope scope);
    // The command bound to the key event in `scope`.
    static std::optional<KeyCommand> command(const QKeyEvent &event, KeyBinding::Scope scope);

    // The shortcut context for QActions and QShortcuts of the scope.
    static Qt::ShortcutContext context(KeyBinding::Scope scope);

    // Commands that the focused widget performs itself (the Edit menu only
    // passes them on), so a text field taking their keys is no conflict.
    static bool isTextEditing(KeyCommand command);
    // Whether a focused text field must leave this key to the window's
    // shortcuts: a window binding of a command other than text editing.
    // Under the X11 key scheme QLineEdit claims Ctrl+E and Ctrl+U through
    // ShortcutOverride; LineEditShortcuts gives such keys back.
    static bool isGivenBackByTextFields(const QKeyEvent &event);
};

} // namespace vesk
