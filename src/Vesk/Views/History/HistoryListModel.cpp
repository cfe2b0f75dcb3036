/*
 * Turns the run history into list rows: shown() reverses and filters it, and setEntries() stores
 * the result, which data() serves as text or as a whole entry.
 */
#include "Views/History/HistoryListModel.h"

namespace vesk {

QList<HistoryEntry> HistoryListModel::shown(const QList<HistoryEntry> &history, const QString &filter)
{
    QList<HistoryEntry> out;
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        if (filter.isEmpty() || history[i].shown().contains(filter, Qt::CaseInsensitive))
            out.append(history[i]);
    }
    return out;
}

void HistoryListModel::setEntries(const QList<HistoryEntry> &entries)
{
    // A reset makes attached views drop their selection and current row, so an unchanged list
    // returns before one starts.
    if (entries == m_entries)
        return;
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    // An invalid or outdated index gets an empty value.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const HistoryEntry &entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.shown();
    case EntryRole:
        return QVariant::fromValue(entry);
    default:
        return {};
    }
}

} // namespace vesk
