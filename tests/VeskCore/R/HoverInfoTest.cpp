/*
 * Checks how a hover reply is decoded from JSON and which R code and help package are derived from
 * it. Decoding needs a known kind and a string title; an optional member of the wrong type is
 * dropped or keeps its default and does not reject the reply. The later tests fill the structure
 * by hand, so the derived summary code, plot code and help package are checked without going
 * through JSON.
 */
#include "R/HoverInfo.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Either failure is reported with the JSON text, and a default value is returned so that the
// caller's remaining checks still run.
HoverInfo decoded(const char *json)
{
    const Result<JSONValue> value = JSONValue::parse(QByteArray(json));
    EXPECT_HAS_VALUE(value) << json;
    const std::optional<HoverInfo> info = HoverInfo::fromJSON(value.value_or(JSONValue()));
    EXPECT_HAS_VALUE(info) << json;
    return info.value_or(HoverInfo{});
}

} // namespace

TEST(HoverInfo, DecodesLenientlyAndNeedsAKindAndATitle)
{
    const HoverInfo bare = decoded(R"({"kind": "object", "title": "sales"})");
    EXPECT_EQ(bare.kind, HoverInfo::Kind::object);
    EXPECT_EQ(bare.title, QStringLiteral("sales"));
    // Members absent from the reply stay unset, which is different from being present and empty,
    // as checked further down.
    EXPECT_FALSE(bare.subtitle || bare.signature || bare.helpTitle || bare.description || bare.preview ||
                 bare.package || bare.profile || bare.summary || bare.code || bare.parentObject || bare.columnName);
    EXPECT_TRUE(bare.from.isEmpty() && bare.usedBy.isEmpty());
    EXPECT_EQ(bare.id(), QStringLiteral("object:sales"));
    EXPECT_TRUE(bare.table) << "a reply that does not say is of a table";
    EXPECT_FALSE(bare.classTopic || bare.classPackage);
    const HoverInfo model =
        decoded(R"({"kind": "object", "title": "fit", "table": false, "classTopic": "lm", "classPackage": "stats"})");
    EXPECT_FALSE(model.table);
    EXPECT_EQ(model.classTopic, QStringLiteral("lm"));
    EXPECT_EQ(model.classPackage, QStringLiteral("stats"));
    // A string is not a boolean, so the default of true remains.
    EXPECT_TRUE(decoded(R"({"kind": "object", "title": "t", "table": "no"})").table);

    // Kinds are compared exactly: a capital letter or a leading space is enough to reject the
    // reply, as are a title that is not a string and a value that is not an object.
    for (const char *rejected : {R"({"kind": "Object", "title": "sales"})", R"({"title": "sales"})",
                                 R"({"kind": "object", "title": 5})", R"({"kind": " object", "title": "a"})",
                                 R"(["kind", "object"])", "null", R"("object")"}) {
        SCOPED_TRACE(rejected);
        EXPECT_FALSE(HoverInfo::fromJSON(JSONValue::parse(QByteArray(rejected)).value_or(JSONValue())));
    }

    EXPECT_FALSE(decoded(R"({"kind": "topic", "title": "t", "subtitle": 5})").subtitle);
    // An empty string counts as present: an unset optional would not compare equal to QString(),
    // whereas Qt treats null and empty strings as equal.
    EXPECT_EQ(decoded(R"({"kind": "topic", "title": "t", "subtitle": ""})").subtitle, QString());
    // Entries that are not strings are skipped and the others keep their order; a value that is no
    // array at all gives an empty list.
    EXPECT_EQ(decoded(R"({"kind": "object", "title": "t", "from": ["raw", 1, null, "lookup"]})").from,
              QStringList({QStringLiteral("raw"), QStringLiteral("lookup")}));
    EXPECT_TRUE(decoded(R"({"kind": "object", "title": "t", "from": "raw", "usedBy": {"a": "b"}})").from.isEmpty());
    // An explicit null is kept as a JSON null, so it can be told apart from a reply without a
    // profile.
    const HoverInfo nullProfile = decoded(R"({"kind": "column", "title": "x", "profile": null})");
    ASSERT_HAS_VALUE(nullProfile.profile);
    EXPECT_TRUE(nullProfile.profile->isNull());
    // The raw string needs the delimiter j because the signature's text contains a closing
    // parenthesis followed by a quote, which would end a plain one. The unknown member "extra" is
    // ignored.
    const HoverInfo full = decoded(R"j({"kind": "function", "title": "lm", "signature": "lm(formula)",
        "helpTitle": "", "description": "d", "preview": "p", "package": "stats", "summary": "s",
        "usedBy": ["fit"], "code": "lm(y ~ x)", "profile": {"n": 3}, "extra": true})j");
    EXPECT_EQ(full.kind, HoverInfo::Kind::function);
    EXPECT_EQ(full.signature, QStringLiteral("lm(formula)"));
    EXPECT_EQ(full.helpTitle, QString());
    EXPECT_EQ(full.package, QStringLiteral("stats"));
    EXPECT_EQ(full.usedBy, QStringList{QStringLiteral("fit")});
    EXPECT_EQ(full.code, QStringLiteral("lm(y ~ x)"));
    EXPECT_EQ((*full.profile)["n"].number(), std::optional<double>(3));
}

TEST(HoverInfo, BuildsSummaryAndPlotCodeThatNamesTheValue)
{
    // Title and column name are the same here, and the subtitle carries the column's type, which
    // decides the kind of plot.
    auto column = [](const QString &name, std::optional<QString> parent, const QString &subtitle) {
        HoverInfo info;
        info.kind = HoverInfo::Kind::column;
        info.title = name;
        info.subtitle = subtitle;
        info.parentObject = std::move(parent);
        info.columnName = name;
        return info;
    };
    // The kind is left at its default, for which the code is that of an object.
    HoverInfo sales;
    sales.title = QStringLiteral("sales");
    HoverInfo myData;
    myData.title = QStringLiteral("my data");
    HoverInfo function;
    function.kind = HoverInfo::Kind::function;
    function.title = QStringLiteral("lm");

    struct Case {
        const char *name;
        HoverInfo info;
        std::optional<QString> summary;
        std::optional<QString> plot;
    };
    // An object's title is backquoted when it is not a plain R name. A parent goes in as written,
    // since it may be an expression such as lst$df or already have backquotes. Column names go
    // into [[ ]] as strings, so a space in them needs no backquotes. Numeric and integer columns
    // get a histogram, the others a bar plot of their counts.
    const QList<Case> cases = {
        {"object", sales, "summary(sales)", "barplot(table(sales))"},
        {"object needing backquotes", myData, "summary(`my data`)", "barplot(table(`my data`))"},
        {"numeric column", column("unit price", "sales", "numeric"), "summary(sales[[\"unit price\"]])",
         "hist(sales[[\"unit price\"]])"},
        {"integer column", column("n", "sales", "integer"), "summary(sales[[\"n\"]])", "hist(sales[[\"n\"]])"},
        {"text column", column("unit price", "sales", "character"), "summary(sales[[\"unit price\"]])",
         "barplot(table(sales[[\"unit price\"]]))"},
        {"a chain", column("x", "lst$df", "numeric"), "summary(lst$df[[\"x\"]])", "hist(lst$df[[\"x\"]])"},
        {"a backquoted data frame", column("x", "`my df`", "factor"), "summary(`my df`[[\"x\"]])",
         "barplot(table(`my df`[[\"x\"]]))"},
        {"a column without its data frame", column("x", std::nullopt, "numeric"), {}, {}},
        {"a function", function, {}, {}},
    };
    // An unset expectation means that no code may be offered: a column without its data frame
    // cannot be addressed, and a function gets neither kind of code.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.info.summaryCode(), c.summary);
        EXPECT_EQ(c.info.plotCode(), c.plot);
    }
}

TEST(HoverInfo, TakesTheHelpPackageFromThePackageOrTheBracedSubtitle)
{
    HoverInfo info;
    info.kind = HoverInfo::Kind::topic;
    EXPECT_EQ(info.helpPackage(), std::nullopt);
    // Surrounding braces are removed, so this and the bare name below give the same package.
    info.subtitle = QStringLiteral("{stats}");
    EXPECT_EQ(info.helpPackage(), QStringLiteral("stats"));
    info.subtitle = QStringLiteral("stats");
    EXPECT_EQ(info.helpPackage(), QStringLiteral("stats"));
    // The subtitle still says stats at this point, which shows that the package member takes
    // precedence.
    info.package = QStringLiteral("datasets");
    EXPECT_EQ(info.helpPackage(), QStringLiteral("datasets"));
}
