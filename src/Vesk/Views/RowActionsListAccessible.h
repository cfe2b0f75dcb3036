#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>

namespace vesk {

class RowActionsListView;

// A RowActionsListView for assistive technology: a list whose children
// are its rows, each a RowActionsRowAccessible. The rows' interfaces go
// whenever the model's rows change.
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
    void forget();

    QObject m_watch;
    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_children;
};

} // namespace vesk
