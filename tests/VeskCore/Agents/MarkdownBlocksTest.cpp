/*
 * Checks how the Markdown of a reply is split into paragraphs, headings, lists, quotes, code and
 * tables. Each row pairs a text with the complete list of blocks that parse() must return for it,
 * mostly built with the small helpers below. The first test settles where each kind of block
 * starts and ends, the second what may stand between the items of a list without ending it.
 */
#include "Agents/MarkdownBlocks.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::MarkdownBlocks;

namespace {

struct Case {
    const char *name;
    QString text;
    QList<Block> blocks;
};

Block para(const char *text) { return Paragraph{QString::fromUtf8(text)}; }
// Makes items without blocks of their own; an item that owns code or paragraphs is written out as
// a ListItem with a second member.
QList<ListItem> itemsOf(const QStringList &texts)
{
    QList<ListItem> items;
    for (const QString &text : texts)
        items.append(ListItem{text});
    return items;
}
Block bullets(QStringList items) { return List{itemsOf(items), false}; }
// The start is the first item's number as it stands in the reply. Later numbers are not kept, so
// "7." and "9." give two items counted from 7.
Block numbered(QStringList items, qint64 start = 1) { return List{itemsOf(items), true, start}; }
// The text is what lies between the fences, without the line break before the closing one. A bare
// fence has an empty language.
Block code(const char *language, const char *text) { return Code{QString::fromUtf8(language), QString::fromUtf8(text)}; }

} // namespace

TEST(MarkdownBlocks, ParsesRepliesLineByLine)
{
    // Some rows need working out. 99999999999999999999 does not fit the 64-bit start, so that list
    // starts at 1. A continuation line needs two spaces and is joined to its item with one. Three
    // backticks close a fence even with a word after them, and a fourth one on the opening line
    // becomes the language. An unclosed fence keeps the text's last line break, which a closed one
    // drops. The header sets a table's width: in three columns, "|1|" gains two empty cells and
    // "|1|2|3|4|" loses the 4.
    const QList<Case> cases{
        {"empty text", QString(), {}},
        {"blank and white-space lines", QStringLiteral("\n  \n\t\n \u00A0 "), {}},
        {"paragraph keeps raw lines", QStringLiteral("  one  \ntwo\n\nthree"), {para("  one  \ntwo"), para("three")}},
        {"list right after a paragraph", QStringLiteral("Intro:\n- a\n- b"), {para("Intro:"), bullets({"a", "b"})}},
        {"heading right after a paragraph", QStringLiteral("text\n## Title  "), {para("text"), Heading{2, "Title"}}},
        {"numbered then bullet", QStringLiteral("1. a\n- b"), {numbered({"a"}), bullets({"b"})}},
        {"bullet then numbered", QStringLiteral("* a\n2) b"), {bullets({"a"}), numbered({"b"}, 2)}},
        {"a list counts from its first number", QStringLiteral("7. seven\n9. nine"), {numbered({"seven", "nine"}, 7)}},
        {"all bullet markers", QStringLiteral("- a\n* b\n+ c"), {bullets({"a", "b", "c"})}},
        {"indented item joins the flat list", QStringLiteral("- a\n    - b"), {bullets({"a", "b"})}},
        {"two-space continuation", QStringLiteral("- first\n  more text  \nafter"),
         {bullets({"first more text"}), para("after")}},
        {"tab does not continue", QStringLiteral("- first\n\tmore"), {bullets({"first"}), para("\tmore")}},
        {"year is an item", QStringLiteral("2024. was a year"), {numbered({"was a year"}, 2024)}},
        {"more digits than a count holds", QStringLiteral("99999999999999999999. big"), {numbered({"big"})}},
        {"decimal is text", QStringLiteral("3.14 kg"), {para("3.14 kg")}},
        {"number then letter is text", QStringLiteral("1.x"), {para("1.x")}},
        {"heading levels", QStringLiteral("# One\n###### Six"), {Heading{1, "One"}, Heading{6, "Six"}}},
        {"hash rules", QStringLiteral("#tag\n####### seven\n#\n## Closed ##"),
         {para("#tag\n####### seven\n#"), Heading{2, "Closed ##"}}},
        {"indentation does not matter", QStringLiteral("   # H\n   - i"), {Heading{1, "H"}, bullets({"i"})}},
        {"rules and html are text", QStringLiteral("---\n***\n<div>"), {para("---\n***\n<div>")}},
        {"quote lines lose their marker and one space", QStringLiteral("> one\n>two\n>   three\n  > four"),
         {Quote{"one\ntwo\n  three\nfour"}}},
        {"a quote ends at a line without its marker", QStringLiteral("text\n> - a\n> > b\nafter\n\n> c"),
         {para("text"), Quote{"- a\n> b"}, para("after"), Quote{"c"}}},
        {"a quote after a list and before a table", QStringLiteral("- i\n> q\n|a|\n|--|"),
         {bullets({"i"}), Quote{"q"}, Table{{"a"}, {}}}},
        {"a marker inside code is code", QStringLiteral("```\n> x\n```"), {code("", "> x")}},
        {"fence with a language", QStringLiteral("```r\nx <- 1\n```"), {code("r", "x <- 1")}},
        {"chunk header kept whole", QStringLiteral("```  {r, echo=FALSE}  \nplot(1)\n```"), {code("{r, echo=FALSE}", "plot(1)")}},
        {"bare fence", QStringLiteral("```\na\n```"), {code("", "a")}},
        {"code lines verbatim", QStringLiteral("```\n| a |\n# b\n- c\n\n  d\n```"), {code("", "| a |\n# b\n- c\n\n  d")}},
        {"unclosed fence runs to the end", QStringLiteral("```r\na\nb\n"), {code("r", "a\nb\n")}},
        {"fence on the last line", QStringLiteral("text\n```"), {para("text"), code("", "")}},
        {"closing fence with a word", QStringLiteral("```\na\n```python\nafter"), {code("", "a"), para("after")}},
        {"four backticks", QStringLiteral("````\na\n```"), {code("`", "a")}},
        {"an unindented fence ends the list", QStringLiteral("1. a\n```r\nx\n```\n2. b"),
         {numbered({"a"}), code("r", "x"), numbered({"b"}, 2)}},
        {"table with alignment colons", QStringLiteral("| a | b |\n|:--|--:|\n| 1 | 2 |"), {Table{{"a", "b"}, {{"1", "2"}}}}},
        {"rows padded and cut", QStringLiteral("|a|b|c|\n|---|---|---|\n|1|\n|1|2|3|4|"),
         {Table{{"a", "b", "c"}, {{"1", "", ""}, {"1", "2", "3"}}}}},
        {"header and separator alone", QStringLiteral("| a |\n| -- |"), {Table{{"a"}, {}}}},
        {"single table line", QStringLiteral("  | a | b |  "), {para("| a | b |")}},
        {"bad separator", QStringLiteral("| a |\n| - |\n| 1 |"), {para("| a |\n| - |\n| 1 |")}},
        {"pipes not at the start are text", QStringLiteral("a | b\n--|--"), {para("a | b\n--|--")}},
        {"empty cells", QStringLiteral("||a||\n|--|--|--|\n|x||y|"), {Table{{"", "a", ""}, {{"x", "", "y"}}}}},
        {"no escaping of pipes", QStringLiteral("| a \\| b |\n|--|--|\n| 1 | 2 |"), {Table{{"a \\", "b"}, {{"1", "2"}}}}},
        {"paragraph then table then text", QStringLiteral("Data:\n|a|\n|--|\n|1|\nafter"),
         {para("Data:"), Table{{"a"}, {{"1"}}}, para("after")}},
        {"carriage return kept", QStringLiteral("line one\r\nline two\r\n- item\r"), {para("line one\r\nline two\r"), bullets({"item\r"})}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.text), c.blocks);
    }
}

// Agents write loose lists, with a blank line between items and code or a
// paragraph under an item: one list that keeps the reply's numbers.
TEST(MarkdownBlocks, AListGoesOnOverWhatBelongsToItsItems)
{
    // Serves a numbered and a bulleted row. Code loses the indentation of its fence and keeps the
    // rest: "nested" has five spaces under a fence at three, or four under a fence at two, and is
    // left with two either way.
    const ListItem withCode{"Install it:", {Code{"r", "install.packages(\"x\")\n  nested"}}};
    // These paragraph lines lose the item's indentation but keep their line break, unlike a
    // continuation right under an item, which is joined with a space.
    const ListItem withParagraphs{"First", {Paragraph{"More on it\nover two lines."}, Paragraph{"And another."}}};
    // After a blank line, the next line decides. An item of the same kind or a block indented with
    // spaces carries the list on; an unindented paragraph, a heading or a tab-indented line ends
    // it. Bullets under a numbered item are not its children but a flat list of their own, so "2.
    // two" after them opens a new list with start 2. Text right after an item's code becomes a
    // Paragraph of that item and is not added to the item's own text.
    const QList<Case> cases{
        {"blank lines between numbered items", QStringLiteral("1. one\n\n2. two\n\n\n3. three"),
         {numbered({"one", "two", "three"})}},
        {"blank lines between bullets", QStringLiteral("- a\n\n- b"), {bullets({"a", "b"})}},
        {"a loose list starting at 3", QStringLiteral("3. three\n\n4. four"), {numbered({"three", "four"}, 3)}},
        {"a fence indented under an item", QStringLiteral("1. Install it:\n\n   ```r\n   install.packages(\"x\")\n     nested\n   ```\n\n2. Load it"),
         {List{{withCode, ListItem{"Load it"}}, true, 1}}},
        {"a fence right under an item", QStringLiteral("- Install it:\n  ```r\n  install.packages(\"x\")\n    nested\n  ```\n- Load it"),
         {List{{withCode, ListItem{"Load it"}}, false, 1}}},
        {"indented paragraphs under an item",
         QStringLiteral("1. First\n\n   More on it\n   over two lines.\n\n   And another.\n2. Second"),
         {List{{withParagraphs, ListItem{"Second"}}, true, 1}}},
        {"text right after an item's code is the item's",
         QStringLiteral("1. a\n   ```\n   x\n   ```\n   after"), {List{{ListItem{"a", {Code{"", "x"}, Paragraph{"after"}}}}, true, 1}}},
        {"bullets between numbered items", QStringLiteral("1. one\n   - detail\n   - more\n2. two\n\n3. three"),
         {numbered({"one"}), bullets({"detail", "more"}), numbered({"two", "three"}, 2)}},
        {"an unclosed fence under an item runs to the end", QStringLiteral("1. a\n   ```r\n   x\n"),
         {List{{ListItem{"a", {Code{"r", "x\n"}}}}, true, 1}}},
        {"a paragraph after a blank line ends the list", QStringLiteral("1. one\n\nAfter the list.\n\n2. two"),
         {numbered({"one"}), para("After the list."), numbered({"two"}, 2)}},
        {"a heading after a blank line ends the list", QStringLiteral("- a\n\n## Next"), {bullets({"a"}), Heading{2, "Next"}}},
        {"a tab-indented line after a blank ends the list", QStringLiteral("- a\n\n\tb"), {bullets({"a"}), para("\tb")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.text), c.blocks);
    }
}
