/*
 * Declares the accessible interface of a single list row, which is a leaf: it has no children and
 * no QObject of its own. Both references it keeps can outlive what they point to, so the methods
 * that use them check first.
 */
#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPersistentModelIndex>
#include <QPointer>

namespace vesk {

class ObjectListView;

// One row of the object list for assistive technology: its name, state
// and place on screen, and for an object the "Open" action.
class ObjectRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ObjectRowAccessible(ObjectListView *view, const QModelIndex &index);

    bool isValid() const override;
    // Null, since a row is model data and not a QObject; parent() leads to the view instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    // Ignored: the texts come from the model and are not changed from here.
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    // A plain index, to be used at once and not stored across model changes.
    QModelIndex index() const { return m_index; }

private:
    QPointer<ObjectListView> m_view;
    // Follows the row when others are inserted or removed before it.
    QPersistentModelIndex m_index;
};

} // namespace vesk
