/*
 * Checks how values are turned into text for display, for tab-separated output and for R code. The
 * display functions shorten and round, while the R functions must produce literals that R parses
 * back, so text that does not fit the column's kind is quoted. Most tests walk a table of inputs
 * and exact expected strings, and the functions under test are called independently of one
 * another, in no required order.
 */
#include "Data/DataFormat.h"

#include "DataTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vesk;

namespace {
// Digit groups are joined by U+202F, a narrow no-break space, which is hard to tell from a plain
// space in a failure message.
const QString thin = QString(QChar(0x202F));
const QString ellipsis = QString(QChar(0x2026));
} // namespace

TEST(DataFormat, Numbers)
{
    struct Case {
        double value;
        int digits;
        const char *expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The digits are significant ones, but they do not round away the integer part: 98765.4 at 4
    // digits gives 98765. Rounding may carry, so 9.999996 becomes 10. Exponents start at 1e15 and
    // below 0.0001, and 0 digits acts like 1, turning 0.012345 into 0.01. Negative zero loses its
    // sign.
    const Case cases[] = {
        {1234.5678, 5, "1234.6"},   {0.000123456, 5, "0.00012346"}, {0.5, 5, "0.5"},
        {1e-05, 5, "1e-05"},        {2.5e15, 5, "2.5e+15"},         {-3.14159265, 5, "-3.1416"},
        {9.999996, 5, "10"},        {0.0001, 5, "0.0001"},          {0.00009999, 5, "9.999e-05"},
        {999999999999999, 5, "999999999999999"}, {1e15, 5, "1e+15"}, {98765.4, 4, "98765"},
        {1234.6, 0, "1235"},        {0.012345, 0, "0.01"},          {0, 5, "0"},
        {-0.0, 5, "0"},             {inf, 5, "Inf"},                {-inf, 5, "-Inf"},
        {std::numeric_limits<double>::quiet_NaN(), 5, "NaN"},       {100, 5, "100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DataFormat::number(c.value, c.digits), QString::fromUtf8(c.expected));
    }
}

TEST(DataFormat, CountsAndPercents)
{
    EXPECT_EQ(DataFormat::count(0), "0");
    // Four digits stay ungrouped; separators begin with the fifth digit.
    EXPECT_EQ(DataFormat::count(9999), "9999");
    EXPECT_EQ(DataFormat::count(10000), "10" + thin + "000");
    EXPECT_EQ(DataFormat::count(1234567), "1" + thin + "234" + thin + "567");
    EXPECT_EQ(DataFormat::count(-12), "-12");
    EXPECT_EQ(DataFormat::count(-12345), "-12" + thin + "345");
    // The magnitude of this value is one more than qint64 can hold, so negating it before grouping
    // would overflow.
    EXPECT_EQ(DataFormat::count(std::numeric_limits<qint64>::min()),
              "-9" + thin + "223" + thin + "372" + thin + "036" + thin + "854" + thin + "775" + thin + "808");

    struct Case {
        qint64 part, whole;
        const char *expected;
    };
    // An empty whole gives 0%, and parts outside the range are held to 0% and 100%. Near the ends
    // the text must not claim none or all: 1 of 2000 is 0.05% and shows <0.1%, 1999 of 2000 is
    // 99.95% and shows >99.9%. Small shares keep a decimal (2.345% gives 2.3%), larger ones do not
    // (45.6% gives 46%).
    const Case cases[] = {{0, 10, "0%"},       {5, 0, "0%"},       {10, 10, "100%"}, {12, 10, "100%"},
                          {1, 2000, "<0.1%"},  {1999, 2000, ">99.9%"}, {1, 20, "5%"},   {1, 3, "33%"},
                          {2345, 100000, "2.3%"}, {456, 1000, "46%"}, {-1, 10, "0%"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DataFormat::percent(c.part, c.whole), QString::fromUtf8(c.expected));
    }
}

TEST(DataFormat, TabSeparatedText)
{
    // The second argument holds columns, not rows, so the first output row takes "1" and the
    // tabbed text's neighbour NA comes from the same first column one row down.
    EXPECT_EQ(DataFormat::tsv({"a", "b"}, {{"1", std::nullopt}, {"x\ty", "2"}}), "a\tb\n1\tNA\nx y\t2");
    // Carriage return and line feed turn into one space apiece, hence two spaces; other control
    // characters pass through.
    EXPECT_EQ(DataFormat::tsv({"a"}, {{"two\r\nlines\x01"}}), "a\ntwo  lines\x01");
    EXPECT_EQ(DataFormat::tsv({"a\tb"}, {}), "a b");
    EXPECT_EQ(DataFormat::tsv({}, {{}}), "\n");
}

TEST(DataFormat, RVectors)
{
    using K = DataColumnKind::Kind;
    struct Case {
        const char *name;
        QList<std::optional<QString>> values;
        DataColumnKind kind;
        const char *expected;
    };
    // A value is written bare only if it is a literal of the column's kind; the rest is quoted, so
    // the call still parses. In an integer column "1e5" is a number but no plain integer, so it
    // stays bare without the L suffix. Empty lists keep their wrapper, as in as.Date(c()).
    const Case cases[] = {
        {"integers", {"1", std::nullopt, "-3"}, K::Integer, "c(1L, NA, -3L)"},
        {"integer forms that are no integers", {"1-2", "--5", "5-", "12a", "1e5", "-"}, K::Integer,
         R"(c("1-2", "--5", "5-", "12a", 1e5, "-"))"},
        {"numbers", {"2.5", "NaN", "x", "-Inf", "0x1A", "-inf", "nan"}, K::Numeric,
         R"(c(2.5, NaN, "x", -Inf, 0x1A, "-inf", "nan"))"},
        {"logicals", {"TRUE", "yes", std::nullopt, "true"}, K::Logical, R"(c(TRUE, "yes", NA, "true"))"},
        {"factor", {"a", std::nullopt}, K::Factor, R"(factor(c("a", NA)))"},
        {"dates", {"2024-01-31", std::nullopt}, K::Date, R"(as.Date(c("2024-01-31", NA)))"},
        {"date-times", {"2024-01-31 10:00:00"}, K::DateTime, R"(as.POSIXct(c("2024-01-31 10:00:00")))"},
        {"text with escapes", {"a\"b\\c\nd"}, K::Character, R"(c("a\"b\\c\nd"))"},
        {"other kinds are quoted", {"1"}, DataColumnKind::other("difftime"), R"(c("1"))"},
        {"no values", {}, K::Numeric, "c()"},
        {"no dates", {}, K::Date, "as.Date(c())"},
        {"no levels", {}, K::Factor, "factor(c())"},
        {"no date-times", {}, K::DateTime, "as.POSIXct(c())"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataFormat::rVector(c.values, c.kind), QString::fromUtf8(c.expected));
    }
}

TEST(DataFormat, RNumbersAsRReadsThem)
{
    const char *numbers[] = {"Inf", "-Inf", "NaN", "1e5", "-0.5", ".5", "5.", "1E5", "-.5e-3", "0x1A", "0X1a",
                             "0x1p4", "0x1.8p1", "0x.8p1", "0x1.p1", "0x1P-2", "00012"};
    // A hexadecimal fraction needs a p exponent, so "0x1.8" fails where "0x1.8p1" passes. The last
    // entry is an Arabic-Indic digit, which a Unicode digit test would wrongly let through.
    const char *others[] = {"", "-", ".", "1,5", "12abc", "5 ", " 5", "+5", "1e", "1e+", "0x", "0x1.8",
                            "0xg", "-inf", "nan", "inf", "infinity", "NA", "1e5L", "\u0663"};
    for (const char *text : numbers)
        EXPECT_TRUE(DataFormat::isRNumber(QString::fromUtf8(text))) << text;
    for (const char *text : others)
        EXPECT_FALSE(DataFormat::isRNumber(QString::fromUtf8(text))) << text;
}

TEST(DataFormat, SingleLine)
{
    const QString long600(600, u'x');
    // The limit counts kept characters; the ellipsis comes on top, making 501 here.
    EXPECT_EQ(DataFormat::singleLine(long600, 500), QString(500, u'x') + ellipsis);
    const QString exact(500, u'y');
    EXPECT_EQ(DataFormat::singleLine(exact, 500), exact);
    EXPECT_EQ(DataFormat::singleLine("one\ntwo\r\nthree\tfour\x7f", 500), "one two  three four ");
    // Three flags of two code points each count as three characters.
    const QString flags = QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9");
    EXPECT_EQ(DataFormat::singleLine(flags, 3), flags);
    // One flag takes four UTF-16 units, since both its code points are surrogate pairs, so two
    // flags are the first 8 units.
    EXPECT_EQ(DataFormat::singleLine(flags, 2), flags.left(8) + ellipsis);
}
