/*
 * Builds the wire JSON of a content item, and prints the item through that same JSON.
 */
#include "MCP/MCPContent.h"

#include <ostream>

namespace vesk {

JSONValue MCPContent::toJson() const
{
    if (m_kind == Kind::Text)
        return JSONValue::object({{QStringLiteral("type"), "text"}, {QStringLiteral("text"), m_string}});
    // Base64 is plain ASCII, so fromLatin1 loses nothing.
    return JSONValue::object({{QStringLiteral("type"), "image"},
                              {QStringLiteral("data"), QString::fromLatin1(m_data.toBase64())},
                              {QStringLiteral("mimeType"), m_string}});
}

void PrintTo(const MCPContent &content, std::ostream *os)
{
    *os << content.toJson().serialized().toStdString();
}

} // namespace vesk
