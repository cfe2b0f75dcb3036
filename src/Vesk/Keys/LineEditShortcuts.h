#pragma once

#include <QObject>

namespace vesk {

// Lets the window's shortcuts through focused line edits. Under the X11 key
// scheme a QLineEdit claims Ctrl+E (end of line) and Ctrl+U (delete the
// line) through ShortcutOverride, which would swallow "Use Selection for
// Find" while a search field has the focus. This filter refuses a line
// edit any key that KeyBindings gives to a window command, as long as an
// enabled action of the line edit's window carries that key; text editing
// keys (copy, paste, undo…) stay with the line edit.
//
// Install it on the application to cover every line edit, or on single
// line edits.
class LineEditShortcuts : public QObject {
    Q_OBJECT
public:
    explicit LineEditShortcuts(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace vesk
