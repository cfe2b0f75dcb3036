/*
 * Serves a flat list of completion items to the panel's view, as text, as an accessible label and
 * as the whole item.
 */
#include "Editor/CompletionListModel.h"

namespace vesk {

void CompletionListModel::setItems(const QList<CompletionItem> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

int CompletionListModel::rowCount(const QModelIndex &parent) const
{
    // List rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CompletionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const CompletionItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return item.text;
    case Qt::AccessibleTextRole: return item.text + QStringLiteral(", ") + CompletionItem::rawValue(item.kind);
    // The metatype declaration in the header lets a QVariant carry the item.
    case itemRole: return QVariant::fromValue(item);
    default: return {};
    }
}

} // namespace vesk
