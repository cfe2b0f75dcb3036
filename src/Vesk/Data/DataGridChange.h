#pragma once

#include "Data/IndexRange.h"

#include <ostream>

namespace vesk {

// What changed in a data grid model, so the table redraws only that.
struct DataGridChange {
    enum class Kind {
        // Cells arrived for `rows` (all pages of one request).
        Rows,
        // A page brought another column list.
        Columns,
        // The same columns, another filtered row count.
        RowCount,
        // The sort or the profiles changed.
        Header,
        // The selected column changed.
        Selection,
        // Another sort, direction or filter: the rows start over at the top.
        ViewReset,
        // Loading, the error or the first page.
        Status,
    };

    Kind kind = Kind::Status;
    IndexRange rows;

    static DataGridChange rowsChanged(IndexRange rows) { return DataGridChange{Kind::Rows, rows}; }
    static DataGridChange of(Kind kind) { return DataGridChange{kind, {}}; }

    friend bool operator==(const DataGridChange &, const DataGridChange &) = default;
    friend void PrintTo(const DataGridChange &change, std::ostream *os)
    {
        static const char *names[] = {"rows", "columns", "rowCount", "header", "selection", "viewReset", "status"};
        *os << names[int(change.kind)];
        if (change.kind == Kind::Rows)
            PrintTo(change.rows, os);
    }
};

} // namespace vesk
