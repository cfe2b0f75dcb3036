/*
 * Turns a window of rows into the text of an R call, and gives queries a printout and a hash.
 * rCall passes the id and expression by position and takes the rest by name from namedArguments;
 * profileCall uses no window, so it needs no query object.
 */
#include "Data/DataQuery.h"

#include "R/RLiteral.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

QList<std::pair<QString, RArgument>> DataQuery::namedArguments() const
{
    QList<std::pair<QString, RArgument>> out{{QStringLiteral("offset"), RArgument(offset)},
                                             {QStringLiteral("limit"), RArgument(limit)},
                                             {QStringLiteral("sort"), sortArgument()},
                                             {QStringLiteral("desc"), RArgument(descending)},
                                             {QStringLiteral("filter"), RArgument(filter)}};
    // Left out when false, so an ordinary request carries just the five arguments above.
    if (exact)
        out.append({QStringLiteral("exact"), RArgument(true)});
    return out;
}

QString DataQuery::rCall(const QString &id, const QString &expression) const
{
    return RLiteral::call(u".vesk$data", {RArgument(id), RArgument(expression)}, namedArguments());
}

QString DataQuery::profileCall(const QString &id, const QString &expression, qint64 column)
{
    // Column 0 here is column 1 in R.
    return RLiteral::call(u".vesk$profile", {RArgument(id), RArgument(expression), RArgument(column + 1)});
}

void PrintTo(const DataQuery &query, std::ostream *os)
{
    *os << "DataQuery{offset " << query.offset << ", limit " << query.limit << ", sort "
        << (query.sort ? std::to_string(*query.sort) : std::string("none")) << (query.descending ? " desc" : "")
        << ", filter \"" << query.filter.toStdString() << "\"" << (query.exact ? ", exact" : "") << "}";
}

size_t qHash(const DataQuery &query, size_t seed) noexcept
{
    // The sort's presence is hashed as well, because no sort and a sort by column 0 both give 0
    // from value_or.
    return qHashMulti(seed, query.offset, query.limit, query.sort.has_value(), query.sort.value_or(0),
                      query.descending, query.filter, query.exact);
}

} // namespace vesk
