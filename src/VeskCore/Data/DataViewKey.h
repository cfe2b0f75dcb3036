#pragma once

#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// One arrangement of a data view: the sort column, its direction and the
// filter text. Pages of one key share a row order and are cached together.
class DataViewKey {
public:
    DataViewKey() = default;
    // A key without a sort column is never descending.
    DataViewKey(std::optional<qint64> sort, bool descending, QString filter)
        : m_sort(sort), m_descending(descending && sort.has_value()), m_filter(std::move(filter))
    {
    }

    // 0-based index into the view's columns; none is R's own row order.
    const std::optional<qint64> &sort() const noexcept { return m_sort; }
    bool descending() const noexcept { return m_descending; }
    // As the user typed it; empty is no filter.
    const QString &filter() const noexcept { return m_filter; }

    friend bool operator==(const DataViewKey &, const DataViewKey &) = default;
    friend void PrintTo(const DataViewKey &key, std::ostream *os);

private:
    std::optional<qint64> m_sort;
    bool m_descending = false;
    QString m_filter;
};

size_t qHash(const DataViewKey &key, size_t seed = 0) noexcept;

} // namespace vesk
