/*
 * Prints a context's session and client, the two fields that equality compares, with "none" for an
 * absent one.
 */
#include "MCP/MCPRequestContext.h"

#include <ostream>

namespace vesk {

void PrintTo(const MCPRequestContext &context, std::ostream *os)
{
    *os << "{session " << (context.sessionID ? context.sessionID->toStdString() : "none") << ", client "
        << (context.clientName ? context.clientName->toStdString() : "none") << "}";
}

} // namespace vesk
