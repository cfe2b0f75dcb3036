/*
 * Builds the two JSON-RPC reply envelopes, which differ only in carrying "error" or "result"; the
 * id goes in as given, with no check of its kind.
 */
#include "MCP/MCPReply.h"

namespace vesk {

JSONValue MCPReply::failure(const JSONValue &id, int code, const QString &message)
{
    return JSONValue::object(
        {{QStringLiteral("jsonrpc"), "2.0"},
         {QStringLiteral("id"), id},
         {QStringLiteral("error"), JSONValue::object({{QStringLiteral("code"), code}, {QStringLiteral("message"), message}})}});
}

JSONValue MCPReply::success(const JSONValue &id, const JSONValue &result)
{
    return JSONValue::object({{QStringLiteral("jsonrpc"), "2.0"}, {QStringLiteral("id"), id}, {QStringLiteral("result"), result}});
}

} // namespace vesk
