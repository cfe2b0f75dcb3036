#pragma once

#include "JSONValue.h"
#include "Result.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <iosfwd>
#include <optional>

namespace vesk {

// What an agent may do in the user's session beyond reading.
enum class AgentCapability { RunCode, EditScripts, InstallPackages, Web };

namespace AgentCapabilities {
// Every capability, in declaration order.
QList<AgentCapability> all();
QString rawValue(AgentCapability capability);
// Exact, case-sensitive.
std::optional<AgentCapability> fromRawValue(const QString &raw);
} // namespace AgentCapabilities

inline size_t qHash(AgentCapability capability, size_t seed = 0) noexcept
{
    return ::qHash(int(capability), seed);
}

// One kind of agent the user can talk to. A profile's identity is its `id`
// alone: lookups go by id, while equality covers every field.
struct AgentProfile {
    QString id;
    QString name;
    QString symbol; // a symbol image name
    QString tagline;
    QString instructions; // the profile's paragraph of the system prompt
    std::optional<QString> model;
    std::optional<QString> effort;
    QSet<AgentCapability> capabilities;
    QStringList starters; // suggested first messages, in display order
    bool isBuiltIn = false;

    static const AgentProfile &analyst();
    static const AgentProfile &tutor();
    static const AgentProfile &plotDesigner();
    static const AgentProfile &reviewer();
    static const AgentProfile &reporter();
    // analyst, tutor, plotDesigner, reviewer, reporter.
    static const QList<AgentProfile> &builtIn();

    // The editor's inline-assistant variant: id "inline", name "Inline",
    // low effort and script edits only; everything else copied.
    AgentProfile inlineVariant() const;

    bool has(AgentCapability capability) const { return capabilities.contains(capability); }

    // A keyed object of the field names; "model" and "effort" only when set.
    JSONValue toJson() const;
    // Every key but "model" and "effort" is required.
    static Result<AgentProfile> fromJson(const JSONValue &json);

    friend bool operator==(const AgentProfile &, const AgentProfile &) = default;
};

size_t qHash(const AgentProfile &profile, size_t seed = 0) noexcept;
void PrintTo(const AgentProfile &profile, std::ostream *os);

} // namespace vesk
