/*
 * Copies the whole override map from and to the preferences; edits to entries stay local until
 * save().
 */
#include "Preferences/AgentOverrides.h"

#include "Preferences/Preferences.h"

namespace vesk {

AgentOverrides AgentOverrides::load(const Preferences &preferences)
{
    return AgentOverrides{preferences.agentOverrides()};
}

void AgentOverrides::save(Preferences &preferences) const
{
    preferences.setAgentOverrides(entries);
}

} // namespace vesk
