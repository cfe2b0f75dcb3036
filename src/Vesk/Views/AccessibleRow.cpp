/*
 * Answers for one drawn row by forwarding to its Source once isValid() has found both the owner
 * widget and the row. For a row that has gone, the answers are empty values, NoRole or an invalid
 * state. window() and parent() need only the owner, so they still answer after the row has gone
 * while its widget lives.
 */
#include "Views/AccessibleRow.h"

#include <QAccessible>
#include <QWidget>
#include <QWindow>

namespace vesk {

AccessibleRow::AccessibleRow(std::unique_ptr<Source> source) : m_source(std::move(source)) {}

AccessibleRow::~AccessibleRow() = default;

bool AccessibleRow::isValid() const
{
    return m_source->owner() && m_source->isValid();
}

QWindow *AccessibleRow::window() const
{
    QWidget *owner = m_source->owner();
    // The native window belongs to the top-level widget, and the handle is null until that window
    // has been created.
    return owner ? owner->window()->windowHandle() : nullptr;
}

QAccessibleInterface *AccessibleRow::parent() const
{
    QWidget *owner = m_source->owner();
    return owner ? QAccessible::queryAccessibleInterface(owner) : nullptr;
}

QString AccessibleRow::text(QAccessible::Text t) const
{
    return isValid() ? m_source->text(t) : QString();
}

QRect AccessibleRow::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_source->rect();
    if (local.isEmpty())
        return {};
    // Only the corner is mapped; the size stays. With the canvas at (100, 200) on screen, a row at
    // (0, 40) lands at (100, 240).
    return QRect(m_source->canvas()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role AccessibleRow::role() const
{
    return isValid() ? m_source->role() : QAccessible::NoRole;
}

QAccessible::State AccessibleRow::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    m_source->addState(state);
    // Set after addState(), so the owner's visibility overrides whatever the Source put there.
    state.invisible = !m_source->owner()->isVisible();
    return state;
}

void *AccessibleRow::interface_cast(QAccessible::InterfaceType type)
{
    // The cast moves the pointer to the second base class; `this` passed directly as void * would
    // point at the wrong base.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList AccessibleRow::actionNames() const
{
    return isValid() ? m_source->actionNames() : QStringList();
}

void AccessibleRow::doAction(const QString &actionName)
{
    if (isValid())
        m_source->doAction(actionName);
}

QStringList AccessibleRow::keyBindingsForAction(const QString &actionName) const
{
    return isValid() ? m_source->keyBindings(actionName) : QStringList();
}

} // namespace vesk
