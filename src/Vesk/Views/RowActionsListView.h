#pragma once

#include "Views/ItemViewRow.h"

#include <QListView>

#include <functional>
#include <optional>

namespace vesk {

// A list whose rows offer assistive technology named actions of their own
// (a folder's "Expand …", a history entry's "Copy to Console") and, for a
// row that opens and closes, its expanded state; the rows read their names
// from the model's accessible text. Without actions set, rows have none.
class RowActionsListView : public QListView, public ItemViewRow::Actions {
    Q_OBJECT
public:
    struct RowActions {
        // The row's actions, in order.
        std::function<QStringList(const QModelIndex &row)> names;
        std::function<void(const QModelIndex &row, const QString &action)> run;
        // Whether the row is open; none for a row that cannot open.
        std::function<std::optional<bool>(const QModelIndex &row)> expanded;
    };

    explicit RowActionsListView(QWidget *parent = nullptr);

    void setRowActions(RowActions actions) { m_actions = std::move(actions); }
    QStringList actionNames(const QModelIndex &row) const override;
    // Nothing for a name the row does not offer now.
    void doAction(const QModelIndex &row, const QString &action) override;
    std::optional<bool> isRowExpanded(const QModelIndex &row) const override;

    void setModel(QAbstractItemModel *model) override;

signals:
    void modelChanged();

private:
    RowActions m_actions;
};

} // namespace vesk
