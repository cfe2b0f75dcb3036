/*
 * Abbreviates an R type name through a fixed table, or by cutting it short.
 */
#include "Views/Navigator/ColumnType.h"

#include "GraphemeText.h"

#include <utility>

namespace vesk::ColumnType {

QString shortForm(const QString &name)
{
    // Matching is exact, so "Date" and "date" need an entry each.
    static const std::pair<const char *, const char *> table[] = {
        {"numeric", "num"},  {"integer", "int"}, {"character", "chr"}, {"factor", "fct"},
        {"logical", "lgl"},  {"Date", "date"},   {"date", "date"},      {"POSIXct", "dttm"},
        {"POSIXlt", "dttm"}, {"datetime", "dttm"}, {"list", "list"},    {"promise", "lazy"},
    };
    for (const auto &[long_, short_] : table) {
        if (name == QLatin1String(long_))
            return QString::fromLatin1(short_);
    }
    // A name outside the table, such as "data.frame", comes out as "data.".
    return GraphemeText::prefix(name, 5);
}

} // namespace vesk::ColumnType
