#pragma once

#include "Views/ItemViewRow.h"

#include <QTreeView>

#include <functional>

namespace vesk {

// The workspace navigator's tree of groups, objects and columns. For
// assistive technology it is a flat list of the rows in view order (the
// order the tree's own focus and selection events number them in), and an
// object's row offers the "Open" action, which does what Return and a
// double click do.
class ObjectListView : public QTreeView, public ItemViewRow::Actions {
    Q_OBJECT
public:
    static QString openAction() { return QStringLiteral("Open"); }

    explicit ObjectListView(QWidget *parent = nullptr);

    // Which rows can be opened, and how.
    void setOpener(std::function<bool(const QModelIndex &)> canOpen, std::function<void(const QModelIndex &)> open);
    bool canOpen(const QModelIndex &index) const { return m_canOpen && m_canOpen(index); }
    void openRow(const QModelIndex &index);

    // Its rows for assistive technology: a group's title heads its
    // section, an object with columns opens and closes, and "Open" (Return)
    // opens what can be opened.
    std::optional<bool> isRowExpanded(const QModelIndex &row) const override;
    QStringList actionNames(const QModelIndex &row) const override;
    void doAction(const QModelIndex &row, const QString &action) override;
    QStringList keyBindings(const QModelIndex &row, const QString &action) const override;
    QAccessible::Role rowRole(const QModelIndex &row) const override;

private:
    std::function<bool(const QModelIndex &)> m_canOpen;
    std::function<void(const QModelIndex &)> m_open;
};

} // namespace vesk
