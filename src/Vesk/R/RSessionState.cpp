/*
 * Decodes the session state from JSON, one member after the other, and gives it a hash and a
 * printed form. Decoding stops at the first member that is missing or malformed and returns that
 * error, so the caller gets a complete state or none. The hash takes in the same four members that
 * the comparison does, so equal states hash alike.
 */
#include "R/RSessionState.h"

#include "R/RecordFields.h"

#include <ostream>

namespace vesk {

Result<RSessionState> RSessionState::fromJson(const JSONValue &json)
{
    if (!json.object())
        return Error{QStringLiteral("The session state is not a JSON object.")};
    RSessionState state;
    auto wd = RecordFields::requiredText(json, "session state", "wd");
    if (!wd)
        return wd.error();
    state.wd = *wd;
    // Objects need their own reader, so a missing env is reported here, in the words the text
    // readers use.
    const JSONValue *env = json.find(u"env");
    if (!env)
        return RecordFields::missing("session state", "env");
    auto objects = REnvObject::listFromJson(*env);
    if (!objects)
        return objects.error();
    state.env = std::move(*objects);
    auto attached = RecordFields::requiredTextList(json, "session state", "attached");
    if (!attached)
        return attached.error();
    state.attached = *attached;
    auto loaded = RecordFields::requiredTextList(json, "session state", "loaded");
    if (!loaded)
        return loaded.error();
    state.loaded = *loaded;
    return state;
}

size_t qHash(const RSessionState &state, size_t seed) noexcept
{
    return qHashMulti(seed, state.wd, state.env, state.attached, state.loaded);
}

void PrintTo(const RSessionState &state, std::ostream *os)
{
    *os << "RSessionState(" << state.wd.toStdString() << ", " << state.env.size() << " objects, "
        << state.attached.size() << " attached, " << state.loaded.size() << " loaded)";
}

} // namespace vesk
