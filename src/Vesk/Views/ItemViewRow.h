#pragma once

#include "Views/AccessibleRow.h"

#include <QAbstractItemView>
#include <QPersistentModelIndex>
#include <QPointer>

#include <optional>

namespace vesk {

// A row of an item view for assistive technology (AccessibleRow's source):
// the model's accessible text as its name, "expanded" or "collapsed" as
// its value for a row that opens, its selection, focus and place, and the
// view's actions for it.
class ItemViewRow final : public AccessibleRow::Source {
public:
    // What the view tells of its rows beyond the model's texts.
    class Actions {
    public:
        // Whether the row is open; none for a row that cannot open.
        virtual std::optional<bool> isRowExpanded(const QModelIndex &row) const = 0;
        virtual QStringList actionNames(const QModelIndex &row) const = 0;
        // Nothing for a name the row does not offer now.
        virtual void doAction(const QModelIndex &row, const QString &action) = 0;
        virtual QStringList keyBindings(const QModelIndex &, const QString &) const { return {}; }
        virtual QAccessible::Role rowRole(const QModelIndex &) const { return QAccessible::ListItem; }

    protected:
        ~Actions() = default;
    };

    template <typename View>
    ItemViewRow(View *view, const QModelIndex &index) : m_view(view), m_actions(view), m_index(index)
    {
    }

    QWidget *owner() const override { return m_view.data(); }
    QWidget *canvas() const override;
    bool isValid() const override { return m_index.isValid(); }
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return m_actions->rowRole(m_index); }
    void addState(QAccessible::State &state) const override;
    QStringList actionNames() const override { return m_actions->actionNames(m_index); }
    void doAction(const QString &action) override { m_actions->doAction(m_index, action); }
    QStringList keyBindings(const QString &action) const override { return m_actions->keyBindings(m_index, action); }

    QModelIndex index() const { return m_index; }

private:
    QPointer<QAbstractItemView> m_view;
    // The view itself; used only while m_view holds it.
    Actions *m_actions;
    QPersistentModelIndex m_index;
};

} // namespace vesk
