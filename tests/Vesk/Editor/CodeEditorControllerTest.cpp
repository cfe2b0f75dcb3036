/*
 * Drives the code editor controller through run queries, caret moves, pending reveals, reloads and
 * line edits, and compares the text, selection, caret and undo state that result. Most tests build
 * an EditorHost, which supplies a live session; they place the caret, call the controller and then
 * read the session back. Two tests use a bare controller to pin down what happens before a view
 * exists. Ranges are a zero-based offset and a length, while the line numbers the controller takes
 * and reports start at 1.
 */
#include "EditorTestHost.h"

#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;
using Code = CodeEditorController::Code;
using Statement = CodeEditorController::Statement;

namespace {

// The lines start at offsets 0, 12, 22, 32, 39 and 51. Some expectations below spell these out as
// plain numbers, so a change to this text has to be carried over to them.
const QString rScript = QStringLiteral("# Load ----\n"     // 0
                                       "x <- c(1,\n"       // 1
                                       "       2)\n"       // 2
                                       "y <- 3\n"          // 3
                                       "# Plot ----\n"     // 4
                                       "plot(x)\n");       // 5

// Holds two R chunks with a Python one between them, so that a query can be seen to join R code
// across a chunk of another engine. The line numbers at the right start at 0 and are the ones
// startOf() takes.
const QString markdown = QStringLiteral("---\n"            // 0
                                        "title: x\n"       // 1
                                        "---\n"            // 2
                                        "Some text\n"      // 3
                                        "```{r}\n"         // 4
                                        "a <- 1\n"         // 5
                                        "b <- 2\n"         // 6
                                        "```\n"            // 7
                                        "More\n"           // 8
                                        "```{python}\n"    // 9
                                        "print(1)\n"       // 10
                                        "```\n"            // 11
                                        "```{r}\n"         // 12
                                        "c <- 3\n"         // 13
                                        "```\n");          // 14

// A chunk under a list item, as knitr runs it.
const QString listed = QStringLiteral("1. Fit\n"                  // 0
                                      "\n"                        // 1
                                      "    ```{r fit}\n"          // 2
                                      "    fit <- lm(y ~ x,\n"    // 3
                                      "              data = d)\n" // 4
                                      "    summary(fit)\n"        // 5
                                      "    ```\n");               // 6

qint64 startOf(const QString &text, qint64 line)
{
    qint64 offset = 0;
    for (qint64 i = 0; i < line; ++i)
        offset = text.indexOf(QLatin1Char('\n'), offset) + 1;
    return offset;
}

} // namespace

// Puts the caret on one line per case and asks all three queries there. The expected line is that
// of the first code returned, counted from 1, so a caret on line index 2 inside the statement that
// begins on index 1 reports 2.
TEST(CodeEditorController, RunQueriesOnRAndRMarkdown)
{
    // An empty statement still carries a place: the caret's own line and a zero-length range at
    // the caret. The text is held by reference, which works because the scripts above outlive the
    // table.
    struct Case {
        const char *name;
        CodeLanguage language;
        const QString &text;
        qint64 caretLine;
        Statement statement;
        Code section;
        Code upToCursor;
    };
    // Both lines of the first R chunk without the newline before the closing fence, which is how
    // the queries return chunk code.
    const QString chunkCode = QStringLiteral("a <- 1\nb <- 2");
    // In R a section runs from its header to the line before the next header, and the last one
    // keeps its final newline. In R Markdown the section is the chunk around the caret, fences
    // included as places to ask from, and the text up to the cursor joins the R chunks so far.
    // Code under a list item keeps its indentation: the statement there covers 20 + 1 + 23 = 44
    // characters. Plain text has no statements, so the caret's line stands in, and the whole text
    // is the section.
    const Case cases[] = {
        {"R, continued statement", CodeLanguage::r, rScript, 2,
         {QStringLiteral("x <- c(1,\n       2)"), 2, {12, 19}},
         {QStringLiteral("# Load ----\nx <- c(1,\n       2)\ny <- 3"), 1},
         {QStringLiteral("# Load ----\nx <- c(1,\n       2)"), 1}},
        {"R, second section", CodeLanguage::r, rScript, 5, {QStringLiteral("plot(x)"), 6, {51, 7}},
         {QStringLiteral("# Plot ----\nplot(x)\n"), 5}, {rScript.chopped(1), 1}},
        {"R Markdown, prose", CodeLanguage::rMarkdown, markdown, 3, {QString(), 4, {startOf(markdown, 3) + 1, 0}},
         {QString(), 4}, {QString(), 4}},
        {"R Markdown, in a chunk", CodeLanguage::rMarkdown, markdown, 6,
         {QStringLiteral("b <- 2"), 7, {startOf(markdown, 6), 6}}, {chunkCode, 6}, {chunkCode, 6}},
        {"R Markdown, on a chunk header", CodeLanguage::rMarkdown, markdown, 4,
         {QString(), 5, {startOf(markdown, 4) + 1, 0}}, {chunkCode, 6}, {QString(), 5}},
        {"R Markdown, on a closing fence", CodeLanguage::rMarkdown, markdown, 7,
         {QString(), 8, {startOf(markdown, 7) + 1, 0}}, {chunkCode, 6}, {chunkCode, 6}},
        {"R Markdown, another engine", CodeLanguage::rMarkdown, markdown, 10,
         {QString(), 11, {startOf(markdown, 10) + 1, 0}}, {QString(), 11}, {chunkCode, 6}},
        {"R Markdown, a later chunk", CodeLanguage::rMarkdown, markdown, 13,
         {QStringLiteral("c <- 3"), 14, {startOf(markdown, 13), 6}}, {QStringLiteral("c <- 3"), 14},
         {chunkCode + QStringLiteral("\nc <- 3"), 6}},
        {"R Markdown, a chunk under a list item", CodeLanguage::rMarkdown, listed, 4,
         {QStringLiteral("    fit <- lm(y ~ x,\n              data = d)"), 4, {startOf(listed, 3), 44}},
         {QStringLiteral("    fit <- lm(y ~ x,\n              data = d)\n    summary(fit)"), 4},
         {QStringLiteral("    fit <- lm(y ~ x,\n              data = d)"), 4}},
        {"plain text", CodeLanguage::plain, rScript, 2, {QStringLiteral("       2)"), 3, {22, 9}}, {rScript, 1},
         {QStringLiteral("# Load ----\nx <- c(1,\n       2)"), 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorHost host(c.text, c.language);
        // One character past the line start, so a query that wrongly returned the line's start
        // instead of the caret would fail the prose and fence cases.
        host.select({startOf(c.text, c.caretLine) + 1, 0});
        EXPECT_EQ(host.controller.currentStatement(), c.statement);
        EXPECT_EQ(host.controller.currentSection(), c.section);
        EXPECT_EQ(host.controller.textUpToCursor(), c.upToCursor);
    }
}

TEST(CodeEditorController, AnswersNeutrallyWithoutASession)
{
    CodeEditorController controller;
    EXPECT_EQ(controller.currentStatement(), (Statement{QString(), 1, {0, 0}}));
    EXPECT_EQ(controller.currentSection(), (Code{QString(), 1}));
    EXPECT_EQ(controller.textUpToCursor(), (Code{QString(), 1}));
    controller.goTo(3);
    controller.moveCursorToNextStatement();
    controller.reloadText(QStringLiteral("x"));
    EXPECT_EQ(controller.cursorLine(), 1);
    EXPECT_EQ(controller.cursorColumn(), 1);
    EXPECT_EQ(controller.pendingReveal(), std::nullopt);
}

// A controller without a view remembers a single reveal, so the second request replaces the first
// instead of queueing after it.
TEST(CodeEditorController, OfTwoPendingRevealsOnlyTheSecondIsCarriedOut)
{
    CodeEditorController controller;
    controller.reveal({0, 3}, false);
    controller.reveal({7, 5}, true);
    ASSERT_HAS_VALUE(controller.pendingReveal());
    EXPECT_EQ(controller.pendingReveal()->range, (TextRange{7, 5}));

    CodeEditorView view(&controller, test::editorConfiguration());
    view.setText(QStringLiteral("x <- 1\ny <- 22\n"));
    // The request is taken as soon as the view has its text, before the window is shown. The
    // selection may follow later, which is why it is polled for up to three seconds below.
    EXPECT_EQ(controller.pendingReveal(), std::nullopt);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE_WITH_TIMEOUT(view.session()->selection(), (TextRange{7, 5}), 3000);
}

// The three lines start at offsets 0, 6 and 18, and the second ends at 17.
TEST(CodeEditorController, GoToClampsLinesAndColumns)
{
    EditorHost host(QStringLiteral("first\nsecond line\nthird"));
    struct Case {
        qint64 line;
        std::optional<qint64> column;
        TextRange selection;
        int cursorLine;
    };
    const Case cases[] = {
        {0, 1, {0, 0}, 1},        {-4, 3, {2, 0}, 1},         {2, 100, {17, 0}, 2},
        {2, std::nullopt, {6, 11}, 2}, {99, 2, {19, 0}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        host.controller.goTo(c.line, c.column);
        EditorHost::settle();
        EXPECT_EQ(host.session().selection(), c.selection);
        EXPECT_EQ(host.controller.cursorLine(), c.cursorLine);
    }
}

// The caret starts inside a statement of two lines, so the first move has to skip its
// continuation, the blank line and the comment. It lands on the y at 25, after the indentation,
// not at the line start 23.
TEST(CodeEditorController, MovesToTheNextStatement)
{
    EditorHost host(QStringLiteral("x <- c(1,\n  2)\n\n# note\n  y <- 3\nz"));
    host.select({2, 0});
    host.controller.moveCursorToNextStatement();
    EXPECT_EQ(host.session().selection(), (TextRange{25, 0}));
    host.controller.moveCursorToNextStatement();
    EXPECT_EQ(host.session().selection(), (TextRange{32, 0}));
    // The last statement leads to the end of the text.
    host.controller.moveCursorToNextStatement();
    EXPECT_EQ(host.session().selection(), (TextRange{33, 0}));
}

TEST(CodeEditorController, ReportsTheCaretAndReloadsOnlyANewText)
{
    EditorHost host(QStringLiteral("ab\ncdef\n"));
    // Offset 6 lies three characters into the second line, which starts at 3, hence column 4.
    host.select({6, 0});
    EditorHost::settle();
    EXPECT_EQ(host.controller.cursorLine(), 2);
    EXPECT_EQ(host.controller.cursorColumn(), 4);

    host.type(QStringLiteral("x"));
    // Reloading the text the session already holds must keep the undo step and the caret; a reload
    // that replaced it regardless would lose both.
    host.controller.reloadText(host.session().text());
    EXPECT_EQ(host.session().document()->availableUndoSteps(), 1);
    EXPECT_EQ(host.session().selection(), (TextRange{7, 0}));
    // A different text replaces the document and empties the undo history, so undo cannot lead
    // back into the old content.
    host.controller.reloadText(QStringLiteral("new"));
    EXPECT_EQ(host.session().text(), QStringLiteral("new"));
    EXPECT_EQ(host.session().document()->availableUndoSteps(), 0);
}

TEST(CodeEditorController, InsertsChunksAndEditsLines)
{
    EditorHost markdownHost(QStringLiteral("Intro\n"), CodeLanguage::rMarkdown);
    markdownHost.select({6, 0});
    markdownHost.controller.insertChunk();
    EXPECT_TRUE(markdownHost.session().text().contains(QStringLiteral("```{r}\n")));
    EXPECT_EQ(markdownHost.session().undoNames().undoName(), QStringLiteral("Insert Chunk"));

    // In an R script there is no chunk to insert, so the same call must leave the text alone.
    EditorHost rHost(QStringLiteral("x <- 1\ny <- 2\n"));
    const QString before = rHost.session().text();
    rHost.controller.insertChunk();
    EXPECT_EQ(rHost.session().text(), before);
    // The range ends at 9, two characters into the second line that starts at 7. Touching a line
    // is enough for it to be commented whole.
    rHost.select({0, 9});
    rHost.controller.toggleComment();
    EXPECT_EQ(rHost.session().text(), QStringLiteral("# x <- 1\n# y <- 2\n"));
    EXPECT_EQ(rHost.session().undoNames().undoName(), QStringLiteral("Comment"));
    rHost.controller.shiftLines(true);
    EXPECT_EQ(rHost.session().undoNames().undoName(), QStringLiteral("Indent"));
    EXPECT_TRUE(rHost.session().text().startsWith(QStringLiteral("  # x")));
}
