/*
 * Presents a list view's rows as accessible children, made on demand and kept in a cache from
 * persistent index to registered id. Binding to a model connects its change signals to the
 * clearing of that cache, and the view's modelChanged signal binds again. Child lookups by index,
 * by screen point and by focus all go through child(), so a row keeps one interface until the
 * cache is cleared.
 */
#include "Views/RowActionsListAccessible.h"

#include "Views/RowActionsListView.h"
#include "Views/AccessibleRow.h"

#include <QAbstractItemModel>

namespace vesk {

RowActionsListAccessible::RowActionsListAccessible(RowActionsListView *view) : QAccessibleWidget(view, QAccessible::List)
{
    // The interface is no QObject, so m_watch is the context of the connections; they end with it.
    QObject::connect(view, &RowActionsListView::modelChanged, &m_watch, [this] { bind(); });
    bind();
}

void RowActionsListAccessible::bind()
{
    // The cached rows belong to the model bound so far, so they go before another takes its place.
    forget();
    // Without this, binding the same model again would connect each signal twice, and a replaced
    // model would go on clearing the cache.
    if (m_model)
        QObject::disconnect(m_model, nullptr, &m_watch, nullptr);
    m_model = view()->model();
    if (!m_model)
        return;
    // Rows' interfaces are keyed by persistent indexes, whose hashes move
    // with their rows: any change of rows starts the cache afresh.
    const auto changed = [this] { forget(); };
    QObject::connect(m_model, &QAbstractItemModel::modelReset, &m_watch, changed);
    QObject::connect(m_model, &QAbstractItemModel::layoutChanged, &m_watch, changed);
    QObject::connect(m_model, &QAbstractItemModel::rowsInserted, &m_watch, changed);
    QObject::connect(m_model, &QAbstractItemModel::rowsRemoved, &m_watch, changed);
    QObject::connect(m_model, &QAbstractItemModel::rowsMoved, &m_watch, changed);
    QObject::connect(m_model, &QObject::destroyed, &m_watch, changed);
}

RowActionsListAccessible::~RowActionsListAccessible() { forget(); }

RowActionsListView *RowActionsListAccessible::view() const { return static_cast<RowActionsListView *>(widget()); }

void RowActionsListAccessible::forget()
{
    // Deleting by id also destroys the interface, so pointers handed out by child() are dead after
    // this.
    for (const QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
    m_children.clear();
}

int RowActionsListAccessible::childCount() const
{
    const RowActionsListView *list = view();
    return list && list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
}

QAccessibleInterface *RowActionsListAccessible::child(int index) const
{
    RowActionsListView *list = view();
    if (!list || !list->model() || index < 0 || index >= childCount())
        return nullptr;
    const QPersistentModelIndex row = list->model()->index(index, 0, list->rootIndex());
    // A cached row is answered from its id, so repeated calls give the same interface.
    if (const auto found = m_children.constFind(row); found != m_children.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto *made = new AccessibleRow(std::make_unique<ItemViewRow>(list, row));
    m_children.insert(row, QAccessible::registerAccessibleInterface(made));
    return made;
}

int RowActionsListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // An interface with an object of its own is not one of the rows.
    if (!child || child->object())
        return -1;
    for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it) {
        // Matches by identity among the cached rows only; a row that child() has not made yet
        // cannot be found.
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key().isValid() ? it.key().row() : -1;
    }
    return -1;
}

QAccessibleInterface *RowActionsListAccessible::childAt(int x, int y) const
{
    RowActionsListView *list = view();
    if (!list)
        return nullptr;
    // The point comes in screen coordinates, while indexAt expects the viewport's.
    const QModelIndex at = list->indexAt(list->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? child(at.row()) : nullptr;
}

QAccessibleInterface *RowActionsListAccessible::focusChild() const
{
    RowActionsListView *list = view();
    if (!list || !list->hasFocus() || !list->currentIndex().isValid())
        return nullptr;
    return child(list->currentIndex().row());
}

} // namespace vesk
