#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemModel;

namespace vesk {

class RowActionsListView;

// A RowActionsListView for assistive technology: a list whose children
// are its rows, each an AccessibleRow of an ItemViewRow. It follows the
// view's current model (the interface may be made before the view has its own),
// and the rows' interfaces go whenever the model or its rows change.
class RowActionsListAccessible : public QAccessibleWidget {
public:
    explicit RowActionsListAccessible(RowActionsListView *view);
    ~RowActionsListAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    RowActionsListView *view() const;

private:
    void bind();
    void forget();

    QObject m_watch;
    QPointer<QAbstractItemModel> m_model;
    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_children;
};

} // namespace vesk
