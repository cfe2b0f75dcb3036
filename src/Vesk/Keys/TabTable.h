#pragma once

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
