/*
 * Turns a start failure into the sentence its caller reads, adding the listener's own message only
 * when listening failed.
 */
#include "MCP/MCPServerError.h"

#include <ostream>

namespace vesk {

QString MCPServerError::description() const
{
    switch (m_kind) {
    case Kind::ListenFailed: return QStringLiteral("The MCP server could not listen: ") + m_message;
    case Kind::AlreadyStarting: return QStringLiteral("The MCP server is already starting.");
    case Kind::Stopped: return QStringLiteral("The MCP server was stopped.");
    }
    // Needed for a value outside the enum; the switch covers every Kind.
    return {};
}

void PrintTo(const MCPServerError &error, std::ostream *os)
{
    *os << error.description().toStdString();
}

} // namespace vesk
