/*
 * Tracks selected rows as half-open ranges that stay sorted and never overlap or touch. select,
 * extend and selectAll replace the whole list with one range, while toggle edits it through add
 * and removeRow. Each of them also sets the anchor and cursor, which the next extend or move
 * starts from.
 */
#include "Data/DataRowSelection.h"

#include <algorithm>

namespace vesk {

qint64 DataRowSelection::count() const
{
    qint64 total = 0;
    for (const IndexRange &range : m_ranges)
        total += range.size();
    return total;
}

bool DataRowSelection::contains(qint64 row) const
{
    // Finds the first range that ends after the row, which relies on the sorted order. With ranges
    // 2 up to 5 and 8 up to 10, row 5 lands on the second, which does not contain it.
    const auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), row,
                                     [](qint64 value, const IndexRange &range) { return value < range.upper; });
    return it != m_ranges.end() && it->contains(row);
}

QList<qint64> DataRowSelection::rows() const
{
    QList<qint64> out;
    for (const IndexRange &range : m_ranges) {
        for (qint64 row = range.lower; row < range.upper; ++row)
            out.append(row);
    }
    return out;
}

void DataRowSelection::select(qint64 row)
{
    m_ranges = {IndexRange{row, row + 1}};
    m_anchor = row;
    m_cursor = row;
}

void DataRowSelection::extend(qint64 row)
{
    // Without an anchor the row becomes its own. The anchor stays put, so repeated calls pivot on
    // it: anchor 5 and row 2 select rows 2 up to 6.
    const qint64 anchor = m_anchor.value_or(row);
    m_ranges = {IndexRange{qMin(anchor, row), qMax(anchor, row) + 1}};
    m_anchor = anchor;
    m_cursor = row;
}

void DataRowSelection::toggle(qint64 row)
{
    if (contains(row))
        removeRow(row);
    else
        add(IndexRange{row, row + 1});
    // A row just toggled off becomes the anchor too, so extending from it selects it again.
    m_anchor = row;
    m_cursor = row;
}

void DataRowSelection::move(qint64 delta, qint64 rowCount, bool extending)
{
    if (rowCount < 1)
        return;
    // The early return above keeps the upper bound from falling below 0.
    const qint64 target =
        m_cursor ? qBound(qint64(0), *m_cursor + delta, rowCount - 1) : (delta < 0 ? rowCount - 1 : 0);
    if (extending)
        extend(target);
    else
        select(target);
}

void DataRowSelection::selectAll(qint64 rowCount)
{
    if (rowCount < 1) {
        clear();
        return;
    }
    m_ranges = {IndexRange{0, rowCount}};
    m_anchor = 0;
    m_cursor = m_cursor ? qBound(qint64(0), *m_cursor, rowCount - 1) : 0;
}

void DataRowSelection::clear()
{
    m_ranges.clear();
    m_anchor.reset();
    m_cursor.reset();
}

void DataRowSelection::limit(qint64 rowCount)
{
    QList<IndexRange> kept;
    for (IndexRange range : std::as_const(m_ranges)) {
        range.upper = qMin(range.upper, rowCount);
        if (!range.isEmpty())
            kept.append(range);
    }
    m_ranges = kept;
    if (m_anchor && *m_anchor >= rowCount)
        m_anchor.reset();
    if (m_cursor && *m_cursor >= rowCount)
        m_cursor.reset();
}

void DataRowSelection::add(IndexRange range)
{
    QList<IndexRange> merged;
    for (const IndexRange &existing : std::as_const(m_ranges)) {
        // Ranges that merely touch are joined as well: adding 5 up to 6 to 2 up to 5 gives 2 up to
        // 6.
        if (existing.upper < range.lower || existing.lower > range.upper) {
            merged.append(existing);
        } else {
            range.lower = qMin(range.lower, existing.lower);
            range.upper = qMax(range.upper, existing.upper);
        }
    }
    const auto at = std::lower_bound(merged.begin(), merged.end(), range,
                                     [](const IndexRange &a, const IndexRange &b) { return a.lower < b.lower; });
    merged.insert(at, range);
    m_ranges = merged;
}

void DataRowSelection::removeRow(qint64 row)
{
    QList<IndexRange> kept;
    for (const IndexRange &range : std::as_const(m_ranges)) {
        if (!range.contains(row)) {
            kept.append(range);
            continue;
        }
        // A row inside a range splits it, and at an edge one half is empty and dropped: taking 3
        // out of 2 up to 6 leaves 2 up to 3 and 4 up to 6.
        if (range.lower < row)
            kept.append(IndexRange{range.lower, row});
        if (row + 1 < range.upper)
            kept.append(IndexRange{row + 1, range.upper});
    }
    m_ranges = kept;
}

} // namespace vesk
