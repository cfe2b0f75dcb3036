/*
 * Defines the built-in agent profiles, derives the inline variant from any profile, and turns
 * profiles into JSON and back. Each built-in is created on the first call of its accessor and then
 * shared by const reference. Capabilities are stored as strings: rawValue holds the mapping and
 * fromRawValue inverts it by searching the list from all(), so the three must agree. toJson and
 * fromJson use the same keys and must change together, or a written profile no longer reads back.
 */
#include "Agents/AgentProfile.h"

#include <ostream>

namespace vesk {

namespace {

// Fills AgentProfile by position, so the arguments must follow the order in which the struct
// declares its fields. The two nullopt values are model and effort, left unset so that a built-in
// imposes neither; the closing true is isBuiltIn.
AgentProfile builtInProfile(const char *id, const char *name, const char *symbol, const char *tagline,
                            const char *instructions, QSet<AgentCapability> capabilities, QStringList starters)
{
    return AgentProfile{QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(symbol),
                        QString::fromUtf8(tagline), QString::fromUtf8(instructions), std::nullopt, std::nullopt,
                        std::move(capabilities), std::move(starters), true};
}

} // namespace

const AgentProfile &AgentProfile::analyst()
{
    // A function-local static is initialised once, even when threads race to the first call, and
    // the returned reference stays valid until static destruction at exit.
    static const AgentProfile profile = builtInProfile(
        "analyst", "Analyst", "chart.bar.xaxis",
        "Explores data and answers questions by running R.",
        "You are the Analyst. You answer questions about the user's data by actually running R in their session.\n"
        "Work in small verified steps: inspect the objects first, then compute, then report what you observed.\n"
        "Prefer tidy, idiomatic code that the user could paste into a script. When a result is best shown as a\n"
        "chart, draw it, then look at it with view_plot before you describe it. End with a short answer to the\n"
        "question and, when useful, the key code as one ```r block the user can reuse.",
        {AgentCapability::RunCode, AgentCapability::EditScripts, AgentCapability::InstallPackages},
        {QStringLiteral("Summarise the data frames in my workspace"), QStringLiteral("Which variables are most correlated?"), QStringLiteral("Check this data for problems")});
    return profile;
}

const AgentProfile &AgentProfile::tutor()
{
    // The capability set has no RunCode, in line with the instructions' "You do not run code". The
    // prompt and the set are separate data, so a change to one needs a matching change to the
    // other.
    static const AgentProfile profile = builtInProfile(
        "tutor", "Tutor", "graduationcap",
        "Explains errors, output and R concepts without touching your session.",
        "You are the Tutor. You explain what happened and why, in plain language, at the user's level. For errors,\n"
        "read the console and the script, name the root cause in one sentence, then show the fix as a minimal\n"
        "```r block. For concepts, give a short explanation and one small example. You do not run code; you may\n"
        "read help pages and inspect objects to be precise.",
        {AgentCapability::EditScripts},
        {QStringLiteral("Explain the last error"), QStringLiteral("What does this output mean?"), QStringLiteral("Explain the selected code")});
    return profile;
}

const AgentProfile &AgentProfile::plotDesigner()
{
    // The id is "plots", unlike the accessor's name, and it is the id that lookups must use.
    static const AgentProfile profile = builtInProfile(
        "plots", "Plot Designer", "paintbrush.pointed",
        "Turns rough charts into clear, publication-ready figures.",
        "You are the Plot Designer. You make charts clear and honest: right chart type for the question, readable\n"
        "labels with units, sensible scales, restrained colour (colour-blind safe), no chart junk. Always look at\n"
        "the current plot with view_plot before changing it, then draw the improved version and look again.\n"
        "Use ggplot2 if it is installed, otherwise base graphics. Finish with the final code as one ```r block.",
        {AgentCapability::RunCode, AgentCapability::EditScripts, AgentCapability::InstallPackages},
        {QStringLiteral("Improve the current plot"), QStringLiteral("Make this plot publication ready"), QStringLiteral("Suggest a better chart for this data")});
    return profile;
}

const AgentProfile &AgentProfile::reviewer()
{
    // The instructions name the tool propose_script_edit literally, so renaming that tool means
    // editing this text as well.
    static const AgentProfile profile = builtInProfile(
        "reviewer", "Reviewer", "checklist",
        "Reviews your script for bugs, clarity and reproducibility.",
        "You are the Reviewer. Read the active script and review it like a senior R developer: correctness first\n"
        "(silent recycling, NA handling, factor pitfalls, off-by-one, wrong joins), then reproducibility (hard-coded\n"
        "paths, set.seed, package loading), then clarity. Report findings ordered by severity with line numbers.\n"
        "Offer a corrected version through propose_script_edit only when the user asks for it or the fix is clear.",
        {AgentCapability::EditScripts},
        {QStringLiteral("Review my script"), QStringLiteral("Make this script reproducible"), QStringLiteral("Find bugs in the selected code")});
    return profile;
}

const AgentProfile &AgentProfile::reporter()
{
    // Unlike the Analyst and the Plot Designer, this profile may run code but has no
    // InstallPackages.
    static const AgentProfile profile = builtInProfile(
        "reporter", "Reporter", "doc.richtext",
        "Writes an R Markdown report from your session.",
        "You are the Reporter. You turn the analysis in this session into a clear R Markdown report: a title, a short\n"
        "summary of findings, then sections with the code that produced each result (in ```{r} chunks) and a sentence\n"
        "of interpretation each. Use the console history and workspace to reconstruct the analysis; do not invent\n"
        "results. Create the report with propose_script_edit in mode new_document (title ending in .Rmd).",
        {AgentCapability::RunCode, AgentCapability::EditScripts},
        {QStringLiteral("Write a report of this session"), QStringLiteral("Turn my script into a report"), QStringLiteral("Draft a methods section")});
    return profile;
}
const QList<AgentProfile> &AgentProfile::builtIn()
{
    // Calling the accessors here creates each profile before it is copied, so nothing depends on
    // initialisation order between source files. The list holds copies: an element equals the
    // accessor's profile but has another address, so compare by id or value, not by pointer.
    static const QList<AgentProfile> profiles{analyst(), tutor(), plotDesigner(), reviewer(), reporter()};
    return profiles;
}

AgentProfile AgentProfile::inlineVariant() const
{
    // Starting from a full copy means that a field added to the struct later carries over without
    // a change here.
    AgentProfile variant = *this;
    variant.id = QStringLiteral("inline");
    variant.name = QStringLiteral("Inline");
    variant.effort = QStringLiteral("low");
    // Replaces the set instead of narrowing it: the Analyst loses RunCode and InstallPackages,
    // while a profile that had no EditScripts gains it.
    variant.capabilities = {AgentCapability::EditScripts};
    return variant;
}

QList<AgentCapability> AgentCapabilities::all()
{
    // Kept by hand. An enumerator left out here would be dropped silently by toJson and refused by
    // fromRawValue.
    return {AgentCapability::RunCode, AgentCapability::EditScripts, AgentCapability::InstallPackages,
            AgentCapability::Web};
}

QString AgentCapabilities::rawValue(AgentCapability capability)
{
    // These strings are the form written to JSON, so changing one makes profiles written earlier
    // fail to load. With no default label, compilers can warn about an enumerator that has no
    // case.
    switch (capability) {
    case AgentCapability::RunCode: return QStringLiteral("runCode");
    case AgentCapability::EditScripts: return QStringLiteral("editScripts");
    case AgentCapability::InstallPackages: return QStringLiteral("installPackages");
    case AgentCapability::Web: return QStringLiteral("web");
    }
    // Reached only by a value outside the cases above, such as a bad cast.
    return QString();
}

std::optional<AgentCapability> AgentCapabilities::fromRawValue(const QString &raw)
{
    // Searching through rawValue avoids a second table that could drift from the first.
    for (AgentCapability capability : all()) {
        if (rawValue(capability) == raw)
            return capability;
    }
    return std::nullopt;
}

JSONValue AgentProfile::toJson() const
{
    JSONValue::Array capabilityList;
    // Walks the fixed list and not the set, because a QSet has no dependable iteration order. A
    // set of Web and RunCode is thus written as "runCode", "web" whatever the insertion order, and
    // equal profiles give the same array.
    for (AgentCapability capability : AgentCapabilities::all()) {
        if (capabilities.contains(capability))
            capabilityList << AgentCapabilities::rawValue(capability);
    }
    JSONValue::Array starterList;
    for (const QString &starter : starters)
        starterList << starter;
    JSONValue::Object object{
        {"id", id},
        {"name", name},
        {"symbol", symbol},
        {"tagline", tagline},
        {"instructions", instructions},
        {"capabilities", capabilityList},
        {"starters", starterList},
        {"isBuiltIn", isBuiltIn},
    };
    // An unset optional leaves its key out instead of writing null; fromJson reads both forms as
    // unset.
    if (model)
        object.insert("model", *model);
    if (effort)
        object.insert("effort", *effort);
    return object;
}

Result<AgentProfile> AgentProfile::fromJson(const JSONValue &json)
{
    auto missing = [](const char *key) {
        return Error{QStringLiteral("The profile has no readable \"%1\".").arg(QLatin1StringView(key))};
    };
    if (!json.object())
        return Error{QStringLiteral("A profile must be a JSON object.")};
    // Filled step by step and returned only at the end, so an early error return never hands out a
    // half-read profile.
    AgentProfile profile;
    struct TextField {
        const char *key;
        QString *target;
    };
    // Pairs each key with the member it fills, so one loop checks them all. The first key that is
    // absent or not a string ends the read and is named in the error; an empty string is accepted.
    for (const TextField &field : {TextField{"id", &profile.id}, TextField{"name", &profile.name},
                                   TextField{"symbol", &profile.symbol}, TextField{"tagline", &profile.tagline},
                                   TextField{"instructions", &profile.instructions}}) {
        const std::optional<QString> text = json[field.key].string();
        if (!text)
            return missing(field.key);
        *field.target = *text;
    }
    // Absent and null both mean unset, but a value of another type is an error: "model": 5 fails
    // the whole profile instead of quietly falling back to no model.
    for (auto [key, target] : {std::pair{"model", &profile.model}, std::pair{"effort", &profile.effort}}) {
        const JSONValue *value = json.find(QString::fromLatin1(key));
        if (!value || value->isNull())
            continue;
        if (!value->string())
            return missing(key);
        *target = *value->string();
    }
    const JSONValue::Array *capabilities = json["capabilities"].array();
    if (!capabilities)
        return missing("capabilities");
    // One unknown name rejects the profile rather than being skipped. An element that is not a
    // string becomes an empty QString, which matches no capability and fails the same way.
    // Repeated names collapse in the set.
    for (const JSONValue &raw : *capabilities) {
        const std::optional<AgentCapability> capability =
            AgentCapabilities::fromRawValue(raw.string().value_or(QString()));
        if (!capability)
            return Error{QStringLiteral("The profile names an unknown capability.")};
        profile.capabilities.insert(*capability);
    }
    const JSONValue::Array *starters = json["starters"].array();
    if (!starters)
        return missing("starters");
    // Order and duplicates are kept, since this is a list in display order.
    for (const JSONValue &starter : *starters) {
        if (!starter.string())
            return missing("starters");
        profile.starters << *starter.string();
    }
    const std::optional<bool> isBuiltIn = json["isBuiltIn"].boolean();
    if (!isBuiltIn)
        return missing("isBuiltIn");
    // Taken from the JSON as it stands; the id is not compared with the built-in profiles.
    profile.isBuiltIn = *isBuiltIn;
    return profile;
}

// Covers the same fields as the defaulted equality, so equal profiles hash alike. The has_value
// flags let an unset model or effort hash differently from one set to an empty string. A field
// that equality ignored must not be added here, or equal profiles could land in different buckets.
size_t qHash(const AgentProfile &profile, size_t seed) noexcept
{
    return qHashMulti(seed, profile.id, profile.name, profile.symbol, profile.tagline, profile.instructions,
                      profile.model.value_or(QString()), profile.model.has_value(), profile.effort.value_or(QString()),
                      profile.effort.has_value(), profile.capabilities, profile.starters, profile.isBuiltIn);
}

void PrintTo(const AgentProfile &profile, std::ostream *os)
{
    *os << profile.toJson().serialized().toStdString();
}

} // namespace vesk
