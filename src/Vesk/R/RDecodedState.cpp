/*
 * Sorts a session state into a whole listing or a set of changes by whether it has a "base", and
 * decodes each part on its own, so that one bad member leaves the others usable.
 */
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

RDecodedState RDecodedState::decode(const JSONValue &state)
{
    RDecodedState decoded;
    decoded.revision = state[u"revision"].toInt();
    if (!state.find(u"base")) {
        // Set before decoding: a whole listing that fails to decode still differs from a set of
        // changes.
        decoded.whole = true;
        decoded.listing = valueOf(RSessionState::fromJson(state));
        return decoded;
    }
    decoded.delta = valueOf(REnvDelta::fromJson(state));
    decoded.wd = valueOf(RecordFields::requiredText(state, "session state", "wd"));
    decoded.attached = valueOf(RecordFields::requiredTextList(state, "session state", "attached"));
    decoded.loaded = valueOf(RecordFields::requiredTextList(state, "session state", "loaded"));
    return decoded;
}

} // namespace vesk
