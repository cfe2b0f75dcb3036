#pragma once

#include <QString>

namespace vesk {

// Short forms of R's type and class names, beside a data frame's columns
// and a debugger variable.
namespace ColumnType {

// num, int, chr, fct, lgl, date, dttm, list and lazy for the names they
// stand for (case-sensitive); any other name's first five characters.
QString shortForm(const QString &name);

} // namespace ColumnType
} // namespace vesk
