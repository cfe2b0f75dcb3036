/*
 * Prints a route's name by its enum value, so the table must keep the enum's order.
 */
#include "Documents/FileOpenRoute.h"

#include <ostream>

namespace vesk {

void PrintTo(FileOpenRoute route, std::ostream *os)
{
    static const char *const names[] = {"editor", "viewer", "importData", "external", "sniff"};
    *os << names[int(route)];
}

} // namespace vesk
