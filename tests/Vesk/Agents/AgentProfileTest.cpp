/*
 * Pins down the five built-in agent profiles, the inline variant made from one of them, and the
 * JSON form a profile is stored in. The first test checks the profiles against a table that also
 * fixes their order. The second changes a copy of the Analyst by hand and expects inlineVariant to
 * give the same value. The third takes the JSON of that variant, removes or replaces one key at a
 * time and checks whether fromJson still accepts it.
 */
#include "Agents/AgentProfile.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace vesk;
using Cap = AgentCapability;

TEST(AgentProfile, BuiltInTable)
{
    struct Case {
        const AgentProfile &profile;
        const char *id;
        const char *name;
        const char *symbol;
        QSet<Cap> capabilities;
        // Counted in QString's UTF-16 units, so a change of wording in the instructions has to
        // update this number too.
        qsizetype instructionLength;
        // Line feeds plus one: instructions with four line feeds count as 5 lines.
        qsizetype lines;
        const char *firstStarter;
    };
    const Case cases[] = {
        {AgentProfile::analyst(), "analyst", "Analyst", "chart.bar.xaxis", {Cap::RunCode, Cap::EditScripts, Cap::InstallPackages}, 487, 5, "Summarise the data frames in my workspace"},
        {AgentProfile::tutor(), "tutor", "Tutor", "graduationcap", {Cap::EditScripts}, 360, 4, "Explain the last error"},
        {AgentProfile::plotDesigner(), "plots", "Plot Designer", "paintbrush.pointed", {Cap::RunCode, Cap::EditScripts, Cap::InstallPackages}, 411, 4, "Improve the current plot"},
        {AgentProfile::reviewer(), "reviewer", "Reviewer", "checklist", {Cap::EditScripts}, 421, 4, "Review my script"},
        {AgentProfile::reporter(), "reporter", "Reporter", "doc.richtext", {Cap::RunCode, Cap::EditScripts}, 419, 4, "Write a report of this session"},
    };
    // An assertion, because the loop below calls at(i) for 0 to 4 and a shorter list would be read
    // out of range.
    ASSERT_EQ(AgentProfile::builtIn().size(), 5);
    for (qsizetype i = 0; i < 5; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.id);
        // Compares by position, so reordering the built-in list fails here even when the profiles
        // themselves are unchanged.
        EXPECT_EQ(AgentProfile::builtIn().at(i), c.profile);
        EXPECT_EQ(c.profile.id, QString::fromLatin1(c.id));
        EXPECT_EQ(c.profile.name, QString::fromLatin1(c.name));
        EXPECT_EQ(c.profile.symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(c.profile.capabilities, c.capabilities);
        EXPECT_EQ(c.profile.instructions.size(), c.instructionLength);
        EXPECT_EQ(c.profile.instructions.count(u'\n') + 1, c.lines);
        // A final line feed would add an empty line to the count above.
        EXPECT_FALSE(c.profile.instructions.endsWith(u'\n'));
        EXPECT_TRUE(c.profile.instructions.startsWith(QStringLiteral("You are the ")));
        EXPECT_EQ(c.profile.starters.size(), 3);
        EXPECT_EQ(c.profile.starters.first(), QString::fromLatin1(c.firstStarter));
        EXPECT_EQ(c.profile.model, std::nullopt);
        EXPECT_EQ(c.profile.effort, std::nullopt);
        EXPECT_TRUE(c.profile.isBuiltIn);
    }
    EXPECT_EQ(AgentProfile::tutor().tagline,
              QStringLiteral("Explains errors, output and R concepts without touching your session."));
    EXPECT_EQ(AgentProfile::reporter().starters.last(), QStringLiteral("Draft a methods section"));
}

TEST(AgentProfile, InlineVariant)
{
    const AgentProfile &analyst = AgentProfile::analyst();
    const AgentProfile variant = analyst.inlineVariant();
    AgentProfile expected = analyst;
    expected.id = "inline";
    expected.name = "Inline";
    expected.effort = QStringLiteral("low");
    expected.capabilities = {Cap::EditScripts};
    EXPECT_EQ(variant, expected);
    // Taking the variant of a variant changes nothing, so callers need not check whether they
    // already hold one.
    EXPECT_EQ(variant.inlineVariant(), variant);
    EXPECT_EQ(analyst.id, QStringLiteral("analyst"));
    EXPECT_FALSE(AgentProfile::builtIn().contains(variant));

    // Same id, other fields: unequal, though the same profile to lookups.
    AgentProfile edited = analyst;
    edited.tagline = "Other";
    EXPECT_NE(edited, analyst);
    EXPECT_EQ(edited.id, analyst.id);
}

TEST(AgentProfile, SerializedFormTable)
{
    // The inline variant serves as the base because its effort is set, which gives the cases below
    // an effort key to remove.
    const JSONValue full = AgentProfile::analyst().inlineVariant().toJson();
    EXPECT_EQ(full["effort"].string(), QStringLiteral("low"));
    EXPECT_EQ(full["capabilities"], JSONValue::array({"editScripts"}));
    // value_or turns a failed read into a default profile, so the comparison fails instead of
    // dereferencing an empty optional.
    EXPECT_EQ(AgentProfile::fromJson(full).value_or(AgentProfile()), AgentProfile::analyst().inlineVariant());
    // An unset model leaves its key out of the JSON altogether, rather than being written as null.
    EXPECT_EQ(AgentProfile::analyst().toJson().find(u"model"), nullptr);
    EXPECT_EQ(AgentProfile::fromJson(AgentProfile::reporter().toJson()).value_or(AgentProfile()), AgentProfile::reporter());

    // Works on a copy of the object, so full stays intact and each case differs from it in one
    // key.
    auto without = [&](const char *key) {
        JSONValue::Object o = *full.object();
        o.remove(QString::fromLatin1(key));
        return JSONValue(o);
    };
    // insert replaces the value already stored under the key, so the rest of the profile stays
    // readable and only this value decides the result.
    auto with = [&](const char *key, const JSONValue &value) {
        JSONValue::Object o = *full.object();
        o.insert(QString::fromLatin1(key), value);
        return JSONValue(o);
    };
    struct Case {
        const char *name;
        JSONValue json;
        bool reads;
    };
    // Only model and effort may be absent. One bad capability or starter rejects the whole profile
    // rather than being dropped from its list.
    const Case cases[] = {
        {"no model or effort", without("effort"), true},
        {"no starters", without("starters"), false},
        {"no isBuiltIn", without("isBuiltIn"), false},
        {"no id", without("id"), false},
        {"capability in other case", with("capabilities", JSONValue::array({"RunCode"})), false},
        {"unknown capability", with("capabilities", JSONValue::array({"fly"})), false},
        {"every capability", with("capabilities", JSONValue::array({"web", "runCode", "installPackages", "editScripts"})), true},
        {"a starter of another type", with("starters", JSONValue::array({1})), false},
        {"not an object", JSONValue::array({}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentProfile::fromJson(c.json).has_value(), c.reads);
    }
    // The table shows only that such JSON reads; here the missing key comes back as nullopt, not
    // as some default effort.
    EXPECT_EQ(AgentProfile::fromJson(without("effort"))->effort, std::nullopt);
    EXPECT_EQ(AgentCapabilities::fromRawValue("installPackages"), Cap::InstallPackages);
    // Raw values are matched with their case: "web" is read in the table above, "Web" is not.
    EXPECT_EQ(AgentCapabilities::fromRawValue("Web"), std::nullopt);
    EXPECT_EQ(AgentCapabilities::all().size(), 4);
}
