#pragma once

#include "JSONValue.h"

#include <QString>

// The two JSON-RPC 2.0 replies the MCP server sends: "id" is the request's
// own, null where none applies.
namespace vesk::MCPReply {

// {"jsonrpc": "2.0", "id": id, "error": {"code": code, "message": message}}
JSONValue failure(const JSONValue &id, int code, const QString &message);
// {"jsonrpc": "2.0", "id": id, "result": result}
JSONValue success(const JSONValue &id, const JSONValue &result);

} // namespace vesk::MCPReply
