/*
 * Turns a tool's result into the JSON object sent to the client, and prints that same JSON as the
 * readable form GoogleTest shows when a comparison fails.
 */
#include "MCP/MCPToolResult.h"

#include <ostream>

namespace vesk {

JSONValue MCPToolResult::json() const
{
    JSONValue::Array items;
    items.reserve(content.size());
    for (const MCPContent &item : content)
        items.append(item.toJson());
    return JSONValue::object({{QStringLiteral("content"), JSONValue(std::move(items))},
                              {QStringLiteral("isError"), isError}});
}

void PrintTo(const MCPToolResult &result, std::ostream *os)
{
    *os << result.json().serialized().toStdString();
}

} // namespace vesk
