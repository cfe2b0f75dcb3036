#pragma once

#include "Data/DataColumnKind.h"
#include "JSONValue.h"

#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// One column of a data view: its name and the R class or type name R
// reports for it ("numeric", "factor", "POSIXct", …).
struct DataColumnInfo {
    QString name;
    QString type;

    DataColumnKind kind() const { return DataColumnKind::fromRType(type); }

    // A column object of a data page: an unreadable name is empty, an
    // unreadable type "unknown". Fails when the value is not an object.
    static Result<DataColumnInfo> fromJson(const JSONValue &value);

    // Carries a column index across a change of the column list by the
    // column's name: the same index when the name is still there, else the
    // first column of that name, else none.
    static std::optional<qint64> remap(std::optional<qint64> index, const QList<DataColumnInfo> &from,
                                       const QList<DataColumnInfo> &to);

    friend bool operator==(const DataColumnInfo &, const DataColumnInfo &) = default;
    friend void PrintTo(const DataColumnInfo &column, std::ostream *os);
};

size_t qHash(const DataColumnInfo &column, size_t seed = 0) noexcept;

} // namespace vesk
