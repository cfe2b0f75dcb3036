/*
 * Checks how a typed query becomes the palette's rows. matches() decides whether one text fits the
 * query, and rank() applies a trimmed query to command titles, object names, file paths and help
 * topics. The expected Rows refer to commands, objects and files by their index in Sources, so
 * changing the order of a source list changes the expected numbers too. The last test covers the
 * texts shown in the rows, which need no ranking.
 */
#include "Search/PaletteRanking.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::PaletteRanking;

// The query's characters must occur in the text in the same order, with gaps allowed and case
// ignored. A character here is a whole visible one: an accent belongs to its letter, and a flag
// made of two code points counts as one.
TEST(PaletteRanking, Matches)
{
    struct Case {
        const char *text;
        const char *query;
        bool expected;
    };
    const Case cases[] = {
        {"Find in Files\u2026", "FIND", true},
        {"Find in Files\u2026", "fif", true},   // f, i, f in order
        {"Find in Files\u2026", "gdi", false},
        {"Find in Files\u2026", "sf", false},   // out of order
        {"Restart R", "rr", true},
        {"analysis.R", "ANA", true},
        {"caf\u00e9.R", "cafe\u0301", true},    // the same character, composed or not
        {"cafe\u0301.R", "cafe", false},        // "e" with its accent is another character
        {"cafe\u0301.R", "caf\u00e9", true},
        {"\U0001F1E9\U0001F1EA data", "\U0001F1E9\U0001F1EA", true},
        {"\U0001F1E9\U0001F1EA data", "\U0001F1E9", false}, // half a flag is no character
        {"short", "shorter", false},
        {"cafe.R", "caf\u00e9", false},         // an ASCII text never holds the accent
        {"Kelvin.R", "\u212Aelv", true},        // the Kelvin sign lower-cases to k
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.query);
        // The literals are decoded as UTF-8, so the composed and decomposed accents reach
        // matches() as different code point sequences.
        EXPECT_EQ(matches(QString::fromUtf8(c.text), QString::fromUtf8(c.query)), c.expected);
    }
}

TEST(PaletteRanking, SectionsCapsAndOrder)
{
    Sources sources;
    for (int i = 1; i <= 20; ++i)
        sources.commandTitles.append(QStringLiteral("Command %1").arg(i));
    // The two inserts shift the numbered commands: "Restart R" lands at 3, "Find in Files…" at 5,
    // and "Command 4", "Command 5" and "Command 6" at 4, 6 and 7. That is why the query "command"
    // expects 0, 1, 2, 4, 6, 7.
    sources.commandTitles.insert(3, QStringLiteral("Restart R"));
    sources.commandTitles.insert(5, QStringLiteral("Find in Files\u2026"));
    // Seven names that fit "df" are more than the five rows expected, so the cut shows. "restart"
    // then sits at index 7.
    for (int i = 1; i <= 7; ++i)
        sources.objectNames.append(QStringLiteral("df%1").arg(i));
    sources.objectNames.append(QStringLiteral("restart"));
    for (int i = 1; i <= 7; ++i)
        sources.filePaths.append(QStringLiteral("/p/src/df%1.R").arg(i));
    sources.filePaths.append(QStringLiteral("/p/df/other.R")); // folders do not match
    // Seven topics fit "df" in its exact case, one more than the six expected, and the longest,
    // "df.residual", drops out. "graphics" is written before "base", yet base's "plot" is expected
    // first, so the order written here does not settle ties.
    sources.topics = {
        {"graphics", {"plot.default", "plot", "points"}},
        {"base", {"plot", "find", "print", "df"}},
        {"stats", {"dfbeta", "df.residual", "dfbetas", "dffits", "df", "dfbeta2", "Df"}},
        {"symbols", {QStringLiteral("x\U0001F600"), QStringLiteral("x\uFFFD")}},
    };

    struct Case {
        const char *name;
        QString query;
        // In order: the trimmed query, indices of commands, objects and files, topics with their
        // package, and whether the ask rows show. The seventh value, set when an object leads,
        // keeps its default in this table.
        Rows expected;
    };
    // In the last case the emoji's first UTF-16 unit is U+D83D, which is below U+FFFD, so
    // comparing units would put it first. By code point U+1F600 comes second.
    const Case cases[] = {
        {"empty query: the first 12 commands only", "",
         {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, {}, {}, false}},
        {"spaces and tabs only", " \t ", {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, {}, {}, false}},
        {"nothing matches: the ask rows alone", "xyz", {"xyz", {}, {}, {}, {}, true}},
        {"commands before an object of the same name, trimmed", "  restart\t",
         {"restart", {3}, {7}, {}, {}, true}},
        {"six commands at most", "command", {"command", {0, 1, 2, 4, 6, 7}, {}, {}, {}, true}},
        {"help topics match case-sensitively", "FIND", {"FIND", {5}, {}, {}, {}, true}},
        {"five objects and files in source order; topics by length, then order", "df",
         {"df",
          {5}, // d, then f, in "Find in Files…"
          {0, 1, 2, 3, 4},
          {0, 1, 2, 3, 4},
          {{"df", "base"}, {"df", "stats"}, {"dfbeta", "stats"}, {"dffits", "stats"}, {"dfbeta2", "stats"},
           {"dfbetas", "stats"}},
          true}},
        {"equal topics keep the packages' order", "plot",
         {"plot", {}, {}, {}, {{"plot", "base"}, {"plot", "graphics"}, {"plot.default", "graphics"}}, true}},
        {"a line break is not trimmed", "x\n", {"x\n", {}, {}, {}, {}, true}},
        {"topics order by code point, not by UTF-16 unit", "x",
         {"x", {}, {}, {}, {{QStringLiteral("x\uFFFD"), "symbols"}, {QStringLiteral("x\U0001F600"), "symbols"}}, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rank(c.query, sources), c.expected);
    }
}

// The object the user named exactly comes first over commands that match
// only loosely ("sales" is s, a, l, e, s in "Install Packages…"), never
// over a command holding the query.
TEST(PaletteRanking, AnObjectNamedExactlyTheQueryLeads)
{
    Sources sources;
    sources.commandTitles = {QStringLiteral("Install Packages…"), QStringLiteral("Restart R"),
                             QStringLiteral("Clear Console")};
    // "sales" stands at index 5 behind five other names that fit, so a plain cut at five would
    // lose it. The expected {5, 0, 1, 2, 3} moves it to the front and drops index 4 instead.
    sources.objectNames = {"sales_q1", "sales_q2", "sales_q3", "sales_q4", "sales_all", "sales", "Orders", "restart",
                           "console"};
    struct Case {
        const char *name;
        QString query;
        Rows expected;
    };
    const Case cases[] = {
        {"exact object over a loose command, first of its section even past the limit", "sales",
         {"sales", {0}, {5, 0, 1, 2, 3}, {}, {}, true, true}},
        {"a command holding the query keeps the lead", "restart", {"restart", {1}, {7}, {}, {}, true, false}},
        {"also when the case differs", "console", {"console", {2}, {8}, {}, {}, true, false}},
        {"no exact name: commands first", "sale", {"sale", {0}, {0, 1, 2, 3, 4}, {}, {}, true, false}},
        {"names are exact in case", "orders", {"orders", {}, {6}, {}, {}, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rank(c.query, sources), c.expected);
    }
}

TEST(PaletteRanking, RowTexts)
{
    EXPECT_EQ(askAnalystTitle("mean of x"), QStringLiteral("Ask the Analyst: \u201cmean of x\u201d"));
    EXPECT_EQ(askTutorTitle("lm"), QStringLiteral("Ask the Tutor: \u201clm\u201d"));
    // The home folder is shortened to "~" only at a path boundary: "/home/anna" merely begins with
    // the same letters as "/home/ann" and stays whole.
    EXPECT_EQ(fileSubtitle("/home/ann/projects/x/a.R", "/home/ann"), QStringLiteral("~/projects/x"));
    EXPECT_EQ(fileSubtitle("/home/anna/x/a.R", "/home/ann"), QStringLiteral("/home/anna/x"));
    EXPECT_EQ(fileSubtitle("/home/ann/a.R", "/home/ann"), QStringLiteral("~"));
    // The first class wins over the type. Without classes the type is used, and without either the
    // separator still precedes the dimensions.
    EXPECT_EQ(objectSubtitle({"tbl_df", "data.frame"}, "list", "150 \u00d7 5"),
              QStringLiteral("tbl_df \u00b7 150 \u00d7 5"));
    EXPECT_EQ(objectSubtitle({}, "double", std::nullopt), QStringLiteral("double"));
    EXPECT_EQ(objectSubtitle({}, std::nullopt, "2 \u00d7 2"), QStringLiteral(" \u00b7 2 \u00d7 2"));
}
