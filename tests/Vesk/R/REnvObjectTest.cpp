/*
 * Decodes entries of R's environment listing from JSON, compares and hashes them, turns them into
 * display text, and decodes whole session states built from such entries. The tests get their
 * objects either from JSON text through json() or by setting fields directly, and compare them
 * with expectations built by hand. Decoding is lenient inside an object, where a member of the
 * wrong kind falls back to its default, but strict about the name and about the members of a
 * session state. Display texts take a locale and come back as nullopt when a number cannot be
 * shown.
 */
#include "R/REnvObject.h"
#include "R/RSessionState.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <limits>

using vesk::JSONValue;
using vesk::REnvObject;
using vesk::RSessionState;

namespace {

// A parse failure is recorded with the text and then replaced by a default JSONValue, so the
// calling test goes on without reading an empty result. Tests that expect a refusal therefore need
// well-formed JSON too, since a syntax error would already fail here.
JSONValue json(const char *text)
{
    auto parsed = JSONValue::parse(QByteArray(text));
    EXPECT_HAS_VALUE(parsed) << text;
    return parsed.value_or(JSONValue());
}

REnvObject withDim(QList<double> dim)
{
    REnvObject object;
    object.name = QStringLiteral("x");
    object.dim = std::move(dim);
    return object;
}

} // namespace

TEST(REnvObject, DecodesEveryMember)
{
    auto object = REnvObject::fromJson(json(R"({"name":"df","kind":"data","class":["tbl_df","data.frame"],
        "type":"list","size":1264,"length":2,"dim":[150,5],"summary":"150 obs. of 5 variables",
        "columns":[{"name":"a","type":"double"},{"name":"b","type":"character"}],"from":["raw"]})"));
    // ASSERT instead of EXPECT, because the lines below dereference the result, which must not be
    // done when it is empty.
    ASSERT_HAS_VALUE(object);
    EXPECT_EQ(object->name, "df");
    EXPECT_EQ(object->id(), "df");
    EXPECT_EQ(object->kind, REnvObject::Kind::Data);
    EXPECT_EQ(object->classes, QStringList({"tbl_df", "data.frame"}));
    EXPECT_EQ(object->type, QStringLiteral("list"));
    // The size is held as a double, so values such as NaN or 1e300 can be stored; they have to be
    // caught when text is made from them.
    EXPECT_EQ(object->size, 1264.0);
    EXPECT_EQ(object->length, 2.0);
    EXPECT_EQ(object->dim, QList<double>({150, 5}));
    EXPECT_EQ(object->summary, QStringLiteral("150 obs. of 5 variables"));
    EXPECT_EQ(object->columns, QList<REnvObject::Column>({{"a", "double"}, {"b", "character"}}));
    EXPECT_EQ(object->from, QStringList({"raw"}));
}

TEST(REnvObject, NameOnlyGivesFallbacks)
{
    auto object = REnvObject::fromJson(json(R"({"name":"x"})"));
    ASSERT_HAS_VALUE(object);
    // The expected object is a fresh one with just the name set, so this comparison checks that
    // absent members keep the defaults of a newly built REnvObject.
    REnvObject expected;
    expected.name = QStringLiteral("x");
    EXPECT_EQ(*object, expected);
    EXPECT_EQ(object->kind, REnvObject::Kind::Other);
    EXPECT_TRUE(object->classes.isEmpty());
}

TEST(REnvObject, UnusableMembersFallBack)
{
    struct Case { const char *name; const char *json; REnvObject expected; };
    // Builds an object named x, as in the JSON of the cases, and lets the callback change it. An
    // empty callback therefore says that the bad members left nothing but defaults.
    const auto named = [](auto change) {
        REnvObject object;
        object.name = QStringLiteral("x");
        change(object);
        return object;
    };
    // One bad element discards its whole list: "class":["a",1] gives the same object as no class
    // at all, not a list holding a. The last row is the opposite case, where empty lists are good
    // values and are kept as such; for "from", an empty list and an unset one compare unequal.
    const Case cases[] = {
        {"unknown kind", R"({"name":"x","kind":"matrix"})", named([](REnvObject &) {})},
        {"kind not text", R"({"name":"x","kind":3})", named([](REnvObject &) {})},
        {"size as text", R"({"name":"x","size":"12"})", named([](REnvObject &) {})},
        {"null members", R"({"name":"x","type":null,"size":null,"class":null,"dim":null})",
         named([](REnvObject &) {})},
        {"class as scalar", R"({"name":"x","class":"numeric"})", named([](REnvObject &) {})},
        {"class with a number", R"({"name":"x","class":["a",1]})", named([](REnvObject &) {})},
        {"dim with a text", R"({"name":"x","dim":[1,"2"]})", named([](REnvObject &) {})},
        {"column without type", R"({"name":"x","columns":[{"name":"a","type":"double"},{"name":"b"}]})",
         named([](REnvObject &) {})},
        {"columns as object", R"({"name":"x","columns":{"name":"a","type":"double"}})",
         named([](REnvObject &) {})},
        {"from with null", R"({"name":"x","from":["a",null]})", named([](REnvObject &) {})},
        {"good members kept beside bad", R"({"name":"x","kind":"value","type":7,"length":3})",
         named([](REnvObject &o) { o.kind = REnvObject::Kind::Value; o.length = 3; })},
        {"empty lists are lists", R"({"name":"x","columns":[],"from":[],"dim":[]})",
         named([](REnvObject &o) { o.columns = QList<REnvObject::Column>(); o.from = QStringList(); o.dim = QList<double>(); })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto object = REnvObject::fromJson(json(c.json));
        // A failed ASSERT leaves the test body, so the cases after it do not run; the trace above
        // tells which row it was.
        ASSERT_HAS_VALUE(object);
        EXPECT_EQ(*object, c.expected);
    }
}

TEST(REnvObject, KindTextsInOrder)
{
    // The order has to be that of the enumerators, because Kind(i) turns the index into a kind:
    // index 3 pairs Kind(3) with "list". A kind added in the middle needs its text at the same
    // place and a higher loop bound.
    const char *texts[] = {"data", "function", "environment", "list", "value", "other"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(REnvObject::kindText(REnvObject::Kind(i)), QLatin1String(texts[i]));
        EXPECT_EQ(REnvObject::kindFromText(QString::fromLatin1(texts[i])), REnvObject::Kind(i));
    }
    // The lookup is case-sensitive, and text it does not know gives Other instead of an error.
    EXPECT_EQ(REnvObject::kindFromText(u"Data"), REnvObject::Kind::Other);
}

TEST(REnvObject, NameIsRequired)
{
    // All five texts are well-formed JSON, so the refusal comes from fromJson: the name is absent,
    // a number or null, or the value is an array or a string instead of an object.
    for (const char *text : {R"({"kind":"data"})", R"({"name":3})", R"({"name":null})", R"(["x"])", R"("x")"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(REnvObject::fromJson(json(text)).has_value());
    }
}

TEST(REnvObject, EqualityAndHashCoverEveryField)
{
    REnvObject a = *REnvObject::fromJson(json(R"({"name":"x","kind":"value","type":"double","size":56})"));
    REnvObject b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.size.reset();
    EXPECT_NE(a, b);
    b = a;
    // An unset list and an empty one are different values. Unequal objects may in principle share
    // a hash, but a hash that left out "from" would be sure to give the same number for this pair.
    b.from = QStringList();
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
}

TEST(REnvObject, DimensionText)
{
    // The locale is passed in explicitly, so the expected separators do not depend on the
    // machine's settings: 1234 is 1,234 in US English and 1.234 in German.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(withDim({150, 5}).dimensionText(english), QStringLiteral("150 \u00d7 5"));
    EXPECT_EQ(withDim({1234, 2}).dimensionText(english), QStringLiteral("1,234 \u00d7 2"));
    // The fraction is cut off, not rounded, or this would read 1,235.
    EXPECT_EQ(withDim({1234.9, 2}).dimensionText(english), QStringLiteral("1,234 \u00d7 2"));
    // One dimension, three dimensions and no dimensions at all give nullopt; the text is for rows
    // and columns.
    EXPECT_EQ(withDim({10}).dimensionText(english), std::nullopt);
    EXPECT_EQ(withDim({2, 3, 4}).dimensionText(english), std::nullopt);
    EXPECT_EQ(REnvObject().dimensionText(english), std::nullopt);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(withDim({1234, 2}).dimensionText(german), QStringLiteral("1.234 \u00d7 2"));
}

// Numbers from R reach integer conversions only when finite and within
// the signed 64-bit range.
TEST(REnvObject, UnrepresentableNumbersGiveNoText)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // 9.2e18 is still below the largest signed 64-bit value, 9223372036854775807, yet no text is
    // expected for it, so the accepted range ends a little short of the type's own limit. On the
    // other side, -9.3e18 is already past the smallest value, about -9.22e18.
    for (double bad : {nan, inf, -inf, 9.2e18, -9.3e18, 1e300, -1e300}) {
        SCOPED_TRACE(bad);
        // The bad number is tried in both positions, since one unusable dimension has to withhold
        // the whole text.
        EXPECT_EQ(withDim({bad, 2}).dimensionText(english), std::nullopt);
        EXPECT_EQ(withDim({2, bad}).dimensionText(english), std::nullopt);
        REnvObject sized;
        sized.size = bad;
        EXPECT_EQ(sized.sizeText(english), std::nullopt);
    }
}

TEST(REnvObject, SizeText)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto sized = [](double size) {
        REnvObject object;
        object.size = size;
        return object;
    };
    // Zero and negative sizes are treated like an absent one and give no text.
    EXPECT_EQ(sized(0).sizeText(english), std::nullopt);
    EXPECT_EQ(sized(-5).sizeText(english), std::nullopt);
    EXPECT_EQ(REnvObject().sizeText(english), std::nullopt);
    EXPECT_EQ(sized(512).sizeText(english), QStringLiteral("512 bytes"));
    // Units step by 1024: the product is 1258291.2 bytes and shows as 1.2 MB, where steps of 1000
    // would give 1.3. In the same way 1536 / 1024 gives 1.5 kB.
    EXPECT_EQ(sized(1.2 * 1024 * 1024).sizeText(english), QStringLiteral("1.2 MB"));
    EXPECT_EQ(sized(1536).sizeText(english), QStringLiteral("1.5 kB"));
}

TEST(REnvObject, SymbolTable)
{
    struct Case { REnvObject::Kind kind; std::optional<QString> type; const char *symbol; };
    using K = REnvObject::Kind;
    // The kind decides first, and the type refines the symbol of a Value: the last row keeps the
    // question mark of Other although its type is character. Among values, double, integer and
    // complex share one symbol, and a missing type gives the same symbol as raw.
    const Case cases[] = {
        {K::Data, QStringLiteral("list"), "tablecells"},
        {K::Function, std::nullopt, "function"},
        {K::Environment, std::nullopt, "shippingbox"},
        {K::List, QStringLiteral("list"), "list.bullet.indent"},
        {K::Value, QStringLiteral("character"), "textformat"},
        {K::Value, QStringLiteral("logical"), "checkmark.square"},
        {K::Value, QStringLiteral("double"), "number"},
        {K::Value, QStringLiteral("integer"), "number"},
        {K::Value, QStringLiteral("complex"), "number"},
        {K::Value, QStringLiteral("raw"), "circle.grid.2x1"},
        {K::Value, std::nullopt, "circle.grid.2x1"},
        {K::Other, QStringLiteral("character"), "questionmark.square.dashed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.symbol);
        REnvObject object;
        object.kind = c.kind;
        object.type = c.type;
        EXPECT_EQ(object.symbol(), QLatin1String(c.symbol));
    }
}

TEST(RSessionState, DecodesAndFailsAsAWhole)
{
    auto state = RSessionState::fromJson(json(
        R"({"wd":"/home/u","env":[{"name":"x","kind":"value"},{"name":"f","kind":"function"}],
            "attached":["stats"],"loaded":["base","stats"]})"));
    ASSERT_HAS_VALUE(state);
    EXPECT_EQ(state->wd, "/home/u");
    // The size is asserted first because indexing a QList past its end is not allowed.
    ASSERT_EQ(state->env.size(), 2);
    EXPECT_EQ(state->env[1].kind, REnvObject::Kind::Function);
    EXPECT_EQ(state->attached, QStringList({"stats"}));
    EXPECT_EQ(state->loaded, QStringList({"base", "stats"}));

    struct Case { const char *name; const char *json; };
    // In contrast to a single object, a state is refused as a whole. In the first row x is good,
    // but the nameless object beside it takes the entire state down. The "missing" rows leave out
    // wd, env, attached and loaded in turn, so all four are required.
    const Case failures[] = {
        {"object without name", R"({"wd":"/","env":[{"name":"x"},{"kind":"data"}],"attached":[],"loaded":[]})"},
        {"missing wd", R"({"env":[],"attached":[],"loaded":[]})"},
        {"missing env", R"({"wd":"/","attached":[],"loaded":[]})"},
        {"missing attached", R"({"wd":"/","env":[],"loaded":[]})"},
        {"missing loaded", R"({"wd":"/","env":[],"attached":[]})"},
        {"attached as a scalar", R"({"wd":"/","env":[],"attached":"stats","loaded":[]})"},
        {"env as an object", R"({"wd":"/","env":{},"attached":[],"loaded":[]})"},
        {"not an object", R"([])"},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RSessionState::fromJson(json(c.json)).has_value());
    }
}
