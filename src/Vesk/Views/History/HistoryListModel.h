#pragma once

#include "App/HistoryEntry.h"

#include <QAbstractListModel>
#include <QList>

namespace vesk {

// The history pane's rows: the entries newest first, those whose code (or
// title, which the row shows in its place) contains the filter as typed
// (not trimmed), ignoring case.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    static QList<HistoryEntry> shown(const QList<HistoryEntry> &history, const QString &filter);

    void setEntries(const QList<HistoryEntry> &entries);
    const QList<HistoryEntry> &entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<HistoryEntry> m_entries;
};

} // namespace vesk

Q_DECLARE_METATYPE(vesk::HistoryEntry)
