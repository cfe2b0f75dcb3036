#pragma once

#include "Data/DataColumnInfo.h"
#include "JSONValue.h"

#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// One window of rows of a data view as R answers the "data" request: the
// row counts, the data's own row numbers and names of the returned rows,
// the columns, and the cell texts column by column (none is R's NA).
//
// Every constructor makes the shapes consistent: one cell list per column,
// each as long as `rows`, and row names (when present) as long as `rows`
// and absent when there are no rows.
class DataPage {
public:
    DataPage() = default;
    DataPage(qint64 total, qint64 filtered, qint64 offset, QList<qint64> rows,
             std::optional<QStringList> rowNames, QList<DataColumnInfo> columns,
             QList<QList<std::optional<QString>>> cells);

    // Reads a page leniently; fails only when the value is not an object
    // or "columns" holds something other than column objects.
    static Result<DataPage> fromJson(const JSONValue &value);

    // Rows of the whole data, before the filter.
    qint64 total() const noexcept { return m_total; }
    // Rows that pass the filter: the grid's row count.
    qint64 filtered() const noexcept { return m_filtered; }
    // 0-based position of the first returned row in the filtered, sorted view.
    qint64 offset() const noexcept { return m_offset; }
    // 1-based row numbers in the unfiltered, unsorted data.
    const QList<qint64> &rows() const noexcept { return m_rows; }
    const std::optional<QStringList> &rowNames() const noexcept { return m_rowNames; }
    const QList<DataColumnInfo> &columns() const noexcept { return m_columns; }
    // Column-major: cells()[column][row].
    const QList<QList<std::optional<QString>>> &cells() const noexcept { return m_cells; }
    qint64 rowCount() const noexcept { return m_rows.size(); }

    friend bool operator==(const DataPage &, const DataPage &) = default;
    friend void PrintTo(const DataPage &page, std::ostream *os);

private:
    void normalize();

    qint64 m_total = 0;
    qint64 m_filtered = 0;
    qint64 m_offset = 0;
    QList<qint64> m_rows;
    std::optional<QStringList> m_rowNames;
    QList<DataColumnInfo> m_columns;
    QList<QList<std::optional<QString>>> m_cells;
};

} // namespace vesk
