#pragma once

#include "JSONValue.h"

#include <QString>

#include <optional>

namespace vesk {

// The classification of one decoded JSON-RPC message.
struct MCPIncoming {
    enum class Kind {
        Request,      // expects a reply
        Notification, // no "id"; never answered
        Invalid,      // answered with "Invalid request."
        Response,     // a reply sent by the client; ignored
    };

    Kind kind = Kind::Invalid;
    JSONValue id;                     // a number or a string for Request; the echoed id (or null) for Invalid
    QString method;                   // Request and Notification
    std::optional<JSONValue> params; // Request and Notification, any JSON type when present

    static MCPIncoming classify(const JSONValue &message);
};

} // namespace vesk
