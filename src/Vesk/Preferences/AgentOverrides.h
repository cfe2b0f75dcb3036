#pragma once

#include "Preferences/AgentOverride.h"

#include <QMap>
#include <QString>

namespace vesk {

class Preferences;

// The per-agent overrides of model and effort, by profile id, as stored
// under "agentOverrides".
struct AgentOverrides {
    using Entry = AgentOverride;

    QMap<QString, Entry> entries;

    // Never fails: an absent or unreadable value gives no entries.
    static AgentOverrides load(const Preferences &preferences);
    // Writes every entry, empty ones included.
    void save(Preferences &preferences) const;

    friend bool operator==(const AgentOverrides &, const AgentOverrides &) = default;
};

} // namespace vesk
