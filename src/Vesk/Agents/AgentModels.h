#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vesk {

class Preferences;
struct AgentProfile;

// The models and reasoning efforts offered to the Claude Code CLI, and how
// the agent settings turn into what a conversation starts with. Read at
// each conversation launch, so a change applies to the next one.
namespace AgentModels {

struct Option {
    QString id;    // handed to the CLI
    QString label; // the default-model picker's text
    QString shortName;

    friend bool operator==(const Option &, const Option &) = default;
};

struct Effort {
    QString id; // empty: the agent's own
    QString label;

    friend bool operator==(const Effort &, const Effort &) = default;
};

struct Resolved {
    QString model;
    std::optional<QString> effort;

    friend bool operator==(const Resolved &, const Resolved &) = default;
};

// The catalogue; the first is the registered "agentModel".
const QList<Option> &all();
// "Agent default" (empty id) first, then "low" to "max".
const QList<Effort> &efforts();

// A short human name for a model id: the catalogue's, else one made from
// the id's name and its short numeric pieces ("claude-opus-4-1-20250805"
// is "Opus 4.1").
QString displayName(const QString &id);

// The text appended to every agent's system prompt from "agentLanguage"
// and "agentInstructions": empty, or two line breaks and the parts with a
// blank line between them.
QString extraInstructions(const Preferences &preferences);

// The model and effort a conversation with `profile` starts with: the
// profile's override, else the settings' default, else the profile's own.
Resolved resolved(const AgentProfile &profile, const Preferences &preferences);

} // namespace AgentModels

} // namespace vesk
