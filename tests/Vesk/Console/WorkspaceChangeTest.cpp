/*
 * These tests give WorkspaceChange::diff two lists of R objects and check the changes it reports:
 * their kind, order, detail text and data flag. Small builders make the objects, and the changed
 * helper reduces a comparison of one object with another to its detail, so that most rules can be
 * written as rows of a table. Nothing is shared between tests except a constant locale, which is
 * passed to diff explicitly because numbers are grouped by it.
 */
#include "Console/WorkspaceChange.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <limits>

using vesk::REnvObject;
using vesk::WorkspaceChange;
using Kind = WorkspaceChange::Kind;
using ObjectKind = REnvObject::Kind;

namespace {

// A fixed locale keeps the expected separators the same whatever the machine is set to.
const QLocale english(QLocale::English, QLocale::UnitedStates);

REnvObject object(const char *name, ObjectKind kind, QStringList classes = {})
{
    REnvObject result;
    result.name = QString::fromUtf8(name);
    result.kind = kind;
    result.classes = std::move(classes);
    return result;
}

// Sets length to the number of columns, as R does for a data frame. A test that changes only the
// rows therefore leaves the length equal.
REnvObject frame(const char *name, double rows, double columns)
{
    REnvObject result = object(name, ObjectKind::Data, {"data.frame"});
    result.dim = QList<double>{rows, columns};
    result.length = columns;
    return result;
}

// The class is always "numeric" and the type argument only sets the type. A test that needs
// another label has to replace classes itself.
REnvObject vector(const char *name, double length, const char *type = "double")
{
    REnvObject result = object(name, ObjectKind::Value, {"numeric"});
    result.type = QString::fromUtf8(type);
    result.length = length;
    return result;
}

// Length 1 together with a summary is what makes diff show the value itself instead of the class
// or the length.
REnvObject single(const char *name, const QString &summary)
{
    REnvObject result = vector(name, 1);
    result.summary = summary;
    return result;
}

// A null summary leaves the field unset, which the tables use as a case distinct from any text.
REnvObject function(const char *name, const char *summary)
{
    REnvObject result = object(name, ObjectKind::Function, {"function"});
    if (summary)
        result.summary = QString::fromUtf8(summary);
    return result;
}

// Compares one object with one other and returns the detail of the single change expected. An
// empty result stands for no change at all, and a change reported without a detail gives the same
// result.
std::optional<QString> changed(const REnvObject &from, const REnvObject &to, const QLocale &locale = english)
{
    const QList<WorkspaceChange> changes = WorkspaceChange::diff({from}, {to}, locale);
    if (changes.isEmpty())
        return std::nullopt;
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().kind, Kind::Changed);
    return changes.first().detail;
}

// Returns an optional so that expected texts compare directly with a detail, which may be unset.
std::optional<QString> text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Repeats a whole UTF-8 sequence, which QString(count, char) cannot do for "e" followed by a
// combining accent, since that takes two code units.
QString repeated(const char *utf8, int times)
{
    QString result;
    for (int i = 0; i < times; ++i)
        result += QString::fromUtf8(utf8);
    return result;
}

} // namespace

// Changed and added objects come in the order of the new list, and removed ones follow in the
// order of the old list. Moving alone is no change: "a" goes from first to third place and is not
// reported.
TEST(WorkspaceChange, OrderAndKinds)
{
    const QList<REnvObject> before = {vector("a", 3), frame("gone", 1, 1), vector("b", 3), function("f", "x")};
    const QList<REnvObject> after = {vector("b", 4), frame("df", 150, 4), vector("a", 3), function("g", "y")};
    const QList<WorkspaceChange> changes = WorkspaceChange::diff(before, after, english);
    const QList<WorkspaceChange> expected = {
        {Kind::Changed, "b", text("length 3 \u2192 4"), false},
        {Kind::Added, "df", text("data.frame \u00b7 150 \u00d7 4"), true},
        {Kind::Added, "g", text("function"), false},
        {Kind::Removed, "gone", std::nullopt, false},
        {Kind::Removed, "f", std::nullopt, false},
    };
    EXPECT_EQ(changes, expected);
    // The id is made of the kind and the name, so it stays the same when only the detail differs.
    EXPECT_EQ(changes.at(0).id(), QStringLiteral("changed-b"));
    EXPECT_EQ(changes.at(1).id(), QStringLiteral("added-df"));
    EXPECT_EQ(changes.at(3).id(), QStringLiteral("removed-gone"));

    // The same names in the same order: only what changed, in order.
    EXPECT_EQ(WorkspaceChange::diff({vector("a", 3), vector("b", 3), vector("c", 1)},
                                    {vector("a", 3), vector("b", 5), vector("c", 2)}, english),
              (QList<WorkspaceChange>{{Kind::Changed, "b", text("length 3 \u2192 5"), false},
                                      {Kind::Changed, "c", text("length 1 \u2192 2"), false}}));

    EXPECT_EQ(WorkspaceChange::diff({}, {vector("x", 1), vector("y", 2)}, english).size(), 2);
    const QList<WorkspaceChange> removed = WorkspaceChange::diff({frame("x", 1, 1), vector("y", 2)}, {}, english);
    EXPECT_EQ(removed, (QList<WorkspaceChange>{{Kind::Removed, "x", std::nullopt, false},
                                               {Kind::Removed, "y", std::nullopt, false}}));
}

// If the later x of length 5 were used, this would report a change from 5 to 2.
TEST(WorkspaceChange, FirstOfTwiceListedNameCounts)
{
    EXPECT_TRUE(WorkspaceChange::diff({vector("x", 2), vector("x", 5)}, {vector("x", 2)}, english).isEmpty());
}

TEST(WorkspaceChange, ChangeDetailTable)
{
    // These two differ only in memory size, 80 against 800, which must not be reported.
    REnvObject sized = vector("v", 10);
    sized.size = 80;
    REnvObject resized = vector("v", 10);
    resized.size = 800;
    REnvObject character = vector("v", 10, "character");
    character.classes = {"character"};
    REnvObject withDim = vector("m", 12);
    withDim.dim = QList<double>{3, 4};
    // The two arrays differ only in their third extent, 4 against 5, and the expected result is no
    // change.
    REnvObject array3 = frame("a", 2, 3);
    array3.dim = QList<double>{2, 3, 4};
    REnvObject array3b = array3;
    array3b.dim = QList<double>{2, 3, 5};
    // Without a class the type serves as the label, so closure and builtin are compared as if they
    // were class names.
    REnvObject closure = object("t", ObjectKind::Other);
    closure.type = QStringLiteral("closure");
    REnvObject builtin = closure;
    builtin.type = QStringLiteral("builtin");
    // With neither class nor type the label is empty. That counts as no class change, and the
    // comparison goes on to the length, 4 against 5.
    REnvObject noLabel = object("t", ObjectKind::Other);
    noLabel.length = 4;
    REnvObject noLabelLonger = noLabel;
    noLabelLonger.length = 5;
    // The first class is the label, so this reads as tbl_df. It is compared with a 1 by 1 frame,
    // and although the dimensions differ too, only the class is reported.
    REnvObject tibble = frame("df", 2, 2);
    tibble.classes = {"tbl_df", "data.frame"};

    struct Case {
        const char *name;
        REnvObject from, to;
        std::optional<QString> detail;
    };
    const Case cases[] = {
        {"memory size only", sized, resized, std::nullopt},
        {"rows", frame("df", 100, 3), frame("df", 150, 3), text("100 \u2192 150 rows")},
        {"down to one row", frame("df", 100, 3), frame("df", 1, 3), text("100 \u2192 1 row")},
        {"rows and columns", frame("df", 100, 3), frame("df", 150, 4), text("100 \u00d7 3 \u2192 150 \u00d7 4")},
        {"columns gained", frame("df", 100, 3), frame("df", 100, 5), text("+2 cols")},
        {"column lost", frame("df", 100, 3), frame("df", 100, 2), text("\u22121 col")},
        {"grouped rows", frame("df", 1000, 3), frame("df", 1200, 3), text("1,000 \u2192 1,200 rows")},
        {"grouped rows and plain columns", frame("df", 1000, 3000), frame("df", 1200, 4000),
         text("1,000 \u00d7 3000 \u2192 1,200 \u00d7 4000")},
        {"same dimensions", frame("df", 5, 5), frame("df", 5, 5), std::nullopt},
        {"length", vector("v", 10), vector("v", 12), text("length 10 \u2192 12")},
        {"grouped length", vector("v", 10000), vector("v", 12000), text("length 10,000 \u2192 12,000")},
        {"class wins over dimensions", frame("df", 1, 1), tibble, text("data.frame \u2192 tbl_df")},
        {"class change", vector("v", 10), character, text("numeric \u2192 character")},
        {"type as label", closure, builtin, text("closure \u2192 builtin")},
        {"empty label is no class change", noLabel, noLabelLonger, text("length 4 \u2192 5")},
        {"gaining dimensions skips the length rule", vector("m", 6), withDim, std::nullopt},
        {"three dimensions skip the length rule", array3, array3b, std::nullopt},
        {"losing dimensions uses the length rule", withDim, vector("m", 6), text("length 12 \u2192 6")},
        {"redefined function", function("f", "function(x) x"), function("f", "function(x) x + 1"),
         text("new definition")},
        {"function gets a summary", function("f", nullptr), function("f", "function() 1"), text("new definition")},
        {"same function", function("f", "function(x) x"), function("f", "function(x) x"), std::nullopt},
        {"single value", single("x", "1"), single("x", "2"), text("1 \u2192 2")},
        {"same single value", single("x", "1"), single("x", "1"), std::nullopt},
        {"long single value", single("s", QString(30, u'a')), single("s", QStringLiteral("b\nc")),
         QString(23, u'a') + QChar(0x2026) + QStringLiteral(" \u2192 b c")},
        {"24 characters stay whole", single("s", QString(24, u'a')), single("s", QStringLiteral("b")),
         QString(24, u'a') + QStringLiteral(" \u2192 b")},
        {"user-perceived characters", single("s", repeated("e\u0301", 30)), single("s", QStringLiteral("b")),
         repeated("e\u0301", 23) + QChar(0x2026) + QStringLiteral(" \u2192 b")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changed(c.from, c.to), c.detail);
    }
}

TEST(WorkspaceChange, AddedDetailTable)
{
    REnvObject list = object("l", ObjectKind::List, {"list"});
    list.length = 3;
    // It has neither class nor type, and the separator is still written, so the expected text
    // begins with a space.
    REnvObject unlabelledMatrix = object("m", ObjectKind::Data);
    unlabelledMatrix.dim = QList<double>{2, 3};
    struct Case {
        const char *name;
        REnvObject object;
        std::optional<QString> detail;
        // True for the Data and List objects in the table and false for values, functions and the
        // rest.
        bool isData;
    };
    const Case cases[] = {
        {"data frame", frame("df", 150, 4), text("data.frame \u00b7 150 \u00d7 4"), true},
        {"grouped dimensions", frame("df", 12345, 1000), text("data.frame \u00b7 12,345 \u00d7 1,000"), true},
        {"empty label still written", unlabelledMatrix, text(" \u00b7 2 \u00d7 3"), true},
        {"single value", single("x", QStringLiteral("42")), text("42"), false},
        {"vector", vector("v", 10), text("numeric"), false},
        {"function", function("f", "function() 1"), text("function"), false},
        {"list", list, text("list"), true},
        {"nothing to say", object("u", ObjectKind::Other), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<WorkspaceChange> changes = WorkspaceChange::diff({}, {c.object}, english);
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes.first(), (WorkspaceChange{Kind::Added, c.object.name, c.detail, c.isData}));
    }
}

// The same lengths as in the table above, now with the German point as the separator, which shows
// that the locale argument is used and not a built-in format.
TEST(WorkspaceChange, GroupsInTheGivenLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(changed(vector("v", 10000), vector("v", 12000), german), text("length 10.000 \u2192 12.000"));
}

// Numbers from R that are not finite or do not fit a signed 64-bit integer
// are never converted; they count as unknown.
TEST(WorkspaceChange, UnusableNumbersCountAsUnknown)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1e19 lies above the range and 9223372036854775808 is exactly 2^63, one more than the largest
    // signed 64-bit integer. -1 would convert, but it is no possible length or extent and is
    // treated the same way.
    for (const double bad : {nan, inf, -inf, 1e19, 9223372036854775808.0, -1e30, -1.0}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(changed(vector("v", 10), vector("v", bad)), std::nullopt);
        // Both directions are checked, since an unknown number on either side is enough to drop
        // the comparison.
        EXPECT_EQ(changed(vector("v", bad), vector("v", 10)), std::nullopt);
        EXPECT_EQ(changed(frame("df", 10, 3), frame("df", bad, 3)), std::nullopt);
        EXPECT_EQ(changed(frame("df", 10, 3), frame("df", 10, bad)), std::nullopt);
        const QList<WorkspaceChange> added = WorkspaceChange::diff({}, {frame("df", bad, 4)}, english);
        ASSERT_EQ(added.size(), 1);
        // With an unusable row count the dimensions are left out altogether, so only the label
        // remains and not half of a pair.
        EXPECT_EQ(added.first().detail, text("data.frame"));
        REnvObject value = single("x", QStringLiteral("1"));
        value.length = bad;
        // The summary is still "1", but without a usable length of 1 the object does not count as
        // a single value, so its class is shown.
        EXPECT_EQ(WorkspaceChange::diff({}, {value}, english).first().detail, text("numeric"));
    }
    // The largest double below 2^63 still converts.
    EXPECT_EQ(changed(vector("v", 1), vector("v", 9223372036854774784.0)),
              QStringLiteral("length 1 \u2192 ") + english.toString(qint64(9223372036854774784LL)));
}
