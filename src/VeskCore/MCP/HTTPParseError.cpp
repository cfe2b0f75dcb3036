/*
 * Prints a refusal as its status, a space and its message.
 */
#include "MCP/HTTPParseError.h"

#include <ostream>

namespace vesk {

void PrintTo(const HTTPParseError &error, std::ostream *os)
{
    *os << error.status << ' ' << error.message.toStdString();
}

} // namespace vesk
