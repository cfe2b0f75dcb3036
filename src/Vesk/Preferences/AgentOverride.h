#pragma once

#include <QString>

namespace vesk {

// A per-agent choice of model and reasoning effort; an empty member means
// that field is not overridden.
struct AgentOverride {
    QString model;
    QString effort;

    friend bool operator==(const AgentOverride &, const AgentOverride &) = default;
};

} // namespace vesk
