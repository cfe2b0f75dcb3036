#include "R/REnvChange.h"

#include <ostream>

namespace vesk {

void PrintTo(const REnvChange &change, std::ostream *os)
{
    *os << "REnvChange(";
    if (change.before)
        PrintTo(*change.before, os);
    else
        *os << "new";
    *os << " -> ";
    if (change.after)
        PrintTo(*change.after, os);
    else
        *os << "removed";
    *os << ")";
}

} // namespace vesk
