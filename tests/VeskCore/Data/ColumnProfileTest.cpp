/*
 * Feeds small JSON texts through the list decoder and checks the column profiles that come out. A
 * helper takes one bare object, which the decoder accepts as a list of one, so most cases can be
 * written as a single short object. Odd values inside a profile fall back or convert key by key,
 * whereas a list with an element that is no object fails as a whole.
 */
#include "Data/ColumnProfile.h"

#include "DataTestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The expectations do not stop the test, so a failed or empty list must still return something:
// the caller then gets a default profile, and front() is not reached on an empty list.
ColumnProfile decode(const char *text)
{
    Result<QList<ColumnProfile>> list = ColumnProfile::list(json(text));
    EXPECT_HAS_VALUE(list) << text;
    EXPECT_EQ(list.has_value() ? list->size() : 0, 1) << text;
    return list && !list->isEmpty() ? list->front() : ColumnProfile();
}

} // namespace

TEST(ColumnProfile, AnObjectWithOnlyANameTakesEveryDefault)
{
    ColumnProfile expected;
    expected.name = "x";
    const ColumnProfile profile = decode(R"({"name": "x"})");
    EXPECT_EQ(profile, expected);
    EXPECT_EQ(profile.type, "unknown");
    EXPECT_EQ(profile.missingFraction(), 0.0);
    EXPECT_EQ(profile.kind(), DataColumnKind::other("unknown"));
}

TEST(ColumnProfile, ReadsEachKeyLeniently)
{
    struct Case {
        const char *name;
        const char *json;
        // A predicate lets a case look only at the fields its JSON sets, without spelling out a
        // whole expected profile.
        std::function<bool(const ColumnProfile &)> holds;
    };
    // Histogram elements that cannot be counts become 0 and are not dropped, so later bins keep
    // their position: 1.5 rounds to 2, -2 is raised to 0, and 1e300 and "Inf" give 0. The text
    // "12" stays text as a max but is parsed as a number for n.
    const Case cases[] = {
        {"n rounds half away from zero", R"({"n": 10.5})", [](const auto &p) { return p.n == 11; }},
        {"negative n", R"({"n": -2.5})", [](const auto &p) { return p.n == -3; }},
        {"n as a string", R"({"n": "12"})", [](const auto &p) { return p.n == 12; }},
        {"n as NA", R"({"n": "NA"})", [](const auto &p) { return p.n == 0; }},
        {"n as true", R"({"n": true})", [](const auto &p) { return p.n == 1; }},
        {"unique null is absent", R"({"unique": null})", [](const auto &p) { return !p.unique; }},
        {"histogram elements", R"({"histogram": [1.5, -2, "3", null, true, 1e300, "Inf"]})",
         [](const auto &p) { return p.histogram == QList<qint64>{2, 0, 3, 0, 1, 0, 0}; }},
        {"one bin", R"({"histogram": 4})", [](const auto &p) { return p.histogram == QList<qint64>{4}; }},
        {"one frequent value", R"({"top": {"count": 2}})",
         [](const auto &p) { return p.top == QList<TopValue>{{"NA", 2}}; }},
        {"frequent value forms", R"({"top": [{"value": 5, "count": "7"}]})",
         [](const auto &p) { return p.top == QList<TopValue>{{"5", 7}}; }},
        {"a bad frequent value empties the list only", R"({"top": [{"value": "a", "count": 1}, 3], "n": 4})",
         [](const auto &p) { return p.top.isEmpty() && p.n == 4; }},
        {"min as text stays text", R"({"min": "2024-01-01", "max": "12"})",
         [](const auto &p) { return p.min == ProfileValue::text("2024-01-01") && p.max == ProfileValue::text("12"); }},
        {"min as a number", R"({"min": -1.25, "max": false})",
         [](const auto &p) { return p.min == ProfileValue::number(-1.25) && !p.max; }},
        {"statistics", R"({"mean": "2.5", "median": 3, "sd": [1]})",
         [](const auto &p) { return p.mean == 2.5 && p.median == 3.0 && !p.sd; }},
        {"name as a number, type null", R"({"name": 12, "type": null})",
         [](const auto &p) { return p.name == "12" && p.type == "unknown"; }},
        {"missing fraction", R"({"n": 4, "missing": 1})", [](const auto &p) { return p.missingFraction() == 0.25; }},
        {"more missing than values", R"({"n": 0, "missing": 5})", [](const auto &p) { return p.missingFraction() == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ColumnProfile profile = decode(c.json);
        // The predicate yields only true or false, so the printed profile is what shows which
        // field was wrong.
        EXPECT_TRUE(c.holds(profile)) << testing::PrintToString(profile);
    }
    EXPECT_EQ(ProfileValue::number(1234.5678).description(), "1234.6");
    EXPECT_EQ(ProfileValue::text("b").description(), "b");
    // Equality includes the kind of value, although both sides show the same digit.
    EXPECT_NE(ProfileValue::number(1), ProfileValue::text("1"));
}

TEST(ColumnProfile, ListsFailAsAWhole)
{
    EXPECT_EQ(ColumnProfile::list(json("[]")).value_or(QList<ColumnProfile>()).size(), 0);
    EXPECT_EQ(ColumnProfile::list(json(R"([{"name": "a"}, {"name": "b"}])")).value_or(QList<ColumnProfile>()).size(), 2);
    // The last text pairs a good object with a 5: one bad element costs the good one too.
    for (const char *text : {"null", "\"x\"", "3", "true", R"([{"name": "a"}, 5])"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ColumnProfile::list(json(text)).has_value());
    }
}
