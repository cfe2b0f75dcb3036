#pragma once

#include "Data/DataViewKey.h"
#include "Data/IndexRange.h"
#include "R/RArgument.h"

#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>
#include <utility>

namespace vesk {

// One request for a window of rows of one arrangement of a data view: the
// 0-based offset in the filtered, sorted view, the number of rows, and the
// arrangement. The R expression is the view's and is sent beside it.
struct DataQuery {
    qint64 offset = 0;
    qint64 limit = 0;
    std::optional<qint64> sort;
    // Kept as given, even without a sort column; view() drops it then.
    bool descending = false;
    QString filter;
    // Doubles with every digit that reads back as the same number, for
    // copying; the grid shows R's significant digits.
    bool exact = false;

    DataQuery() = default;
    DataQuery(qint64 offset, qint64 limit, std::optional<qint64> sort, bool descending, QString filter)
        : offset(offset), limit(limit), sort(sort), descending(descending), filter(std::move(filter))
    {
    }
    DataQuery(qint64 offset, qint64 limit, const DataViewKey &view)
        : DataQuery(offset, limit, view.sort(), view.descending(), view.filter())
    {
    }

    DataViewKey view() const { return DataViewKey(sort, descending, filter); }
    // offset up to offset + limit; a negative limit counts as 0.
    IndexRange rows() const { return IndexRange{offset, offset + qMax(limit, qint64(0))}; }
    // The 1-based column R counts, or NULL.
    RArgument sortArgument() const { return sort ? RArgument(*sort + 1) : RArgument::null(); }
    // offset, limit, sort, desc and filter, in the order R's "data" takes
    // them, and exact when asked for.
    QList<std::pair<QString, RArgument>> namedArguments() const;

    // The text of the "data" request for this query.
    QString rCall(const QString &id, const QString &expression) const;
    // The text of the "profile" request for one 0-based column.
    static QString profileCall(const QString &id, const QString &expression, qint64 column);

    friend bool operator==(const DataQuery &, const DataQuery &) = default;
    friend void PrintTo(const DataQuery &query, std::ostream *os);
};

size_t qHash(const DataQuery &query, size_t seed = 0) noexcept;

} // namespace vesk
