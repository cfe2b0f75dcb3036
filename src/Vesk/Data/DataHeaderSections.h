#pragma once

#include <QAbstractTableModel>

namespace vesk {

// The grid header's sections: a model of columns and no rows, so the
// header counts one section for the row labels and one per data column.
class DataHeaderSections : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &) const override { return 0; }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    // Resets the sections, and with them their sizes.
    void setCount(int count)
    {
        beginResetModel();
        m_count = count;
        endResetModel();
    }

private:
    int m_count = 1;
};

} // namespace vesk
