/*
 * Answers each question about one model row on demand from the view, the model and the view's
 * Actions, keeping no copy of its own. canvas() allows for a view that is gone, while rect() and
 * addState() use the view directly and so need it alive.
 */
#include "Views/ItemViewRow.h"

#include <QItemSelectionModel>

namespace vesk {

QWidget *ItemViewRow::canvas() const
{
    return m_view ? m_view->viewport() : nullptr;
}

QString ItemViewRow::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: {
        const QString name = m_index.data(Qt::AccessibleTextRole).toString();
        return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
    }
    case QAccessible::Description: return m_index.data(Qt::AccessibleDescriptionRole).toString();
    case QAccessible::Value: {
        const std::optional<bool> expanded = m_actions->isRowExpanded(m_index);
        if (!expanded)
            return {};
        return *expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed");
    }
    default: return {};
    }
}

QRect ItemViewRow::rect() const
{
    // The rectangle is in viewport coordinates, which fits canvas() returning the viewport.
    return m_view->visualRect(m_index);
}

void ItemViewRow::addState(QAccessible::State &state) const
{
    const bool selectable = m_index.flags() & Qt::ItemIsSelectable;
    state.selectable = selectable;
    state.focusable = selectable;
    if (QItemSelectionModel *selection = m_view->selectionModel())
        state.selected = selection->isSelected(m_index);
    state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
    // A row that cannot open leaves all three flags as they came in.
    if (const std::optional<bool> expanded = m_actions->isRowExpanded(m_index)) {
        state.expandable = true;
        state.expanded = *expanded;
        state.collapsed = !*expanded;
    }
    const QRect local = m_view->visualRect(m_index);
    // A 20 pixel row at y 400 in a viewport 300 high does not intersect it, so it is offscreen.
    state.offscreen = local.isEmpty() || !m_view->viewport()->rect().intersects(local);
}

} // namespace vesk
