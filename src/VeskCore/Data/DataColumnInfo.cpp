/*
 * Reads a column's name and type from JSON, carries a column index from one column list to
 * another, and prints and hashes columns. Only a non-object fails the reading.
 */
#include "Data/DataColumnInfo.h"

#include "Data/Lenient.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

Result<DataColumnInfo> DataColumnInfo::fromJson(const JSONValue &value)
{
    if (!value.object())
        return Error{QStringLiteral("A column of the data is not a JSON object.")};
    return DataColumnInfo{Lenient::string(value["name"]).value_or(QString()),
                          Lenient::string(value["type"]).value_or(QStringLiteral("unknown"))};
}

std::optional<qint64> DataColumnInfo::remap(std::optional<qint64> index, const QList<DataColumnInfo> &from,
                                            const QList<DataColumnInfo> &to)
{
    if (!index || *index < 0 || *index >= from.size())
        return std::nullopt;
    const QString &name = from.at(*index).name;
    // The old position is tried before the search because names can repeat. With columns x, y, x,
    // index 2 stays 2 if the new list still has x there; the search alone would move it to 0.
    if (*index < to.size() && to.at(*index).name == name)
        return index;
    for (qsizetype i = 0; i < to.size(); ++i) {
        if (to.at(i).name == name)
            return qint64(i);
    }
    return std::nullopt;
}

void PrintTo(const DataColumnInfo &column, std::ostream *os)
{
    *os << column.name.toStdString() << ":" << column.type.toStdString();
}

size_t qHash(const DataColumnInfo &column, size_t seed) noexcept
{
    return qHashMulti(seed, column.name, column.type);
}

} // namespace vesk
