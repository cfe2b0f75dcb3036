#include "RSyntax/RIndenter.h"
#include "QtPrinters.h"

#include "RSyntax/RSourceSnapshot.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vesk;

namespace {

// "@" marks the caret; two of them mark a selection.
struct Marked {
    QString text;
    TextRange selection;
};

// Expects at least one mark. The first is removed before the second is looked up, so both
// positions are offsets into the clean text: "a@bc@ d" gives "abc d" with location 1 and length 2.
Marked unmark(const QString &marked)
{
    QString text = marked;
    const qsizetype first = text.indexOf(u'@');
    text.remove(first, 1);
    const qsizetype second = text.indexOf(u'@');
    if (second < 0)
        return {text, {first, 0}};
    text.remove(second, 1);
    return {text, {first, second - first}};
}

// The text after the edit with its new selection marked.
QString marked(const QString &text, const std::optional<RTextEdit> &edit)
{
    if (!edit)
        return QStringLiteral("<none>");
    QString out = edit->applied(text);
    // The end mark goes in first, since inserting the start mark would shift the end by one.
    if (edit->selectionLength > 0)
        out.insert(edit->selectionLocation + edit->selectionLength, u'@');
    out.insert(edit->selectionLocation, u'@');
    return out;
}

struct Case {
    const char *name;
    QString before;
    QString after;
    RSourceLanguage language = RSourceLanguage::r;
};

// Calls edit with the snapshot and the selection. The snapshot is built from the text without
// marks, so the offsets of the selection fit it.
template <typename Edit>
void run(const QList<Case> &cases, Edit &&edit)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Marked m = unmark(c.before);
        const RSourceSnapshot snapshot(m.text, c.language);
        EXPECT_EQ(marked(m.text, edit(snapshot, m.selection)), c.after);
    }
}

} // namespace

// After an open bracket with an argument behind it, the new line aligns with that argument; after
// a bare bracket or a trailing operator it goes one step of 2 further in. Once a statement is
// complete, the new line returns to the indentation of the line where the statement began, not
// that of the line above: the ")" that ends "y <- a +" and its call is indented by 2, yet the
// caret goes to column 0.
TEST(RIndenter, Return)
{
    // In "\tf(a," the tab counts as 2 columns, so "a" stands at column 4 and the new line gets
    // four spaces. Blanks around the caret are dropped in code but kept in Markdown prose, where
    // two trailing blanks mean a hard line break. A new break copies the kind the text uses.
    // Inside a string nothing is indented, because added blanks would become part of its value.
    run({
            {"aligns arguments under the first", "x <- f(a,@", "x <- f(a,\n       @"},
            {"aligns by visual column after a tab", "\tf(a,@", "\tf(a,\n    @"},
            {"open call", "f(@", "f(\n  @"},
            {"open brace", "x <- {@", "x <- {\n  @"},
            {"if with a brace", "if (x) {@", "if (x) {\n  @"},
            {"trailing operator", "x <- y +@", "x <- y +\n  @"},
            {"end of a continued statement", "  x <- y +\n    z@", "  x <- y +\n    z\n  @"},
            {"if without a brace", "if (x)@", "if (x)\n  @"},
            {"body of an if without a brace", "if (x)\n  y@", "if (x)\n  y\n@"},
            {"closer of a call opened above", "  x <- f(\n    a\n  )@", "  x <- f(\n    a\n  )\n  @"},
            {"closer of a call opened above, then an operator", "x <- f(\n  a\n) +@",
             "x <- f(\n  a\n) +\n  @"},
            {"closer of a call in a continued statement", "y <- a +\n  f(\n    b\n  )@",
             "y <- a +\n  f(\n    b\n  )\n@"},
            {"between a pair of parentheses", "  f(@)", "  f(\n    @\n  )"},
            {"between braces", "g <- function() {@}", "g <- function() {\n  @\n}"},
            {"inside a string", "x <- \"ab@cd\"", "x <- \"ab\n@cd\""},
            {"at the start of a line inside a string", "x <- \"ab\n@cd\"", "x <- \"ab\n\n@cd\""},
            {"roxygen continues", "  #' Title@", "  #' Title\n  #' @"},
            {"just inside the roxygen mark", "  #@' Title", "  #\n  @' Title"},
            {"ordinary comment", "  x # note@", "  x # note\n  @"},
            {"blank line keeps its indentation on the new line", "f(\n    @  ", "f(\n\n    @"},
            {"blanks around the caret go", "x <- 1   @  + 2", "x <- 1\n@+ 2"},
            {"selection replaced", "x <- @abc@", "x <-\n  @"},
            {"closer after the caret goes to its opener's line", "  foo(a,\n      b@)",
             "  foo(a,\n      b\n  @)"},
            {"CR LF kept", "f(\r\n  a,@\r\n", "f(\r\n  a,\r\n  @\r\n"},
            {"lone CR kept", "{\r  x@", "{\r  x\r  @"},
            {"CR LF between a pair", "x\r\nf(@)", "x\r\nf(\r\n  @\r\n)"},
            {"prose in R Markdown", "Text  @", "Text  \n@", RSourceLanguage::rMarkdown},
            // The blanks of a string's last line are the string's, not an indentation.
            {"after a string over two lines", "x <- \"a\n    b\"@", "x <- \"a\n    b\"\n@"},
            {"after a closing quote in a block", "{\n  x <- \"a\nb\"@", "{\n  x <- \"a\nb\"\n  @"},
            {"after a string closing a call", "  sql(\"SELECT\n      x\")@", "  sql(\"SELECT\n      x\")\n  @"},
            {"a string then an operator", "x <- \"a\n    b\" +@", "x <- \"a\n    b\" +\n  @"},
            {"a string in an open call", "f(\"a\n  b\",@", "f(\"a\n  b\",\n  @"},
            {"a comment after a string", "{\n  x <- \"a\n    b\" # note@", "{\n  x <- \"a\n    b\" # note\n  @"},
        },
        [](const RSourceSnapshot &s, TextRange selection) { return RIndenter::newline(s, selection, 2); });
}

// The edit inserts the bracket as well as moving the line, which is why the first result contains
// a "}" that its input lacks. It declines when other text precedes the caret, when the indentation
// is already right, or when no opener matches.
TEST(RIndenter, ClosingBracket)
{
    run({
            {"moves to the opener's indentation", "  f <- function() {\n    x\n      @",
             "  f <- function() {\n    x\n  }@"},
            {"after other text", "f(\n  a @", "<none>"},
            {"already in place", "f(\n@", "<none>"},
            {"no opener", "x\n  @", "<none>"},
        },
        [](const RSourceSnapshot &s, TextRange selection) {
            // The table has no column for the bracket, so it is derived from the text: "}" if a
            // "{" occurs, else ")".
            const QChar closer = s.text().contains(u'{') ? u'}' : u')';
            return RIndenter::closingBracket(closer, s, selection.location);
        });
}

// The marks line up at the smallest indentation of the selected lines, so deeper lines keep their
// extra blanks after the "#". Blank lines are skipped and do not count towards that minimum. The
// marks come off when each non-blank line has one; otherwise every such line gets another, and "#
// x" becomes "# # x". A caret within a removed mark moves to where the mark began. Markdown prose
// in the selection blocks the whole edit.
TEST(RIndenter, ToggleComment)
{
    const QString doc = QStringLiteral("Text\n```{r}\nx\n```\n");
    run({
            {"comments at the smallest indentation", "@  x\n    y\n\n  z@", "@  # x\n  #   y\n\n  # z@"},
            {"uncomments", "@  # x\n  #   y\n\n  # z@", "@  x\n    y\n\n  z@"},
            {"one line lacking the mark comments all", "@# x\ny@", "@# # x\n# y@"},
            {"caret after the change moves", "  x <- 1@", "  # x <- 1@"},
            {"caret before the change stays", " @ x", " @ # x"},
            {"caret after removed mark", "  # x@", "  x@"},
            {"caret inside the removed mark", "  #@ x", "  @x"},
            {"every line blank", "  @\n", "<none>"},
            {"selection ending at a line start leaves that line", "@x\n@y", "@# x@\ny"},
            {"CR LF lines", "@a\r\nb@\r\n", "@# a\r\n# b\r@\n"},
            {"Markdown line in the selection", doc.left(0) + "@Text\n```{r}\nx@\n```\n", "<none>",
             RSourceLanguage::rMarkdown},
        },
        [](const RSourceSnapshot &s, TextRange selection) { return RIndenter::toggleComment(s, selection); });
}

// A space is added on a side that lacks one, except before the operator at a line start. The caret
// ends up behind the space that follows: in "a@bc@ d" the existing space is reused, which gives "a
// <- d" with the caret before "d".
TEST(RIndenter, InsertOperator)
{
    run({
            {"spaces added at the end", "x@", "x <- @"},
            {"existing space after is used", "x @y", "x <- @y"},
            {"no space at the line start", "x\n@y", "x\n<- @y"},
            {"selection replaced", "a@bc@ d", "a <- @d"},
            {"inside a comment", "x # a@", "<none>"},
            {"inside a string", "x <- \"a@b\"", "<none>"},
            {"after a closed string", "\"a\"@", "\"a\" <- @"},
        },
        [](const RSourceSnapshot &s, TextRange selection) {
            return RIndenter::insertOperator(QStringLiteral("<-"), s, selection);
        });
}

TEST(RIndenter, ShiftLines)
{
    const auto indent = [](const RSourceSnapshot &s, TextRange selection) {
        return std::optional(RIndenter::shiftLines(s, selection, true, 2));
    };
    const auto outdent = [](const RSourceSnapshot &s, TextRange selection) {
        return std::optional(RIndenter::shiftLines(s, selection, false, 2));
    };
    // An empty line gains no blanks, even if it ends in CR LF. A line the selection merely touches
    // at its start is left alone.
    run({
            {"indent moves the caret", "x@", "  x@"},
            {"empty lines stay empty", "@a\n\r\nb@", "@  a\n\r\n  b@"},
            {"selection ending at a line start", "@a\n@b", "@  a@\nb"},
        },
        indent);
    // Outdenting removes either one tab or up to 2 spaces, not both, so "\t  x" keeps its two
    // spaces. A caret inside the removed blanks goes to the line start rather than into the line
    // before.
    run({
            {"only the tab", "\t  x@", "  x@"},
            {"at most the tab width of spaces", "   x@", " x@"},
            {"caret at the line start stays", "@  x", "@x"},
            {"caret in the indentation goes to the start", " @  x", "@ x"},
        },
        outdent);
}

TEST(RIndenter, SelectedLinesAndStatementStart)
{
    const RSourceSnapshot s(QStringLiteral("x <- f(a,\n       b) +\n  g(\n  )\ny\n"), RSourceLanguage::r);
    EXPECT_EQ(RIndenter::selectedLines({0, 10}, s), (RLineRange{0, 0}));
    EXPECT_EQ(RIndenter::selectedLines({0, 11}, s), (RLineRange{0, 1}));
    EXPECT_EQ(RIndenter::selectedLines({10, 0}, s), (RLineRange{1, 1}));
    EXPECT_EQ(RIndenter::statementStart(3, s), 0);
    EXPECT_EQ(RIndenter::statementStart(1, s), 0);
    EXPECT_EQ(RIndenter::statementStart(4, s), 4);

    const RSourceSnapshot string(QStringLiteral("  x <- \"a\n   b\" +\n    1\n"), RSourceLanguage::r);
    EXPECT_EQ(RIndenter::statementStart(2, string), 0);
    EXPECT_EQ(RIndenter::statementStart(1, string), 0);
    EXPECT_EQ(RIndenter::lineIndentation(1, string), "  ");
}

// Lines are handled from top to bottom, each against the lines above as already corrected. In the
// nested braces, "x" gets 4 spaces because the inner "{" has just moved to 2. Lines that begin
// inside a string keep their blanks, and so do blank lines and Markdown prose. In a chunk under a
// list item the fence's 4 spaces are the base, so the function body goes to 6. A caret in the old
// indentation moves to the end of the new one.
TEST(RIndenter, Reindent)
{
    const QList<Case> cases{
        {"correct block", "@f <- function(x) {\n  if (x)\n    y\n  z\n}@\n", "<none>"},
        {"closing brace snaps to its opener", "@f <- function(x) {\n      y\n        }@\n",
         "@f <- function(x) {\n  y\n}@\n"},
        {"first code line loses its indentation", "   x <- 1@", "x <- 1@"},
        {"each line judged after the lines above", "@{\n{\nx\n}\n}@", "@{\n  {\n    x\n  }\n}@"},
        {"blank and string lines untouched", "@x <- \"a\nb\"\n   \n   y@", "@x <- \"a\nb\"\n   \ny@"},
        {"caret inside the old indentation", "{\n @      x", "{\n  @x"},
        {"caret after the first character", "{\n      x@y", "{\n  x@y"},
        {"CR LF kept", "@{\r\nx\r\n}@\r\n", "@{\r\n  x\r\n}\r@\n"},
        {"statements after a string over two lines", "@x <- \"a\n    b\"\ny <- 1\nif (y)\nz@",
         "@x <- \"a\n    b\"\ny <- 1\nif (y)\n  z@"},
        {"a string in a function body", "@f <- function() {\n  sql <- 'SELECT\n      x'\n  y\n}@", "<none>"},
        {"a string among arguments", "@f(a,\n\"x\ny\", b,\nc)@", "@f(a,\n  \"x\ny\", b,\n  c)@"},
        {"a closer after a string", "@g <- f(\n  'a\n    b'\n    )@", "@g <- f(\n  'a\n    b'\n)@"},
        {"R Markdown: a chunk under a list item keeps its indentation",
         "@1. Item\n\n    ```{r}\nf <- function() {\nx\n        }\n    ```@\n",
         "@1. Item\n\n    ```{r}\n    f <- function() {\n      x\n    }\n    ```@\n", RSourceLanguage::rMarkdown},
        {"R Markdown: prose untouched", "@Text\n  more\n```{r}\n{\nx\n}\n```@\n",
         "@Text\n  more\n```{r}\n{\n  x\n}\n```@\n", RSourceLanguage::rMarkdown},
    };
    // Has its own loop instead of using run, because reindentLines takes the text and the language
    // rather than a snapshot.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Marked m = unmark(c.before);
        EXPECT_EQ(marked(m.text, RIndenter::reindentLines(m.text, c.language, m.selection, 2)), c.after);
    }
}
