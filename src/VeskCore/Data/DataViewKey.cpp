/*
 * Prints and hashes a view key from the same three fields that its equality compares.
 */
#include "Data/DataViewKey.h"

#include <QHashFunctions>

#include <ostream>
#include <string>

namespace vesk {

void PrintTo(const DataViewKey &key, std::ostream *os)
{
    *os << "DataViewKey{sort " << (key.sort() ? std::to_string(*key.sort()) : std::string("none"))
        << (key.descending() ? " desc" : "") << ", filter \"" << key.filter().toStdString() << "\"}";
}

size_t qHash(const DataViewKey &key, size_t seed) noexcept
{
    // Hashing has_value tells an unsorted key from one sorted by column 0.
    return qHashMulti(seed, key.sort().has_value(), key.sort().value_or(0), key.descending(), key.filter());
}

} // namespace vesk
