/*
 * Pins the exact R source text produced for strings, names, element access, calls and single
 * values. Most of the tests are tables that pair an input with its literal. Strings are checked
 * through both RLiteral::string and RArgument, which must agree, and calls combine a function text
 * with positional and named arguments written as RArgument literals.
 */
#include "R/RArgument.h"
#include "R/RLiteral.h"
#include "R/RReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vesk::RArgument;
namespace RLiteral = vesk::RLiteral;

TEST(RLiteral, StringEscapeTable)
{
    // The expected literals are mostly raw strings, so a backslash and an n there are two
    // characters, which R's parser turns back into a line feed. An R string cannot hold U+0000, so
    // the three units a, NUL, b come out as "ab".
    struct Case { const char *name; QString text; QString literal; };
    // R reads at most two hex digits after \x, so \x01a is U+0001 and an a. C++ reads as many as
    // follow, which is why the input of that row is split into two literals.
    const Case cases[] = {
        {"plain", QStringLiteral("abc"), QStringLiteral(R"("abc")")},
        {"empty", QString(), QStringLiteral(R"("")")},
        {"quote, backslash, LF, TAB", QStringLiteral("a\"b\\c\nd\te"), QStringLiteral(R"("a\"b\\c\nd\te")")},
        {"carriage return", QStringLiteral("a\rb"), QStringLiteral(R"("a\rb")")},
        {"U+0000 dropped", QString::fromUtf16(u"a\u0000b", 3), QStringLiteral(R"("ab")")},
        {"ESC", QStringLiteral("\x1b[1m"), QStringLiteral(R"("\x1b[1m")")},
        {"U+0001 and DEL", QStringLiteral("\x01\x7f"), QStringLiteral(R"("\x01\x7f")")},
        {"control before a hex digit", QStringLiteral("\x01" "a"), QStringLiteral(R"("\x01a")")},
        {"single quote and backquote unchanged", QStringLiteral("'`"), QStringLiteral(R"("'`")")},
        {"non-ASCII unchanged", QStringLiteral("\u00e9\u20ac\U0001F600"), QStringLiteral("\"\u00e9\u20ac\U0001F600\"")},
        {"C1 control unchanged", QStringLiteral("\u0085"), QStringLiteral("\"\u0085\"")},
        {"lone surrogate replaced", QString(QChar(0xd800)), QStringLiteral("\"\ufffd\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RLiteral::string(c.text), c.literal);
        EXPECT_EQ(RArgument(c.text).literal(), c.literal);
    }
}

TEST(RLiteral, NameTable)
{
    // What R parses as a symbol stays bare and the rest gets backquotes, inside which a backquote
    // and a backslash are escaped but a double quote is not. Reserved words need the quotes, as do
    // ... and ..1, which have a meaning of their own in R, while .. and ..a are ordinary names.
    struct Case { const char *text; const char *literal; };
    const Case cases[] = {
        {"x", "x"},
        {".a", ".a"},
        {"a1_b.c", "a1_b.c"},
        {"..", ".."},
        {"..a", "..a"},
        {".", "."},
        {"1a", "`1a`"},
        {"_a", "`_a`"},
        {".1a", "`.1a`"},
        {"a b", "`a b`"},
        {"TRUE", "`TRUE`"},
        {"NA_character_", "`NA_character_`"},
        {"function", "`function`"},
        {"...", "`...`"},
        {"..1", "`..1`"},
        {"..12", "`..12`"},
        {"caf\xc3\xa9", "`caf\xc3\xa9`"},
        {"a`b", "`a\\`b`"},
        {"a\\b", "`a\\\\b`"},
        {"a\"b", "`a\"b`"},
        {"", "``"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RLiteral::name(QString::fromUtf8(c.text)), QString::fromUtf8(c.literal));
    }
    // Pins the size of the list, so a word added or removed there needs a change here too.
    EXPECT_EQ(vesk::RReference::reserved().size(), 19);
    for (const QString &word : vesk::RReference::reserved())
        EXPECT_FALSE(RLiteral::isSyntacticName(word)) << word.toStdString();
}

TEST(RLiteral, ElementAndCall)
{
    // The key becomes a string literal and the object a name, so a space leads to double quotes in
    // one and to backquotes in the other.
    EXPECT_EQ(RLiteral::element(u"my key", u"df"), QStringLiteral(R"(df[["my key"]])"));
    EXPECT_EQ(RLiteral::element(u"k", u"my df"), QStringLiteral(R"(`my df`[["k"]])"));

    // The function text goes in unchanged: .vesk$complete is an expression, and backquotes around
    // it would turn it into a single odd name.
    EXPECT_EQ(RLiteral::call(u".vesk$complete", {"r1"}, {{"n", 3}}),
              QStringLiteral(R"(.vesk$complete("r1", n = 3L))"));
    EXPECT_EQ(RLiteral::call(u".vesk$clearPlots"), QStringLiteral(".vesk$clearPlots()"));
    EXPECT_EQ(RLiteral::call(u"f", {}, {{"a b", true}, {"z", RArgument::null()}}),
              QStringLiteral("f(a b = TRUE, z = NULL)"));
    // The C++ type decides the R type: the int 3 is written 3L, while the doubles 720.0 and 2.0
    // lose their fraction but get no L, so R still reads them as doubles.
    EXPECT_EQ(RLiteral::call(u".vesk$renderPlot", {"r12", 3, 720.0, 544.0, 2.0},
                             {{"xlim", QList<double>{0.5, 10}}, {"ylim", nullptr}}),
              QStringLiteral(R"(.vesk$renderPlot("r12", 3L, 720, 544, 2, xlim = c(0.5,10), ylim = NULL))"));
}

TEST(RArgument, LiteralTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Doubles get up to 17 significant digits, enough to read back the same value: 0.1 becomes
    // 0.10000000000000001, but 1.0 just 1. Empty lists keep their type, as in integer(0), where
    // c() would give NULL.
    struct Case { const char *name; RArgument argument; const char *literal; };
    // R's integers have 32 bits with -2^31 reserved for NA, so the L suffix ends at -2147483647
    // and 2147483647. Values beyond are written as plain digits, which R reads as doubles. Lists
    // decide this for each element, so one list can mix both forms.
    const Case cases[] = {
        {"int", 5, "5L"},
        {"zero", 0, "0L"},
        {"int just inside", qint64(-2147483647), "-2147483647L"},
        {"largest int", qint64(2147483647), "2147483647L"},
        {"2^31", qint64(2147483648LL), "2147483648"},
        {"-2^31", qint64(-2147483648LL), "-2147483648"},
        {"int64 min", std::numeric_limits<qint64>::min(), "-9223372036854775808"},
        {"int64 max", std::numeric_limits<qint64>::max(), "9223372036854775807"},
        {"double 1", 1.0, "1"},
        {"double 0.1", 0.1, "0.10000000000000001"},
        {"double 1e20", 1e20, "1e+20"},
        {"double 2.5", 2.5, "2.5"},
        {"double -0.5", -0.5, "-0.5"},
        {"double tiny", 5e-324, "4.9406564584124654e-324"},
        {"double 1e-5", 1e-5, "1.0000000000000001e-05"},
        {"double max", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"NaN", nan, "NaN"},
        {"Inf", inf, "Inf"},
        {"-Inf", -inf, "-Inf"},
        {"TRUE", true, "TRUE"},
        {"FALSE", false, "FALSE"},
        {"no ints", QList<qint64>{}, "integer(0)"},
        {"ints", QList<qint64>{1, -2, 2147483648LL}, "c(1L,-2L,2147483648)"},
        {"no doubles", QList<double>{}, "numeric(0)"},
        {"doubles", QList<double>{1, 2.5}, "c(1,2.5)"},
        {"doubles with non-finite", QList<double>{nan, -inf, 0.1}, "c(NaN,-Inf,0.10000000000000001)"},
        {"no strings", QStringList{}, "character(0)"},
        {"strings", QStringList{"a", "b\"c"}, R"(c("a","b\"c"))"},
        {"null", nullptr, "NULL"},
        {"optional present", RArgument::optional(QStringLiteral("x")), R"("x")"},
        {"optional absent", RArgument::optional(std::nullopt), "NULL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.argument.literal(), QString::fromUtf8(c.literal));
    }
    // A char pointer converts to bool more readily than to a class such as QString, so this guards
    // against "x" being taken as a Bool.
    EXPECT_EQ(RArgument("x").kind(), RArgument::Kind::String);
    EXPECT_EQ(RArgument(1).kind(), RArgument::Kind::Int);
    EXPECT_EQ(RArgument(qsizetype(7)).literal(), QStringLiteral("7L"));
    // The largest 32-bit unsigned value must keep its digits; passed through a signed 32-bit int
    // it would become -1.
    EXPECT_EQ(RArgument(4294967295u).literal(), QStringLiteral("4294967295"));
    EXPECT_EQ(RArgument(short(-3)).kind(), RArgument::Kind::Int);
    EXPECT_EQ(RArgument(1.0).kind(), RArgument::Kind::Double);
    EXPECT_EQ(RArgument(true).kind(), RArgument::Kind::Bool);
}
