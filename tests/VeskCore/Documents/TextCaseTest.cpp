/*
 * Checks case changes on whole strings and the search for the word that a caret touches, each
 * through a table of exact results. The case rows pin down where the Unicode mappings alter a
 * text's length and what starts a new word.
 */
#include "Documents/TextCase.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(TextCase, ChangesCaseWithTheFullMappings)
{
    struct Case {
        const char *name;
        QString text, upper, lower, capitalized;
    };
    // A new word starts after a blank, hyphen or bracket, but not after "_", an apostrophe or a
    // digit, so "1st" keeps its small "s". Capitalizing uses the title-case form, which gives "Ss"
    // for a leading "ß".
    const Case cases[] = {
        {"words", "hello wORLD", "HELLO WORLD", "hello world", "Hello World"},
        {"ß grows", "straße", "STRASSE", "straße", "Straße"},
        {"ß leading a word", "ßa", "SSA", "ßa", "Ssa"},
        {"a title-case letter", "ǆemal", "ǄEMAL", "ǆemal", "ǅemal"},
        {"underscores and apostrophes join", "mean_VALUE it's", "MEAN_VALUE IT'S", "mean_value it's",
         "Mean_value It's"},
        {"hyphens and brackets part", "hello-world f(x)", "HELLO-WORLD F(X)", "hello-world f(x)",
         "Hello-World F(X)"},
        {"digits", "r2D2 1st", "R2D2 1ST", "r2d2 1st", "R2d2 1st"},
        {"blanks and line breaks stay", "  a\n\tb  ", "  A\n\tB  ", "  a\n\tb  ", "  A\n\tB  "},
        {"beyond the basic plane", "𐐨𐐨 x", "𐐀𐐀 X", "𐐨𐐨 x", "𐐀𐐨 X"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextCase::upper(c.text), c.upper);
        EXPECT_EQ(TextCase::lower(c.text), c.lower);
        EXPECT_EQ(TextCase::capitalized(c.text), c.capitalized);
    }
}

TEST(TextCase, TheWordAtTheCaret)
{
    const QString text = QStringLiteral("x <- mean_value(y)  ");
    struct Case {
        qint64 caret;
        std::optional<TextRange> word;
    };
    // Ranges are start and length: "mean_value" is {5, 10}, so carets 5 to 15 touch it, both ends
    // included.
    const Case cases[] = {
        {0, TextRange{0, 1}},   // before a word
        {1, TextRange{0, 1}},   // just after it
        {3, std::nullopt},      // inside the arrow
        {5, TextRange{5, 10}},  // the start of an identifier with "_"
        {9, TextRange{5, 10}},  // inside it
        {15, TextRange{5, 10}}, // at its end, before "("
        {16, TextRange{16, 1}},
        {19, std::nullopt}, // in trailing blanks
        {20, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caret);
        EXPECT_EQ(TextCase::wordAt(text, c.caret), c.word);
    }
}
