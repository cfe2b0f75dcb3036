/*
 * Answers accessibility queries for one row by asking the view and its model at the moment of the
 * call. The view is held weakly and the row by a persistent index, so isValid() turns false once
 * either is gone, and the queries then return empty or invalid results. Opening goes back through
 * the view's canOpen() and openRow().
 */
#include "Views/Navigator/ObjectRowAccessible.h"

#include "Views/Navigator/ObjectListView.h"

#include <QAccessible>
#include <QItemSelectionModel>
#include <QWidget>

namespace vesk {

ObjectRowAccessible::ObjectRowAccessible(ObjectListView *view, const QModelIndex &index)
    : m_view(view), m_index(index)
{
}

bool ObjectRowAccessible::isValid() const { return m_view && m_index.isValid(); }

QWindow *ObjectRowAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface *ObjectRowAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

QString ObjectRowAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    switch (t) {
    case QAccessible::Name: return m_index.data(Qt::AccessibleTextRole).toString();
    case QAccessible::Description: return m_index.data(Qt::AccessibleDescriptionRole).toString();
    default: return {};
    }
}

QRect ObjectRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_view->visualRect(m_index);
    // A row with no visible area, such as one under a collapsed parent, has no place on screen.
    if (local.isEmpty())
        return {};
    // visualRect() is relative to the viewport, not to the view with its frame, so the viewport
    // does the mapping.
    return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role ObjectRowAccessible::role() const
{
    // The group titles head their sections; they cannot be selected.
    if (isValid() && !m_index.parent().isValid() && !(m_index.flags() & Qt::ItemIsSelectable))
        return QAccessible::Heading;
    return QAccessible::TreeItem;
}

QAccessible::State ObjectRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const bool selectable = m_index.flags() & Qt::ItemIsSelectable;
    // A row that cannot be selected, such as a title, is not reported as focusable either.
    state.selectable = selectable;
    state.focusable = selectable;
    if (QItemSelectionModel *selection = m_view->selectionModel())
        state.selected = selection->isSelected(m_index);
    state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
    // The parent test leaves top-level rows out, so a title with children is reported as neither
    // expanded nor collapsed.
    if (m_view->model()->hasChildren(m_index) && m_index.parent().isValid()) {
        state.expandable = true;
        state.expanded = m_view->isExpanded(m_index);
        state.collapsed = !state.expanded;
    }
    const QRect local = m_view->visualRect(m_index);
    // Scrolled out of the viewport counts as offscreen; invisible is kept for the whole view being
    // hidden.
    state.offscreen = local.isEmpty() || !m_view->viewport()->rect().intersects(local);
    state.invisible = !m_view->isVisible();
    return state;
}

void *ObjectRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters: with two base classes the action part lies at another address than the
    // object, and a void pointer cannot be adjusted later by the caller.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList ObjectRowAccessible::actionNames() const
{
    if (isValid() && m_view->canOpen(m_index))
        return {ObjectListView::openAction()};
    return {};
}

void ObjectRowAccessible::doAction(const QString &actionName)
{
    if (actionName == ObjectListView::openAction() && isValid())
        m_view->openRow(m_index);
}

QStringList ObjectRowAccessible::keyBindingsForAction(const QString &actionName) const
{
    // Asking actionNames() keeps the key from being announced on a row that cannot be opened.
    if (actionName == ObjectListView::openAction() && !actionNames().isEmpty())
        return {QStringLiteral("Return")};
    return {};
}

} // namespace vesk
