#pragma once

#include "Panes/FindRow.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace vesk {

class FindModel;

// The find results as list rows, FindModel::rows() of the filter, kept in
// step by the model's signals: an appended batch inserts its rows at the
// end, a collapsed or expanded file removes or inserts its match rows, and
// only a reset of the results or a new filter rebuilds the list. Rows are
// never sent again as a whole while a search streams in.
class FindListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowIDRole = Qt::UserRole + 1 };

    explicit FindListModel(FindModel &find, QObject *parent = nullptr);

    FindModel &find() const { return m_find; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<FindRow> &rows() const { return m_rows; }
    const FindRow &row(int index) const { return m_rows.at(index); }
    // -1 when the id has no row in the list.
    int indexOf(const QString &rowID) const;
    void setFilter(const QString &filter);

private:
    void rebuild();
    void appended(qsizetype first, qsizetype count);
    void toggled(const QString &fileID);

    FindModel &m_find;
    QString m_filter;
    QList<FindRow> m_rows;
};

} // namespace vesk
