#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>

namespace vesk {

class ObjectListView;

// The object list as assistive technology sees it: a tree whose children
// are the rows in view order, each an AccessibleRow of an ItemViewRow. The
// rows are listed again after any change of the model or of what is
// expanded.
class ObjectListAccessible : public QAccessibleWidget {
public:
    explicit ObjectListAccessible(ObjectListView *view);
    ~ObjectListAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    ObjectListView *view() const;
    // The row's position in view order, or -1.
    int rowOf(const QModelIndex &index) const;

private:
    const QList<QPersistentModelIndex> &rows() const;
    void forget();

    QObject m_watch;
    mutable QList<QPersistentModelIndex> m_rows;
    mutable bool m_listed = false;
    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_children;
};

} // namespace vesk
