#include "Keys/LineEditShortcuts.h"

#include "Keys/KeyBindings.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>

namespace vesk {

namespace {

bool fires(const QAction *action, const QList<QKeySequence> &keys)
{
    if (!action->isEnabled())
        return false;
    for (const QKeySequence &shortcut : action->shortcuts()) {
        if (keys.contains(shortcut))
            return true;
    }
    return false;
}

// An enabled action of the window would fire for the key: one it owns, or
// one added to it or to any of its widgets (menus hold actions they do not
// own).
bool windowTakes(const QWidget *field, const QList<QKeySequence> &keys)
{
    QWidget *window = field->window();
    for (const QAction *action : window->findChildren<QAction *>()) {
        if (fires(action, keys))
            return true;
    }
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (const QWidget *widget : std::as_const(widgets)) {
        for (const QAction *action : widget->actions()) {
            if (fires(action, keys))
                return true;
        }
    }
    return false;
}

} // namespace

LineEditShortcuts::LineEditShortcuts(QObject *parent) : QObject(parent) {}

bool LineEditShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const auto *field = qobject_cast<QLineEdit *>(watched);
    if (!field)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!KeyBindings::isGivenBackByTextFields(*key))
        return false;
    const std::optional<KeyCommand> command = KeyBindings::command(*key, KeyBinding::Scope::window);
    if (!command || !windowTakes(field, KeyBindings::sequences(*command, KeyBinding::Scope::window)))
        return false;
    // Not accepted: the shortcut map goes on to the window's action.
    key->ignore();
    return true;
}

} // namespace vesk
