/*
 * Sorts a decoded JSON-RPC message into its kind by the members it has, looking at "method" before
 * "result" or "error".
 */
#include "MCP/MCPIncoming.h"

namespace vesk {

MCPIncoming MCPIncoming::classify(const JSONValue &message)
{
    if (!message.object())
        return {Kind::Invalid, JSONValue(), {}, {}};
    const JSONValue *id = message.find(u"id");
    // A null, boolean or structured id is present but not valid: with a method, such a message
    // becomes Invalid, not a Notification.
    const bool validId = id && (id->kind() == JSONValue::Kind::Number || id->kind() == JSONValue::Kind::String);
    const JSONValue echoedId = validId ? *id : JSONValue();
    // A missing "jsonrpc" is let through; one that is not a string compares unequal to "2.0" and
    // fails.
    if (const JSONValue *version = message.find(u"jsonrpc"); version && version->string() != QStringLiteral("2.0"))
        return {Kind::Invalid, echoedId, {}, {}};
    if (const JSONValue *method = message.find(u"method")) {
        const std::optional<QString> name = method->string();
        if (!name)
            return {Kind::Invalid, echoedId, {}, {}};
        std::optional<JSONValue> params;
        if (const JSONValue *found = message.find(u"params"))
            params = *found;
        if (!id)
            return {Kind::Notification, JSONValue(), *name, params};
        if (!validId)
            return {Kind::Invalid, JSONValue(), {}, {}};
        return {Kind::Request, *id, *name, params};
    }
    if (validId) {
        if (message.find(u"result") || message.find(u"error"))
            return {Kind::Response, *id, {}, {}};
        return {Kind::Invalid, *id, {}, {}};
    }
    return {Kind::Invalid, JSONValue(), {}, {}};
}

} // namespace vesk
