#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPersistentModelIndex>
#include <QPointer>

namespace vesk {

class RowActionsListView;

// One row of a RowActionsListView for assistive technology: the model's
// accessible text as its name, "expanded" or "collapsed" as its value for
// a row that opens, its state and place, and the view's actions for it.
class RowActionsRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowActionsRowAccessible(RowActionsListView *view, const QModelIndex &index);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    QModelIndex index() const { return m_index; }

private:
    QPointer<RowActionsListView> m_view;
    QPersistentModelIndex m_index;
};

} // namespace vesk
