#pragma once

#include "Check.h"

#include <QLatin1String>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace vesk {

// What the tab tables share: a table has one row per tab of its enum, in
// the enum's order, each row naming its `tab` (and, for the rows of the
// tabs' own table, its `rawValue`).
namespace TabTable {

// The row of a tab. A value that is no tab (a stale or corrupt one) reads
// the first row, and the check says so.
template <typename Row, std::size_t N>
const Row &row(const Row (&rows)[N], decltype(Row::tab) tab)
{
    const std::size_t index = std::size_t(tab);
    VESK_CHECK(index < N, return rows[0]);
    return rows[index];
}

template <typename Row, std::size_t N>
constexpr bool inEnumOrder(const Row (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (std::size_t(rows[i].tab) != i)
            return false;
    }
    return true;
}

template <typename Row, std::size_t N>
auto tabs(const Row (&rows)[N])
{
    QList<decltype(Row::tab)> out;
    for (const Row &row : rows)
        out.append(row.tab);
    return out;
}

// Exact raw values only.
template <typename Row, std::size_t N>
auto fromRawValue(const Row (&rows)[N], const QString &raw) -> std::optional<decltype(Row::tab)>
{
    for (const Row &row : rows) {
        if (raw == QLatin1String(row.rawValue))
            return row.tab;
    }
    return std::nullopt;
}

} // namespace TabTable
} // namespace vesk
