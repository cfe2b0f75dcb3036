/*
 * Presents the visible rows of a tree view to assistive technology as one flat run of children.
 * rows() lists them on first demand and keeps the list; child() makes and registers a row's
 * interface when it is first asked for. The constructor ties changes of the model or of the
 * expansion to forget(), which drops both, so the next query starts afresh. A position therefore
 * holds only until the next such change.
 */
#include "Views/Navigator/ObjectListAccessible.h"

#include "Views/Navigator/ObjectListView.h"
#include "Views/AccessibleRow.h"

#include <QAbstractItemModel>

namespace vesk {

ObjectListAccessible::ObjectListAccessible(ObjectListView *view) : QAccessibleWidget(view, QAccessible::Tree)
{
    // Any change of the rows or of what is expanded lists them again; the
    // rows' interfaces go with the old list.
    const auto changed = [this] { forget(); };
    // m_watch is the receiver because this class is not a QObject itself; the connections end when
    // it is destroyed along with the interface.
    QObject::connect(view, &QTreeView::expanded, &m_watch, changed);
    QObject::connect(view, &QTreeView::collapsed, &m_watch, changed);
    if (QAbstractItemModel *model = view->model()) {
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_watch, changed);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &m_watch, changed);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_watch, changed);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_watch, changed);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &m_watch, changed);
    }
}

ObjectListAccessible::~ObjectListAccessible() { forget(); }

ObjectListView *ObjectListAccessible::view() const { return static_cast<ObjectListView *>(widget()); }

void ObjectListAccessible::forget()
{
    // The interfaces are deleted through their registered ids, so this must come before the hash
    // holding those ids is cleared. A row pointer handed out earlier is dead afterwards.
    for (const QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
    m_children.clear();
    m_rows.clear();
    m_listed = false;
}

// An expanded title with two objects under it gives positions 0, 1 and 2; collapsing it clears the
// list, and the next call finds the title alone at 0.
const QList<QPersistentModelIndex> &ObjectListAccessible::rows() const
{
    if (m_listed)
        return m_rows;
    // The flag, not the size of the list, says that listing was done, so an empty model is not
    // walked again on each query.
    m_listed = true;
    m_rows.clear();
    ObjectListView *list = view();
    if (!list || !list->model())
        return m_rows;
    // The tree's own order of visible rows.
    for (QModelIndex at = list->model()->index(0, 0); at.isValid(); at = list->indexBelow(at))
        m_rows.append(at);
    return m_rows;
}

int ObjectListAccessible::childCount() const { return int(rows().size()); }

QAccessibleInterface *ObjectListAccessible::child(int index) const
{
    const QList<QPersistentModelIndex> &all = rows();
    // A persistent index can turn invalid once its row is removed, so being in range is not
    // enough.
    if (index < 0 || index >= all.size() || !all[index].isValid())
        return nullptr;
    const QPersistentModelIndex &row = all[index];
    if (const auto found = m_children.constFind(row); found != m_children.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto *made = new AccessibleRow(std::make_unique<ItemViewRow>(view(), row));
    m_children.insert(row, QAccessible::registerAccessibleInterface(made));
    return made;
}

int ObjectListAccessible::rowOf(const QModelIndex &index) const
{
    return index.isValid() ? int(rows().indexOf(QPersistentModelIndex(index))) : -1;
}

int ObjectListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || child->object())
        return -1;
    // The hash holds just the rows child() has made, so an interface from elsewhere ends in -1.
    for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child)
            return rowOf(it.key());
    }
    return -1;
}

QAccessibleInterface *ObjectListAccessible::childAt(int x, int y) const
{
    ObjectListView *list = view();
    if (!list)
        return nullptr;
    // indexAt() expects viewport coordinates, not screen ones. Empty space gives an invalid index,
    // which rowOf() turns into -1 and so into null.
    const QModelIndex at = list->indexAt(list->viewport()->mapFromGlobal(QPoint(x, y)));
    const int row = rowOf(at);
    return row >= 0 ? child(row) : nullptr;
}

QAccessibleInterface *ObjectListAccessible::focusChild() const
{
    ObjectListView *list = view();
    if (!list || !list->hasFocus())
        return nullptr;
    const int row = rowOf(list->currentIndex());
    return row >= 0 ? child(row) : nullptr;
}

} // namespace vesk
