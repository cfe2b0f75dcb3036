/*
 * The accessible interface of a single list row, which holds only a guarded view pointer and a
 * persistent index and reads everything else afresh on each call. Either may vanish while
 * assistive technology still holds the interface, so text, place, state and actions check
 * isValid() first and answer empty or invalid. Actions and the expanded state come from the view,
 * names and descriptions from the model.
 */
#include "Views/RowActionsRowAccessible.h"

#include "Views/RowActionsListView.h"

#include <QAccessible>
#include <QItemSelectionModel>
#include <QWindow>

namespace vesk {

RowActionsRowAccessible::RowActionsRowAccessible(RowActionsListView *view, const QModelIndex &index)
    : m_view(view), m_index(index)
{
}

bool RowActionsRowAccessible::isValid() const { return m_view && m_index.isValid(); }

QWindow *RowActionsRowAccessible::window() const
{
    // The handle belongs to the top-level widget and is null until that has a native window.
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface *RowActionsRowAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

QString RowActionsRowAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    switch (t) {
    case QAccessible::Name: {
        const QString name = m_index.data(Qt::AccessibleTextRole).toString();
        // Rows without accessible text fall back to what they display.
        return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
    }
    case QAccessible::Description: return m_index.data(Qt::AccessibleDescriptionRole).toString();
    case QAccessible::Value: {
        const std::optional<bool> expanded = m_view->isRowExpanded(m_index);
        // No value at all means the row cannot open, which differs from a closed one.
        if (!expanded)
            return {};
        return *expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed");
    }
    default: return {};
    }
}

QRect RowActionsRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_view->visualRect(m_index);
    if (local.isEmpty())
        return {};
    // visualRect is in viewport coordinates, so only the corner needs mapping; the size stays.
    return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State RowActionsRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const bool selectable = m_index.flags() & Qt::ItemIsSelectable;
    state.selectable = selectable;
    // Focus follows selectability: a row that cannot be selected is not offered as focusable.
    state.focusable = selectable;
    if (QItemSelectionModel *selection = m_view->selectionModel())
        state.selected = selection->isSelected(m_index);
    // The current row counts as focused only while the list itself has the keyboard focus.
    state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
    if (const std::optional<bool> expanded = m_view->isRowExpanded(m_index)) {
        state.expandable = true;
        state.expanded = *expanded;
        state.collapsed = !*expanded;
    }
    const QRect local = m_view->visualRect(m_index);
    // A row scrolled out counts as offscreen: in a viewport 200 high, one starting at y 240 does
    // not intersect it.
    state.offscreen = local.isEmpty() || !m_view->viewport()->rect().intersects(local);
    state.invisible = !m_view->isVisible();
    return state;
}

void *RowActionsRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters because the result is a void pointer: with two base classes, the action
    // part need not start at the same address as this.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList RowActionsRowAccessible::actionNames() const
{
    return isValid() ? m_view->actionNames(m_index) : QStringList();
}

void RowActionsRowAccessible::doAction(const QString &actionName)
{
    if (isValid())
        m_view->doAction(m_index, actionName);
}

} // namespace vesk
