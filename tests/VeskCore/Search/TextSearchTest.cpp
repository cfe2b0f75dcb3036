/*
 * Checks the text work behind search and replace: shortening a matching line to a preview, turning
 * a typed replacement into a template, and applying edits to a text. Most tests run a table of
 * named rows through one function and compare by value, so a new case is usually a new row. Ranges
 * are a location and a length in UTF-16 units. A preview's range counts from the start of the
 * preview text, with the leading ellipsis included.
 */
#include "Search/TextSearch.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Repeats a to z, one UTF-16 unit per letter, so a letter's index is also its offset; letters(28)
// ends in "ab".
QString letters(qsizetype count)
{
    QString out;
    for (qsizetype i = 0; i < count; ++i)
        out += QChar(char16_t(u'a' + i % 26));
    return out;
}

} // namespace

TEST(TextSearchTest, PreviewCutsAroundTheMatch)
{
    const QString ellipsis = "\u2026";
    const QString line300 = letters(300);
    struct Case {
        const char *name;
        QString line;
        TextRange match;
        QString preview;
        TextRange range;
    };
    // In the row cut on both sides the match is at 100, so the text starts at 100 − 15 = 85 and
    // runs for 180 units. The ellipsis adds one unit in front, which puts the match at 1 + 15 =
    // 16. A match at 16 stays uncut, and one at 17 loses two units and also lands on 16. The
    // 200-unit match outgrows the usual 180 and is still shown whole.
    const Case cases[] = {
        {"indented short line", "    " + letters(13), {9, 3}, letters(13), {5, 3}},
        {"cut on both sides", line300, {100, 3}, ellipsis + line300.mid(85, 180) + ellipsis, {16, 3}},
        {"sixteen units before: no leading cut", line300, {16, 3}, line300.left(180) + ellipsis, {16, 3}},
        {"seventeen units before: cut", line300, {17, 3}, ellipsis + line300.mid(2, 180) + ellipsis, {16, 3}},
        {"blanks count toward the threshold only after trimming", "\t \t" + letters(16) + "xyz",
         {19, 3}, letters(16) + "xyz", {16, 3}},
        {"match at column one", "foo(x)", {0, 3}, "foo(x)", {0, 3}},
        {"blanks only before the match", "    x", {4, 1}, "x", {0, 1}},
        {"trailing blanks stay", "  x   ", {2, 1}, "x   ", {0, 1}},
        {"match at the end of the line", "abc", {3, 0}, "abc", {3, 0}},
        {"match past the end of the line is clipped", "abc", {1, 5}, "abc", {1, 2}},
        {"long match shown whole with context", letters(10) + letters(200) + letters(30), {10, 200},
         letters(10) + letters(200) + letters(24) + ellipsis, {10, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TextSearch::Preview preview = TextSearch::preview(c.line, c.match);
        EXPECT_EQ(preview.text, c.preview);
        EXPECT_EQ(preview.range, c.range);
    }
}

TEST(TextSearchTest, PreviewNeverSplitsACharacter)
{
    // The leading cut point m − 15 falls on the low half of an emoji.
    const QString emoji = "\U0001F600";
    QString line = letters(4) + emoji + letters(20);
    // Units: 0–3 letters, 4–5 the emoji, 6… letters; the match is at 20.
    TextSearch::Preview preview = TextSearch::preview(line, {20, 2});
    EXPECT_EQ(preview.text, "\u2026" + line.mid(4));
    // The cut moves back from 5 to 4, which leaves 16 units before the match, and the ellipsis
    // makes it 17.
    EXPECT_EQ(preview.range, (TextRange{17, 2}));
    EXPECT_EQ(preview.text.mid(preview.range.location, 2), line.mid(20, 2));

    // A letter with a combining accent at the cut point moves the cut back.
    line = letters(4) + "e\u0301" + letters(20);
    preview = TextSearch::preview(line, {20, 2});
    EXPECT_EQ(preview.text, "\u2026" + line.mid(4));
    EXPECT_EQ(preview.range, (TextRange{17, 2}));

    // The trailing cut at unit 180 lands inside a pair: the pair is left out.
    line = letters(179) + emoji + letters(50);
    preview = TextSearch::preview(line, {0, 1});
    EXPECT_EQ(preview.text, letters(179) + "\u2026");

    // A character longer than the window before the cut point.
    line = letters(20) + "e" + QString(100, QChar(0x0301)) + letters(20);
    preview = TextSearch::preview(line, {121, 1});
    // The e is at 20 and its accents at 21 to 120, so the cut point 121 − 15 = 106 lies inside one
    // character and has to go back to the e.
    EXPECT_EQ(preview.text.left(2), "\u2026e");
    EXPECT_EQ(preview.text.mid(preview.range.location, 1), line.mid(121, 1));
}

TEST(TextSearchTest, ReplacementTemplate)
{
    struct Case {
        const char *name;
        QString typed;
        QString expected;
    };
    // In these literals "a\\nb" is the four typed characters a, backslash, n, b. The result is
    // still a template: group references and other backslash pairs pass through unexpanded, and a
    // last backslash without a partner is doubled.
    const Case cases[] = {
        {"plain text", "abc", "abc"},
        {"backslash n is a line feed", "a\\nb", "a\nb"},
        {"backslash t is a tab", "a\\tb", "a\tb"},
        {"group reference stays", "$1", "$1"},
        {"escaped dollar stays escaped", "\\$1", "\\$1"},
        {"escaped backslash stays", "\\\\n", "\\\\n"},
        {"other pairs stay", "\\d\\x", "\\d\\x"},
        {"lone trailing backslash is literal", "a\\", "a\\\\"},
        {"accented n is not a line feed", "\\n\u0303", "\\n\u0303"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextSearch::replacementTemplate(c.typed), c.expected);
    }
}

TEST(TextSearchTest, ApplyIsIndependentOfOrder)
{
    const QString text = "one two three";
    // The ranges all refer to the original text. "three" is at 8 although "deux" is longer than
    // the word it replaces.
    const QList<SearchEdit> inOrder{{{0, 3}, "1"}, {{4, 3}, "deux"}, {{8, 5}, "3"}};
    const QList<SearchEdit> shuffled{inOrder[1], inOrder[2], inOrder[0]};
    EXPECT_EQ(TextSearch::apply(inOrder, text), "1 deux 3");
    EXPECT_EQ(TextSearch::apply(shuffled, text), "1 deux 3");
    EXPECT_EQ(TextSearch::apply({}, text), text);
    // Insertions at one place keep their given order, each before the last.
    EXPECT_EQ(TextSearch::apply({{{3, 0}, "a"}, {{3, 0}, "b"}}, "xyz"), "xyzba");
    // Edits that cannot be from this text are skipped, not applied halfway.
    EXPECT_EQ(TextSearch::apply({{{2, 5}, "!"}, {{0, 1}, "O"}}, "one"), "One");
    // Both edits claim the b. The one that starts later wins and the other is dropped whole, so
    // the a stays.
    EXPECT_EQ(TextSearch::apply({{{0, 2}, "X"}, {{1, 2}, "Y"}}, "abc"), "aY");
}

// A file that mixes endings keeps each line's own through a replace.
TEST(TextSearchTest, ApplyKeepingBreaksMapsOntoTheFilesOwnText)
{
    const QString raw = QStringLiteral("a old\r\nb old\nc old\rd");
    const QString text = LineEnding::normalize(raw);
    ASSERT_EQ(text, QStringLiteral("a old\nb old\nc old\nd"));
    struct Case {
        const char *name;
        QList<SearchEdit> edits;
        QString expected;
    };
    // Ranges count in the normalized text, where a break is one unit: the lines start at 0, 6, 12
    // and 18, and the end is 19. {4, 3} covers d, the break and b, which are four units in raw; CR
    // and LF must go together, as either one left behind would still be a break.
    const QList<Case> cases = {
        {"every line", {{{2, 3}, "new"}, {{8, 3}, "new"}, {{14, 3}, "new"}}, "a new\r\nb new\nc new\rd"},
        {"across a CR LF break", {{{4, 3}, "-"}}, "a ol- old\nc old\rd"},
        {"a break in the replacement is the file's prevailing one", {{{8, 3}, "x\ny"}}, "a old\r\nb x\r\ny\nc old\rd"},
        {"at the very end", {{{19, 0}, "!"}}, "a old\r\nb old\nc old\rd!"},
        {"an edit that cannot be from the text is skipped", {{{18, 5}, "?"}}, raw},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextSearch::applyKeepingBreaks(c.edits, text, raw, LineEnding::crlf), c.expected);
    }
    // Offsets can only be mapped when text is the normalized form of raw, so a mismatch gives no
    // result even with no edits to apply.
    EXPECT_EQ(TextSearch::applyKeepingBreaks({}, QStringLiteral("other"), raw, LineEnding::lf), std::nullopt);
}
