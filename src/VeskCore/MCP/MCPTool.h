#pragma once

#include "JSONValue.h"
#include "MCP/MCPRequestContext.h"
#include "MCP/MCPToolResult.h"

#include <QString>

#include <functional>
#include <optional>

namespace vesk {

// Delivers a tool's result. Callable from any thread; only the first call
// counts. A handler that drops every copy without calling it answers the
// agent with an error result, so a call can never hang on a lost callback.
using MCPToolCompletion = std::function<void(MCPToolResult result)>;

// Runs one tool call. It is started on a worker thread of its own call (never
// the listener's or a connection's) and may finish later from any thread by
// calling `done`; a handler that needs the main thread posts its work there
// itself. `arguments` is always a JSON object. The call's cancellation is
// observable through `context.cancellation`; the reply is still sent when the
// handler calls `done`. Several calls of one handler may run at once.
using MCPToolHandler =
    std::function<void(const JSONValue &arguments, const MCPRequestContext &context, MCPToolCompletion done)>;

// One tool an MCP server offers. `title` and `annotations` are listed only
// when present; `inputSchema` is sent unchanged.
struct MCPTool {
    QString name;
    std::optional<QString> title;
    QString description;
    JSONValue inputSchema;
    std::optional<JSONValue> annotations;
    MCPToolHandler handler;
};

} // namespace vesk
