#pragma once

#include "Data/IndexRange.h"

#include <QList>

#include <optional>

namespace vesk {

// The rows selected in a data grid, as sorted disjoint ranges, with the
// anchor that Shift extends from and the row the keyboard moves from. Its
// size depends on how the rows were picked, never on how many there are.
class DataRowSelection {
public:
    const QList<IndexRange> &ranges() const noexcept { return m_ranges; }
    const std::optional<qint64> &anchor() const noexcept { return m_anchor; }
    const std::optional<qint64> &cursor() const noexcept { return m_cursor; }
    bool isEmpty() const noexcept { return m_ranges.isEmpty(); }
    qint64 count() const;
    bool contains(qint64 row) const;
    // The selected rows in order; for small selections only.
    QList<qint64> rows() const;

    // A plain click: that row alone.
    void select(qint64 row);
    // Shift: from the anchor to the row.
    void extend(qint64 row);
    // Control: the row in or out, the others kept.
    void toggle(qint64 row);
    // Up (−1) and Down (+1) among `rowCount` rows, extending with Shift.
    // With nothing selected Down starts at the first row and Up at the last.
    void move(qint64 delta, qint64 rowCount, bool extending);
    void selectAll(qint64 rowCount);
    void clear();
    // Drops what lies at or beyond `rowCount`.
    void limit(qint64 rowCount);

    friend bool operator==(const DataRowSelection &, const DataRowSelection &) = default;

private:
    void add(IndexRange range);
    void removeRow(qint64 row);

    QList<IndexRange> m_ranges;
    std::optional<qint64> m_anchor;
    std::optional<qint64> m_cursor;
};

} // namespace vesk
