#include "R/RDecodedState.h"

#include "R/RecordFields.h"

namespace vesk {

namespace {

template <typename T>
std::optional<T> valueOf(Result<T> result)
{
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

} // namespace

std::shared_ptr<const RDecodedState> RDecodedState::decode(const JSONValue &state)
{
    auto decoded = std::make_shared<RDecodedState>();
    decoded->revision = state[u"revision"].toInt();
    if (!state.find(u"base")) {
        decoded->whole = true;
        decoded->listing = valueOf(RSessionState::fromJson(state));
        return decoded;
    }
    decoded->delta = valueOf(REnvDelta::fromJson(state));
    decoded->wd = valueOf(RecordFields::requiredText(state, "session state", "wd"));
    decoded->attached = valueOf(RecordFields::requiredTextList(state, "session state", "attached"));
    decoded->loaded = valueOf(RecordFields::requiredTextList(state, "session state", "loaded"));
    return decoded;
}

std::shared_ptr<const RDecodedEvent> RDecodedState::decodeEvent(JSONValue &event)
{
    if (event[u"type"].string() != QLatin1String("state"))
        return nullptr;
    const JSONValue *state = event.find(u"state");
    if (!state)
        return nullptr;
    std::shared_ptr<const RDecodedEvent> decoded = decode(*state);
    event = JSONValue::object({{QStringLiteral("type"), QStringLiteral("state")}});
    return decoded;
}

} // namespace vesk
