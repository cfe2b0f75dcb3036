/*
 * Checks JSONValue from the outside: the exact bytes it writes, the text it parses or refuses,
 * what its accessors give for a wrong kind, and when two values are equal. Cases build a value
 * directly or through parse(), then compare its serialized bytes, an accessor's result or another
 * value. The result of parse() is dereferenced at once where the text is valid and asked
 * has_value() where refusal is at issue. The cases share no state, so their order doesn't matter.
 */
#include "JSONValue.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QDebug>

#include <cmath>
#include <limits>

using vesk::JSONValue;

TEST(JSONValue, SerializesSortedCompactWithSlashUnescaped)
{
    JSONValue value = JSONValue::object({{"b", 1}, {"a", "a/b"}, {"c", JSONValue::array({true, nullptr, 0.5})}});
    EXPECT_EQ(value.serialized(), QByteArray(R"({"a":"a/b","b":1,"c":[true,null,0.5]})"));
}

TEST(JSONValue, LogsAsItsCompactJSON)
{
    QString line;
    // The QDebug temporary dies at the end of this statement, so line is complete when it is read.
    // Plain C strings print bare, while JSONValue("a7") keeps its JSON quotes.
    QDebug(&line) << "call" << JSONValue(7) << JSONValue("a7") << JSONValue::object({{"k", JSONValue::array({1, "/"})}})
                  << "started";
    EXPECT_EQ(line.trimmed(), QStringLiteral(R"(call 7 "a7" {"k":[1,"/"]} started)"));
}

TEST(JSONValue, NumberTextTable)
{
    struct Case { double value; const char *text; };
    // Negative zero is written as "0" and reads back as positive zero; the round-trip check still
    // holds because the two compare equal. 5e-324 is the smallest positive double.
    const Case cases[] = {
        {3, "3"}, {0.5, "0.5"}, {-0.0, "0"}, {0.1, "0.1"}, {1e20, "1e+20"},
        {123456789012, "123456789012"}, {-2.5, "-2.5"}, {5e-324, "5e-324"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JSONValue(c.value).serialized(), QByteArray(c.text));
        // What we write reads back as the same double.
        EXPECT_EQ(JSONValue::parse(QByteArray(c.text))->number(), c.value);
    }
}

TEST(JSONValue, NonFiniteAnywhereGivesNull)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One non-finite number replaces the whole document, not just its own element: the result is
    // null, not [1,null]. The next case hides the infinity three containers deep.
    EXPECT_EQ(JSONValue::array({1, nan}).serialized(), QByteArray("null"));
    EXPECT_EQ(JSONValue::object({{"x", JSONValue::array({JSONValue::object({{"y", -inf}})})}}).serialized(),
              QByteArray("null"));
}

TEST(JSONValue, StringEscapes)
{
    const QString text = QStringLiteral("q\"b\\n\nt\tc\x01 \u00e9\U0001F600/");
    EXPECT_EQ(JSONValue(text).serialized(),
              QByteArray("\"q\\\"b\\\\n\\nt\\tc\\u0001 \xc3\xa9\xf0\x9f\x98\x80/\""));
    EXPECT_EQ(JSONValue::parse(JSONValue(text).serialized())->string(), text);
}

// Plain runs are skipped eight bytes at a time: an escape at any place of
// a run, and bytes of multi-byte characters beside it, still come out.
TEST(JSONValue, EscapesAtEveryPlaceOfALongRun)
{
    for (const QString &special : {QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("\x1f"),
                                   QStringLiteral("\n"), QStringLiteral("\u00e9"), QStringLiteral("\u20ac")}) {
        // Twenty positions span more than two eight-byte steps, so the special character meets
        // each offset within a step, and the two- and three-byte characters also fall across a
        // step's edge.
        for (int at = 0; at < 20; ++at) {
            const QString text = QString(at, u'a') + special + QString(19 - at, u'b');
            const QByteArray bytes = JSONValue(text).serialized();
            QByteArray expected = QByteArray(at, 'a');
            if (special == u"\"")
                expected += "\\\"";
            else if (special == u"\\")
                expected += "\\\\";
            else if (special == u"\x1f")
                expected += "\\u001f";
            else if (special == u"\n")
                expected += "\\n";
            else
                expected += special.toUtf8();
            expected = '"' + expected + QByteArray(19 - at, 'b') + '"';
            EXPECT_EQ(bytes, expected) << at;
        }
    }
}

TEST(JSONValue, IntRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(JSONValue(2.5).toInt(), 3);
    // Adding 0.5 and rounding down would give -2 here, so negative halves need their own care.
    EXPECT_EQ(JSONValue(-2.5).toInt(), -3);
    EXPECT_EQ(JSONValue(2.4).toInt(), 2);
    // 9.1e18 still fits below 2^63, about 9.22e18. 1e19 doesn't, and must give no value instead of
    // an overflowing cast.
    EXPECT_EQ(JSONValue(9.1e18).toInt(), qint64(9.1e18));
    EXPECT_EQ(JSONValue(1e19).toInt(), std::nullopt);
    EXPECT_EQ(JSONValue(-1e19).toInt(), std::nullopt);
    EXPECT_EQ(JSONValue(std::numeric_limits<double>::quiet_NaN()).toInt(), std::nullopt);
    EXPECT_EQ(JSONValue(std::numeric_limits<double>::infinity()).toInt(), std::nullopt);
    EXPECT_EQ(JSONValue("3").toInt(), std::nullopt);
}

TEST(JSONValue, AccessorsNeverConvert)
{
    JSONValue list = JSONValue::array({1, "x"});
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(2), nullptr);
    ASSERT_NE(list.at(1), nullptr);
    EXPECT_EQ(list.at(1)->string(), QStringLiteral("x"));
    EXPECT_EQ(list.find(u"a"), nullptr);
    // Where find() gives a null pointer, operator[] gives a null value, so its result can be used
    // without a pointer check.
    EXPECT_TRUE(list["a"].isNull());
    EXPECT_EQ(JSONValue(true).number(), std::nullopt);
    EXPECT_EQ(JSONValue(1).boolean(), std::nullopt);
    EXPECT_EQ(JSONValue(1).string(), std::nullopt);

    JSONValue object = JSONValue::object({{"n", nullptr}});
    // A key that holds null is present: find() points at a null value, unlike the null pointer for
    // the absent "m".
    ASSERT_NE(object.find(u"n"), nullptr);
    EXPECT_TRUE(object.find(u"n")->isNull());
    EXPECT_EQ(object.find(u"m"), nullptr);
}

TEST(JSONValue, ParsesScalarsByKind)
{
    EXPECT_EQ(JSONValue::parse(QByteArray("true"))->kind(), JSONValue::Kind::Bool);
    EXPECT_EQ(JSONValue::parse(QByteArray("1"))->kind(), JSONValue::Kind::Number);
    EXPECT_EQ(*JSONValue::parse(QByteArray(" 42 ")), JSONValue(42));
    EXPECT_EQ(*JSONValue::parse(QByteArray("\"s\"")), JSONValue("s"));
    EXPECT_TRUE(JSONValue::parse(QByteArray("null"))->isNull());
    // This is 2^64, one more than an unsigned 64-bit integer holds; as a power of two it is exact
    // as a double.
    EXPECT_EQ(*JSONValue::parse(QByteArray("18446744073709551616")), JSONValue(18446744073709551616.0));
}

TEST(JSONValue, RejectsInvalidText)
{
    // "1 2" begins with a complete value, so the parser must also look at what follows it.
    for (const char *text : {"", "{", "[1,]", "{\"a\":}", "1 2", "nul", "'x'"}) {
        SCOPED_TRACE(text);
        auto parsed = JSONValue::parse(QByteArray(text));
        ASSERT_FALSE(parsed.has_value());
        EXPECT_FALSE(parsed.error().message.isEmpty());
    }
}

TEST(JSONValue, EqualityAndHashIgnoreKeyOrder)
{
    JSONValue a = *JSONValue::parse(QByteArray(R"({"x":1,"y":[1,2],"z":{"p":null,"q":"r"}})"));
    JSONValue b = *JSONValue::parse(QByteArray(R"({"z":{"q":"r","p":null},"y":[1,2],"x":1})"));
    EXPECT_EQ(a, b);
    // Equal values must hash alike, so the hash can't depend on the order in which keys were read.
    // Array order does count, as the next check shows.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, *JSONValue::parse(QByteArray(R"({"x":1,"y":[2,1],"z":{"p":null,"q":"r"}})")));
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    // The two zeros differ in their sign bit, so hashing the raw bits would break this.
    EXPECT_EQ(qHash(JSONValue(0.0)), qHash(JSONValue(-0.0)));
    const JSONValue nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NE(nan, nan);
    EXPECT_NE(JSONValue(1), JSONValue(true));
}

TEST(JSONValue, RepeatedKeyKeepsLaterValue)
{
    EXPECT_EQ(JSONValue::object({{"k", 1}, {"k", 2}})["k"], JSONValue(2));
    EXPECT_EQ((*JSONValue::parse(QByteArray(R"({"k":1,"k":2})")))["k"], JSONValue(2));
}

TEST(JSONValue, NaNInsideContainersIsUnequalEvenToACopy)
{
    const JSONValue array = JSONValue::array({std::numeric_limits<double>::quiet_NaN()});
    const JSONValue copy = array;
    // An equality shortcut for values that share storage would wrongly report these as equal; the
    // NaN inside has to be reached.
    EXPECT_NE(array, copy);
    const JSONValue object = JSONValue::object({{"x", array}});
    EXPECT_NE(object, JSONValue(object));
    const JSONValue finite = JSONValue::object({{"x", JSONValue::array({1, "a"})}});
    EXPECT_EQ(finite, JSONValue(finite));
    EXPECT_NE(finite, JSONValue::object({{"y", JSONValue::array({1, "a"})}}));
}

TEST(JSONValue, RefusesNumbersBeyondTheDoubleRange)
{
    // An infinity would later turn a whole document into "null".
    for (const char *text : {"1e400", "[-1e400]", "{\"a\":[1,2e308]}"}) {
        // These texts are well-formed JSON, so the number's size alone causes the refusal. 2e308
        // is just above the largest double, about 1.8e308.
        SCOPED_TRACE(text);
        auto parsed = JSONValue::parse(QByteArray(text));
        EXPECT_FALSE(parsed.has_value());
    }
    // Too small is not an error: the value underflows to zero. The largest finite double is still
    // accepted.
    EXPECT_EQ(*JSONValue::parse(QByteArray("1e-400")), JSONValue(0.0));
    EXPECT_EQ(*JSONValue::parse(QByteArray("1.7976931348623157e308")), JSONValue(1.7976931348623157e308));
}

TEST(JSONValue, RefusesTextNestedTooDeeply)
{
    const auto nested = [](int depth) {
        // nested(2) gives "[[]]", so depth counts the arrays open at once.
        return QByteArray(depth, '[') + QByteArray(depth, ']');
    };
    auto deepest = JSONValue::parse(nested(512));
    ASSERT_HAS_VALUE(deepest);
    EXPECT_EQ(deepest->serialized(), nested(512));
    EXPECT_FALSE(JSONValue::parse(nested(513)).has_value());
    // Complete text: without the limit, destroying the value would
    // overflow the stack.
    EXPECT_FALSE(JSONValue::parse(nested(1000000)).has_value());
    // Repeats the depth check with objects: each brace grows into {"a": before parsing.
    EXPECT_FALSE(JSONValue::parse(QByteArray(200000, '{').replace("{", "{\"a\":")).has_value());
}
