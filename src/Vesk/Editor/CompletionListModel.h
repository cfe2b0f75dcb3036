#pragma once

#include "Editor/CompletionItem.h"

#include <QAbstractListModel>
#include <QList>

namespace vesk {

// The rows of the completion panel: one item each.
class CompletionListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // The item itself, for the delegate.
    static constexpr int itemRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setItems(const QList<CompletionItem> &items);
    const QList<CompletionItem> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<CompletionItem> m_items;
};

} // namespace vesk

Q_DECLARE_METATYPE(vesk::CompletionItem)
