#pragma once

#include "JSONValue.h"

#include <QHashFunctions>
#include <QString>

#include <ostream>

namespace vesk {

// One of a column's most frequent values: its text as R prints it and how
// many rows hold it.
struct TopValue {
    QString value;
    qint64 count = 0;

    // An unreadable value is "NA", an unreadable count 0.
    static Result<TopValue> fromJson(const JSONValue &json);

    friend bool operator==(const TopValue &, const TopValue &) = default;
    friend void PrintTo(const TopValue &top, std::ostream *os)
    {
        *os << "\"" << top.value.toStdString() << "\" × " << top.count;
    }
    friend size_t qHash(const TopValue &top, size_t seed = 0) noexcept { return qHashMulti(seed, top.value, top.count); }
};

} // namespace vesk
