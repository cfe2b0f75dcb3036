// The reply, tool-call and attachment views offscreen over a workspace
// whose R never starts, with their screens in both appearances.
#include "Views/Assistant/AgentStatement.h"
#include "Views/Assistant/AttachmentChip.h"
#include "Views/Assistant/CodeBlock.h"
#include "Views/Assistant/MarkdownList.h"
#include "Views/Assistant/MarkdownTable.h"
#include "Views/Assistant/MarkdownView.h"
#include "Views/Assistant/ReplyTextView.h"
#include "Views/Assistant/ToolCallRow.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/PlotStore.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Controls/PlotThumbnail.h"
#include "Views/SymbolView.h"

#include "HandDrawnPlot.h"
#include "WindowTestKit.h"
#include "../../Screens.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vesk;
using test::WindowTestKit;
using test::addPlot;

namespace {

// The character format at `offset` of a text view's document.
QTextCharFormat formatIn(const QTextBrowser *view, int offset)
{
    // QTextCursor::charFormat() reports the character before the cursor, so the cursor goes one
    // past the wanted one: offset 0 sets position 1 and reads the first character. The offset must
    // name a character the document has.
    QTextCursor cursor(view->document());
    cursor.setPosition(offset + 1);
    return cursor.charFormat();
}

bool isMonospaced(const QTextCharFormat &format)
{
    // A code span needs both the fixed-pitch family and a painted background; either alone does
    // not count. Only the family is compared, so the 12 passed here does not tie the check to a
    // size.
    return format.font().family() == SystemFonts::monospaced(12).family() && format.background().style() != Qt::NoBrush;
}

// Has a heading, a paragraph with inline styles, a list that starts at 5, a table with
// right-aligned columns and an R block. Only the screen test at the end uses it, so editing it
// changes a saved picture and no assertion here.
const QString sampleReply = QStringLiteral(
    "## Fuel economy by `cyl`\n"
    "Cars with more cylinders use **more fuel**; the *spread* grows too.\n"
    "See [the data set](https://stat.ethz.ch/R-manual/R-devel/library/datasets/html/mtcars.html).\n"
    "\n"
    "5. Group the cars with `split()`\n"
    "6. Take the mean of each group\n"
    "7. Compare\n"
    "\n"
    "| Cylinders | Cars | Mean mpg | Share |\n"
    "|---|--:|--:|--:|\n"
    "| 4 | 11 | 26.66 | 34% |\n"
    "| 6 | 7 | 19.74 | 22% |\n"
    "| 8 | 14 | 15.10 | 44% |\n"
    "| `all` | 32 | 20.09 | 100% |\n"
    "\n"
    "```r\n"
    "aggregate(mpg ~ cyl, data = mtcars, FUN = mean)\n"
    "boxplot(mpg ~ cyl, data = mtcars)\n"
    "```\n");

} // namespace

TEST(MarkdownView, ListsParagraphsAndCodeSpans)
{
    WindowTestKit kit;
    auto workspace = kit.workspace();
    // The item numbers 5, 9 and 12 skip on purpose, and the single newlines in the paragraph are
    // there to be kept. Heading, paragraph, list and table make the four blocks expected below.
    MarkdownView view(*workspace, QStringLiteral("## Using `lm`\nline one\nline two\nline three\n\n5. `a`\n9. b\n12. c\n\n"
                                                 "| x |\n|--|\n| `y` |"));
    view.resize(500, view.heightForWidth(500));
    view.show();
    // An assertion that ends the test, because the lines below index the list by position.
    ASSERT_EQ(view.blockViews().size(), 4);

    auto *heading = qobject_cast<ReplyTextView *>(view.blockViews()[0]);
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->toPlainText(), QStringLiteral("Using lm"));
    // The backticks are gone from the shown text, so offsets count in "Using lm": 6 is the "l" of
    // the code span and 0 the "U" before it.
    EXPECT_TRUE(isMonospaced(formatIn(heading, 6)));
    EXPECT_FALSE(isMonospaced(formatIn(heading, 0)));

    auto *paragraph = qobject_cast<ReplyTextView *>(view.blockViews()[1]);
    ASSERT_TRUE(paragraph);
    // A single newline inside a top-level paragraph stays a line break here and is not folded into
    // a space. At 500 pixels none of the short lines should wrap, so three source lines give three
    // shown lines.
    EXPECT_EQ(paragraph->toPlainText(), QStringLiteral("line one\nline two\nline three"));
    EXPECT_EQ(paragraph->shownLines(), 3);

    auto *list = qobject_cast<MarkdownList *>(view.blockViews()[2]);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->markers(), (QStringList{"5.", "6.", "7."})) << "counted on from the first item's number";
    EXPECT_TRUE(isMonospaced(formatIn(list->item(0), 0)));

    auto *table = qobject_cast<MarkdownTable *>(view.blockViews()[3]);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->cell(0, 0));
    EXPECT_TRUE(isMonospaced(formatIn(table->cell(0, 0), 0)));
    // Row -1 addresses the header row. Its "x" has no backticks, unlike the body cell under it.
    EXPECT_FALSE(isMonospaced(formatIn(table->cell(-1, 0), 0)));
}

// A loose list as agents write it: blank lines between the items and code
// under one of them. One list, numbered as the reply numbers it, with the
// code in its item's column.
TEST(MarkdownView, ALooseListIsOneListWithTheRepliesNumbers)
{
    // The body runs once per appearance, and the suffix keeps the saved pictures apart. A failing
    // ASSERT inside the lambda returns from the lambda only, not from the test.
    test::inBothAppearances([](const QString &suffix) {
        WindowTestKit kit;
        auto workspace = kit.workspace();
        QWidget reply;
        reply.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&reply);
        column->setContentsMargins(16, 16, 16, 16);
        auto *view = new MarkdownView(*workspace,
                                      QStringLiteral("Steps from the third on:\n\n"
                                                     "3. Read the data\n\n"
                                                     "   ```r\n   cars <- read.csv(\"cars.csv\")\n   ```\n\n"
                                                     "4. Fit the model; it takes\n   a moment.\n\n"
                                                     "   Check the residuals after.\n\n"
                                                     "5. Plot it"),
                                      &reply);
        column->addWidget(view);
        reply.show();
        // The height depends on how the text wraps, so it is asked of the layout for the very
        // width that is set. Without it the picture could cut the reply or leave empty space
        // below.
        reply.resize(480, reply.layout()->totalHeightForWidth(480));
        // The first paragraph took the focus of the window shown: no caret.
        if (QWidget *focused = reply.focusWidget())
            focused->clearFocus();
        test::saveScreen(reply, QStringLiteral("assistant-loose-list") + suffix);

        // The introducing paragraph and one list. Were the blank lines to split the list, there
        // would be more blocks.
        ASSERT_EQ(view->blockViews().size(), 2);
        auto *list = qobject_cast<MarkdownList *>(view->blockViews()[1]);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->markers(), (QStringList{"3.", "4.", "5."}));
        // An item's first paragraph is reached through item(), and what follows it through
        // itemBlocks(). So the first item counts one further block, the code, and the second item
        // one, the paragraph about residuals.
        ASSERT_EQ(list->itemBlocks(0).size(), 1);
        auto *code = qobject_cast<CodeBlock *>(list->itemBlocks(0)[0]);
        ASSERT_TRUE(code);
        // The three spaces that place the fence inside the item are stripped from the code.
        EXPECT_EQ(code->code(), QStringLiteral("cars <- read.csv(\"cars.csv\")"));
        ASSERT_EQ(list->itemBlocks(1).size(), 1);
        // Inside a list item the wrapped source line is joined with a space, unlike the top-level
        // paragraph of the test above, which keeps its line breaks.
        EXPECT_EQ(list->item(1)->toPlainText(), QStringLiteral("Fit the model; it takes a moment."));
        // The code stands in its item's column, above the next item.
        const QRect text = list->item(0)->geometry().translated(list->item(0)->parentWidget()->pos());
        // geometry() is relative to the parent widget. Adding the parent's own position moves each
        // rectangle one level up, so that the text and the code can be compared even if their
        // parents differ.
        const QRect shown = code->geometry().translated(code->parentWidget()->pos());
        EXPECT_EQ(shown.left(), text.left());
        // QRect::bottom() is the last row inside the rectangle, so a block that starts directly
        // below, at bottom + 1, passes and one that overlaps by a row fails.
        EXPECT_GT(shown.top(), text.bottom());
        const QRect next = list->item(1)->geometry().translated(list->item(1)->parentWidget()->pos());
        EXPECT_GT(next.top(), shown.bottom());

        // Code growing in an item, as a reply streams, keeps its view.
        view->setText(QStringLiteral("Steps from the third on:\n\n3. Read the data\n\n   ```r\n   cars <- read.csv("));
        // setText() may leave blocks to later turns of the event loop, so the views are read only
        // once building has ended.
        ASSERT_TRUE(test::waitUntil([&] { return !view->isBuilding(); }));
        view->setText(QStringLiteral("Steps from the third on:\n\n3. Read the data\n\n   ```r\n   cars <- read.csv(\"c"));
        ASSERT_TRUE(test::waitUntil([&] { return !view->isBuilding(); }));
        // Looked up again after the text was replaced: the list went from three items to one, and
        // the earlier pointer need not be the view now shown.
        auto *growing = qobject_cast<MarkdownList *>(view->blockViews()[1]);
        ASSERT_TRUE(growing);
        ASSERT_EQ(growing->itemBlocks(0).size(), 1);
        QWidget *before = growing->itemBlocks(0)[0];
        view->setText(QStringLiteral("Steps from the third on:\n\n3. Read the data\n\n   ```r\n   cars <- read.csv(\"cars"));
        ASSERT_TRUE(test::waitUntil([&] { return !view->isBuilding(); }));
        EXPECT_EQ(growing->itemBlocks(0).value(0), before);
        // The fence is still open in this text, so everything after its first line counts as code,
        // up to the end of what has arrived.
        EXPECT_EQ(qobject_cast<CodeBlock *>(before)->code(), QStringLiteral("cars <- read.csv(\"cars"));
    });
}

TEST(MarkdownView, AGrowingReplyKeepsTheViewsOfItsEarlierBlocks)
{
    WindowTestKit kit;
    auto workspace = kit.workspace();
    MarkdownView view(*workspace);
    view.resize(500, 400);
    view.show();
    // No text gives no blocks, not one empty paragraph.
    EXPECT_TRUE(view.blockViews().isEmpty());

    QString text;
    QList<QWidget *> firstViews;
    // The cuts fall inside a word, a list and a line of code, as a stream may deliver them. The
    // text grows from one block to two, three, four and at last five, when the closing fence and
    // "Done" arrive together.
    const QStringList deltas{"# Res", "ult\n\nThe model", " fits well.\n\n- one", "\n- two\n\n```r\nsumm", "ary(fit)\n```\nDone"};
    for (const QString &delta : deltas) {
        text += delta;
        // A copy of the list from before the change. The loop below leaves out its last entry, the
        // block that may still grow: the first two deltas compare nothing, the third compares
        // block 0, the fourth blocks 0 and 1, the fifth blocks 0 to 2.
        const QList<QWidget *> before = view.blockViews();
        view.setText(text);
        ASSERT_TRUE(test::waitUntil([&] { return !view.isBuilding(); }));
        const QList<QWidget *> after = view.blockViews();
        // Every block but the one that grew keeps its very view.
        for (qsizetype i = 0; i + 1 < before.size() && i < after.size(); ++i)
            EXPECT_EQ(before[i], after[i]) << "block " << i << " after " << delta.toStdString();
    }
    // Heading, paragraph, list, code and the closing paragraph "Done". The indexes below rest on
    // this count.
    ASSERT_EQ(view.blocks().size(), 5);
    EXPECT_EQ(qobject_cast<ReplyTextView *>(view.blockViews()[0])->toPlainText(), QStringLiteral("Result"));
    auto *code = qobject_cast<CodeBlock *>(view.blockViews()[3]);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->code(), QStringLiteral("summary(fit)"));
    EXPECT_TRUE(code->showsRun());

    // A block whose kind changed gets a new view; shrinking drops the rest.
    QWidget *listView = view.blockViews()[2];
    // The heading and the paragraph stay as they were, the third block turns from a list into a
    // paragraph, and the code and "Done" go, which leaves three.
    view.setText(QStringLiteral("# Result\n\nThe model fits well.\n\nnot a list"));
    ASSERT_TRUE(test::waitUntil([&] { return !view.isBuilding(); }));
    ASSERT_EQ(view.blockViews().size(), 3);
    EXPECT_NE(view.blockViews()[2], listView);
    // There is no wait after this call: clearing the text must empty the view before setText()
    // returns.
    view.setText(QString());
    EXPECT_TRUE(view.blockViews().isEmpty());
}

// Text that changes many blocks at once is built over several turns of the
// event loop (here one block a turn), keeping the views already there, and
// ends as a view made with the whole text.
TEST(MarkdownView, ABurstOfTextIsBuiltABlockATurn)
{
    WindowTestKit kit;
    auto workspace = kit.workspace();
    const QString start = QStringLiteral("First words.");
    const QString whole = start
        + QStringLiteral(" More.\n\n| a | n |\n|---|--:|\n| x | 1 |\n\n```r\nfit <- lm(y ~ x)\n```\n\n"
                         "- one\n- two\n\n## Next\n\nThe end.");
    MarkdownView view(*workspace, start);
    // Set after the constructor, which has already built the single starting paragraph. With no
    // time to spend, a pass still builds one block, so the steps below can be counted.
    view.setBuildBudget(0);
    view.resize(500, 400);
    view.show();
    ASSERT_EQ(view.blockViews().size(), 1);
    QWidget *first = view.blockViews().first();

    // The new text begins with the old, so the first block grows in place and keeps its view while
    // the others are added behind it.
    view.setText(whole);
    // Nothing has run the event loop yet, so these checks see what setText() did by itself: the
    // paragraph is up to date and the rest is waiting.
    EXPECT_TRUE(view.isBuilding());
    EXPECT_EQ(view.blockViews().size(), 1) << "only the grown paragraph in the first pass";
    EXPECT_EQ(qobject_cast<ReplyTextView *>(first)->toPlainText(), QStringLiteral("First words. More."));
    // One turn of the event loop adds one block, the table, which makes two.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.blockViews().size(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return !view.isBuilding(); }));

    // Given the whole text at once, the constructor builds every block before it returns, as the
    // next line checks. That makes it the reference for the view built in steps.
    const MarkdownView made(*workspace, whole);
    EXPECT_FALSE(made.isBuilding());
    EXPECT_EQ(view.blocks(), made.blocks());
    ASSERT_EQ(view.blockViews().size(), made.blockViews().size());
    // Paragraph, table, code, list, heading and paragraph.
    EXPECT_EQ(view.blockViews().size(), 6);
    EXPECT_EQ(view.blockViews().first(), first);
    // The two views own different widgets, so their classes are compared by name instead of their
    // addresses.
    for (qsizetype i = 0; i < made.blockViews().size(); ++i)
        EXPECT_STREQ(view.blockViews()[i]->metaObject()->className(), made.blockViews()[i]->metaObject()->className());
}

TEST(MarkdownView, LinksOpenOnlyForTheWebAndMail)
{
    WindowTestKit kit;
    auto workspace = kit.workspace();
    MarkdownView view(*workspace, QStringLiteral("[a](https://r-project.org) [b](file:///etc/passwd) [c](mailto:x@y.org)"));
    view.resize(500, 200);
    view.show();
    auto *text = qobject_cast<ReplyTextView *>(view.blockViews().value(0));
    ASSERT_TRUE(text);
    // The shown text is "a b c", so offset 0 is the web link and offset 2 the file link, which is
    // left as plain text.
    EXPECT_TRUE(formatIn(text, 0).isAnchor());
    EXPECT_FALSE(formatIn(text, 2).isAnchor());
    for (const char *address : {"https://r-project.org", "file:///etc/passwd", "mailto:x@y.org", "x-app://run"})
        emit text->anchorClicked(QUrl(QString::fromLatin1(address)));
    // Emitting the signal by hand skips the formatting that left the file link plain, so this
    // checks the filter in the click handler as well. Four addresses go in; the web and mail ones
    // come out, in order.
    EXPECT_EQ(kit.opened, (QList<QUrl>{QUrl("https://r-project.org"), QUrl("mailto:x@y.org")}));
}

TEST(MarkdownTable, AlignsNumericColumnsStripesAndCutsCells)
{
    ReplyTextView::LinkHandler none;
    const QString longText = QStringLiteral("a long cell text that needs many lines at this width ").repeated(6);
    // No alignment is given, so the table works it out from the cells. Grouping commas, a percent
    // sign, a dollar sign and an empty cell must all still let the second column count as numeric.
    MarkdownTable table({"Name", "Value"}, {{"a", "1,234"}, {"b", "56%"}, {longText, ""}, {"d", "$7.50"}}, none);
    table.resize(600, table.sizeHint().height());
    table.show();
    QCoreApplication::processEvents();
    // The header cell's alignment is read from the view, and the body cells' from the format of
    // their first text block. The mask drops the vertical bits, which would otherwise spoil the
    // comparison.
    EXPECT_EQ(table.cell(-1, 1)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(table.cell(0, 1)->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(table.cell(0, 0)->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // The long cell is cut to two lines on screen only: its height stays below three lines, while
    // its document still holds the full text.
    EXPECT_EQ(table.cell(2, 0)->shownLines(), 2);
    EXPECT_LT(table.cell(2, 0)->height(), 3 * table.cell(2, 0)->fontMetrics().lineSpacing());
    EXPECT_EQ(table.cell(2, 0)->toPlainText(), longText);

    // A table that fits shows no bar.
    EXPECT_FALSE(table.horizontalScrollBar()->isVisible());
    // Without a bar the table is exactly as high as its grid, so no empty strip is left below the
    // last row.
    EXPECT_EQ(table.height(), table.grid()->height());

    // Wider than its place: it scrolls sideways and shows its bar below the
    // grid, whose rows stay whole; widened to fit, the bar goes.
    MarkdownTable wide({"a", "b", "c", "d", "e", "f"}, {{longText, longText, longText, longText, longText, longText}}, none);
    wide.resize(300, wide.sizeHint().height());
    wide.show();
    QCoreApplication::processEvents();
    EXPECT_GT(wide.grid()->width(), wide.viewport()->width()) << wide.grid()->width();
    EXPECT_GT(wide.horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(wide.horizontalScrollBar()->isVisible());
    // The bar's height is added to the table and not taken from the viewport. If it were taken,
    // the viewport would be lower than the grid and the last row would be partly covered.
    EXPECT_EQ(wide.viewport()->height(), wide.grid()->height());
    // Ten pixels more than the grid needs, so it fits. The old height, with room for the bar, is
    // passed on, and the table itself must shrink to the grid's height, as checked below.
    wide.resize(wide.grid()->width() + 10, wide.height());
    QCoreApplication::processEvents();
    EXPECT_FALSE(wide.horizontalScrollBar()->isVisible());
    EXPECT_EQ(wide.height(), wide.grid()->height());
}

TEST(CodeBlock, CopyReadsCopiedForASecondAndAHalfFromTheFirstClick)
{
    WindowTestKit kit;
    auto workspace = kit.workspace();
    const QString code = QStringLiteral("x <- c(1, 2)\nmean(x)");
    // The last argument decides whether the block offers Run and Insert. It is false here, and the
    // next test passes true and finds both.
    CodeBlock block(*workspace, code, false);
    block.resize(400, block.sizeHint().height());
    block.show();
    // isHidden() tells whether the button itself was hidden, whatever the state of its parents, so
    // it does not depend on the window being on screen.
    EXPECT_TRUE(block.runButton()->isHidden());
    EXPECT_TRUE(block.insertButton()->isHidden());
    EXPECT_EQ(block.copyButton()->text(), QStringLiteral("Copy"));

    QElapsedTimer clock;
    // Started before the click, so the time measured covers the whole wait and cannot come out
    // shorter than it.
    clock.start();
    QTest::mouseClick(block.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    EXPECT_EQ(block.copyButton()->text(), QStringLiteral("Copied"));
    // Long enough to tell the two cases apart, yet inside the second and a half: the second click
    // has to land while the button still reads "Copied".
    ASSERT_TRUE(test::waitUntil([&] { return clock.elapsed() >= 1000; }));
    // Read before the second click, so a wait restarted by that click could not end before this
    // time plus the full wait.
    const qint64 second = clock.elapsed();
    QTest::mouseClick(block.copyButton(), Qt::LeftButton);
    EXPECT_EQ(block.copyButton()->text(), QStringLiteral("Copied"));
    ASSERT_TRUE(test::waitUntil([&] { return block.copyButton()->text() == QStringLiteral("Copy"); }, 10000));
    const qint64 back = clock.elapsed();
    EXPECT_GE(back, CodeBlock::copiedMilliseconds);
    // Back before the second click's own wait ends: it did not lengthen the
    // first (unless a stalled machine let the first end before the second).
    if (second < CodeBlock::copiedMilliseconds) {
        // With clicks at 0 and about 1000 ms the label returns at about 1500 ms. Had the second
        // click restarted the wait, it would return at about 2500 ms, the bound used here.
        EXPECT_LT(back, second + CodeBlock::copiedMilliseconds);
    }
    EXPECT_FALSE(block.copied());
}

TEST(CodeBlock, TypingInTheCodeChangesNothing)
{
    WindowTestKit kit;
    auto workspace = kit.workspace();
    CodeBlock block(*workspace, QStringLiteral("plot(1)"), true);
    block.resize(400, 120);
    block.show();
    // The editor may get its session only after the block is shown, and the lines below use it
    // through a pointer, so the test stops here if none comes.
    ASSERT_TRUE(test::waitUntil([&] { return block.editor()->session() != nullptr; }));
    VeskTextView *text = block.editor()->session()->textView();
    text->setFocus();
    // Letters insert text, Return splits a line and Backspace deletes. Each is a different kind of
    // edit, and all of them must leave the code alone.
    QTest::keyClicks(text, QStringLiteral("abc"));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_Backspace);
    // Edits may reach the session late. Flushing them first makes sure the comparison would see a
    // change if the keys had made one.
    block.editor()->session()->flushPendingChanges();
    EXPECT_EQ(block.editor()->session()->text(), QStringLiteral("plot(1)"));
    EXPECT_EQ(block.code(), QStringLiteral("plot(1)"));
    EXPECT_FALSE(block.runButton()->isHidden());
    EXPECT_FALSE(block.insertButton()->isHidden());
}

TEST(ToolCallRow, ShowsStateInputResultAndKeepsItsExpansion)
{
    WindowTestKit kit;
    auto workspace = kit.workspace();
    // The status is left at its default, which the row shows as still running: a spinner and no
    // result.
    AgentToolCall call;
    call.id = QStringLiteral("toolu_7");
    call.name = QStringLiteral("run_r_code");
    call.input = JSONValue::object({{"code", "summary(cars)"}, {"purpose", "Summarise the cars"}});
    ToolCallRow row(*workspace, call);
    row.resize(500, 300);
    row.show();
    // The purpose given in the input becomes the title, ahead of anything made from the tool's
    // name.
    EXPECT_EQ(row.title(), QStringLiteral("Summarise the cars"));
    EXPECT_TRUE(row.showsSpinner());
    EXPECT_TRUE(row.details()->isHidden());
    EXPECT_EQ(row.thumbnail(), nullptr);

    // A click near the right end of the header opens the row, and the one at the end of the test,
    // near the left, closes it. The header as a whole is the switch.
    QTest::mouseClick(row.header(), Qt::LeftButton, {}, QPoint(row.header()->width() - 30, 8));
    EXPECT_TRUE(row.isExpanded());
    // Input with code is shown as a code block without Run, and the JSON view is then not made at
    // all: its getter returns null.
    ASSERT_TRUE(row.inputCode());
    EXPECT_EQ(row.inputCode()->code(), QStringLiteral("summary(cars)"));
    EXPECT_TRUE(row.inputCode()->runButton()->isHidden());
    EXPECT_EQ(row.inputJson(), nullptr);
    EXPECT_TRUE(row.resultBox()->isHidden());

    // The result arrives: still open, now with the result.
    call.status = AgentToolCall::Status::Done;
    // Sixty lines are far more than the box may show, so its height must stop at the maximum while
    // the label inside keeps the whole text.
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    call.result = lines.join(u'\n');
    row.setCall(call);
    EXPECT_TRUE(row.isExpanded());
    EXPECT_FALSE(row.showsSpinner());
    EXPECT_FALSE(row.resultBox()->isHidden());
    EXPECT_EQ(row.resultText()->text(), *call.result);
    EXPECT_EQ(row.resultBox()->height(), ToolCallRow::resultMaximumHeight);
    // Output is shown as it was written. As rich text, anything in it that looks like a tag would
    // be taken as formatting.
    EXPECT_EQ(row.resultText()->textFormat(), Qt::PlainText);

    // Failed: a red symbol; an empty result shows no box.
    call.status = AgentToolCall::Status::Failed;
    // This sets an empty result, which is not the same as having none. Both hide the box.
    call.result = QString();
    row.setCall(call);
    // The expected red is taken from the symbol's own palette, so the check holds in either
    // appearance.
    EXPECT_EQ(row.symbolView()->color(), SystemColors::red(row.symbolView()->palette()));
    EXPECT_TRUE(row.resultBox()->isHidden());

    // Arguments without code show as JSON; an empty object shows nothing.
    call.name = QStringLiteral("read_help");
    // The topic holds markup so that the title and the JSON text can be seen to pass it on
    // unchanged. Without a purpose, the title is made from the tool and its topic.
    call.input = JSONValue::object({{"topic", "<b>lm</b>"}});
    row.setCall(call);
    EXPECT_EQ(row.title(), QStringLiteral("Read help for <b>lm</b>"));
    EXPECT_EQ(row.symbolView()->name(), QStringLiteral("book.closed"));
    // setCall() must also take away what the last call left: the code block goes when the new
    // input has no code.
    EXPECT_EQ(row.inputCode(), nullptr);
    ASSERT_TRUE(row.inputJson());
    EXPECT_EQ(row.inputJson()->text(), QStringLiteral("{\"topic\":\"<b>lm</b>\"}"));
    call.input = JSONValue::object({});
    row.setCall(call);
    EXPECT_EQ(row.inputJson(), nullptr);
    EXPECT_EQ(row.inputCode(), nullptr);

    // The row has stayed open through every setCall() above. Only this click closes it.
    QTest::mouseClick(row.header(), Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_FALSE(row.isExpanded());
    EXPECT_TRUE(row.details()->isHidden());
}

TEST(ToolCallRow, PlotThumbnailFollowsTheRule)
{
    WindowTestKit kit;
    auto workspace = kit.workspace();
    // Both pages must exist in the store before the row is made, because the result names both and
    // the test later switches between them.
    addPlot(*workspace, 12, kit.folder.path());
    addPlot(*workspace, 3, kit.folder.path());
    AgentToolCall call;
    call.id = QStringLiteral("toolu_8");
    call.name = QStringLiteral("run_r_code");
    call.input = JSONValue::object({{"code", "plot(1)"}});
    call.status = AgentToolCall::Status::Done;
    // No page is set on the call, so it is read from this text: 12, named first, and not the 3
    // named after it.
    call.result = QStringLiteral("Drew Plot 12 after plot 3");
    ToolCallRow row(*workspace, call);
    row.resize(500, 300);
    row.show();
    ASSERT_TRUE(row.thumbnail());
    EXPECT_EQ(row.thumbnail()->page(), 12);
    EXPECT_FALSE(row.thumbnail()->isHidden());
    // A page set on the call wins over the text, which still names plot 12 first.
    call.plotPage = 3;
    row.setCall(call);
    ASSERT_TRUE(row.thumbnail());
    EXPECT_EQ(row.thumbnail()->page(), 3);
    // A click opens its page in the inspector's Plots tab.
    workspace->viewState().setShowInspector(false);
    // The inspector is closed and on another tab, so the click has to change both for the checks
    // below to pass.
    workspace->viewState().setInspectorTab(InspectorTab::Help);
    row.thumbnail()->click();
    EXPECT_EQ(workspace->plots().selectedPage(), 3);
    EXPECT_EQ(workspace->viewState().inspectorTab(), InspectorTab::Plots);
    EXPECT_TRUE(workspace->viewState().showInspector());
    // A restored call gets no thumbnail, even though its page is still set and still in the store.
    call.restored = true;
    row.setCall(call);
    EXPECT_EQ(row.thumbnail(), nullptr);
    // Reset first, so that the tool's name alone accounts for the missing thumbnail: the page is
    // still 3, but get_data shows no plot.
    call.restored = false;
    call.name = QStringLiteral("get_data");
    row.setCall(call);
    EXPECT_EQ(row.thumbnail(), nullptr);
}

TEST(AttachmentChip, LabelsSymbolsAndTheRemoveButton)
{
    struct Case {
        const char *name;
        AgentAttachment::Kind kind;
        QString label;
        QString symbol;
    };
    // Live attachments have their label worked out, as in "a\nb", whose one newline gives "2
    // lines". Saved ones bring a finished label and a kind as text, which only picks the symbol; a
    // kind not known, here "file", falls back to the paperclip.
    const QList<Case> cases{
        {"code", AgentAttachment::Code{"a\nb", "analysis.R"}, QStringLiteral("analysis.R · 2 lines"), "text.alignleft"},
        {"object", AgentAttachment::Object{"mtcars"}, "mtcars", "tablecells"},
        {"plot", AgentAttachment::Plot{4}, "Plot 4", "chart.xyaxis.line"},
        {"error", AgentAttachment::Error{RErrorInfo{"boom", std::nullopt, {}, false}, std::nullopt}, "Last error",
         "exclamationmark.triangle"},
        {"saved code", AgentAttachment::Saved{"code", "old.R · 3 lines"}, QStringLiteral("old.R · 3 lines"), "text.alignleft"},
        {"saved object", AgentAttachment::Saved{"object", "iris"}, "iris", "tablecells"},
        {"saved plot", AgentAttachment::Saved{"plot", "Plot 1"}, "Plot 1", "chart.xyaxis.line"},
        {"saved error", AgentAttachment::Saved{"error", "Last error"}, "Last error", "exclamationmark.triangle"},
        {"saved other", AgentAttachment::Saved{"file", "<i>notes</i>"}, "<i>notes</i>", "paperclip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made without a remove handler, and so without a remove button, as checked below.
        AttachmentChip chip(AgentAttachment{QUuid::createUuid(), c.kind});
        EXPECT_EQ(chip.shownLabel(), c.label);
        EXPECT_EQ(chip.shownSymbol(), c.symbol);
        // A name is of use only if the symbol set can draw it, so the table's names are checked
        // against that set too.
        EXPECT_TRUE(Symbols::has(c.symbol));
        EXPECT_EQ(chip.removeButton(), nullptr);
        EXPECT_EQ(chip.findChild<QLabel *>()->textFormat(), Qt::PlainText);
    }
    int removed = 0;
    AttachmentChip chip(AgentAttachment{QUuid::createUuid(), AgentAttachment::Object{"df"}}, [&] { ++removed; });
    chip.show();
    ASSERT_TRUE(chip.removeButton());
    QTest::mouseClick(chip.removeButton(), Qt::LeftButton);
    EXPECT_EQ(removed, 1);
    // The chip only reports the click and stays as it is, so a second click reports again. Taking
    // the chip away is up to whoever passed the handler.
    QTest::mouseClick(chip.removeButton(), Qt::LeftButton);
    EXPECT_EQ(removed, 2);
}

TEST(AgentStatement, StopsAfterFourLines)
{
    // Eight repeats fill well over four lines at 300 pixels, so the limit sets the height and not
    // the text.
    const QString longText = QStringLiteral("The model needs the data refitted with the new weights before we compare it. ")
                                 .repeated(8);
    AgentStatement statement(QStringLiteral("Analyst"), longText);
    statement.resize(300, statement.heightForWidth(300));
    statement.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(statement.heading()->text(), QStringLiteral("Analyst says"));
    const int line = statement.statement()->fontMetrics().lineSpacing();
    // Together with the next line this holds the height to four lines within a pixel, so cutting
    // at three lines would fail as well.
    EXPECT_LE(statement.statement()->height(), 4 * line + 1);
    EXPECT_GE(statement.statement()->height(), 4 * line - 1);
    AgentStatement brief(QStringLiteral("Analyst"), QStringLiteral("Short."));
    brief.resize(300, brief.heightForWidth(300));
    // A short statement takes one line and is not padded to four. The width asked for is a little
    // under 300, to allow for margins around the text.
    EXPECT_LE(brief.statement()->heightForWidth(290), line + 2);
}

TEST(AssistantScreens, ReplyToolRowsAndChips)
{
    test::inBothAppearances([](const QString &suffix) {
        WindowTestKit kit;
        auto workspace = kit.workspace();
        // The first tool row points at page 2, so the plot has to be in the store before the rows
        // are made.
        addPlot(*workspace, 2, kit.folder.path());

        QWidget reply;
        reply.setAutoFillBackground(true);
        auto *replyColumn = new QVBoxLayout(&reply);
        replyColumn->setContentsMargins(16, 16, 16, 16);
        auto *markdown = new MarkdownView(*workspace, sampleReply, &reply);
        replyColumn->addWidget(markdown);
        // A first guess, with 700 in case the widget gives no height for the width yet. Once it is
        // shown, the layout is asked again and the final size set.
        reply.resize(520, reply.heightForWidth(520) > 0 ? reply.heightForWidth(520) : 700);
        reply.show();
        reply.resize(520, reply.layout()->totalHeightForWidth(520));
        test::saveScreen(reply, QStringLiteral("assistant-reply") + suffix);

        QWidget rows;
        rows.setAutoFillBackground(true);
        auto *rowsColumn = new QVBoxLayout(&rows);
        rowsColumn->setContentsMargins(16, 16, 16, 16);
        rowsColumn->setSpacing(10);
        AgentToolCall run;
        run.id = QStringLiteral("a");
        run.name = QStringLiteral("run_r_code");
        run.input = JSONValue::object({{"code", "boxplot(mpg ~ cyl, data = mtcars)"}, {"purpose", "Plot mpg by cylinders"}});
        run.status = AgentToolCall::Status::Done;
        run.result = QStringLiteral("Drew plot 2.");
        run.plotPage = 2;
        AgentToolCall data;
        data.id = QStringLiteral("b");
        data.name = QStringLiteral("get_data");
        data.input = JSONValue::object({{"expression", "mtcars"}, {"limit", 5}});
        data.status = AgentToolCall::Status::Done;
        data.result = QStringLiteral("mpg cyl disp\n21.0 6 160\n22.8 4 108\n21.4 6 258");
        AgentToolCall failed;
        failed.id = QStringLiteral("c");
        failed.name = QStringLiteral("run_r_code");
        failed.input = JSONValue::object({{"code", "lm(y ~ x, data = nothing)"}});
        failed.status = AgentToolCall::Status::Failed;
        failed.result = QStringLiteral("Error: object 'nothing' not found");
        // The status stays at its default, so this row appears with its spinner beside the
        // finished and failed ones.
        AgentToolCall running;
        running.id = QStringLiteral("d");
        running.name = QStringLiteral("read_help");
        running.input = JSONValue::object({{"topic", "aggregate"}});
        AgentToolCall look;
        look.id = QStringLiteral("e");
        look.name = QStringLiteral("view_plot");
        look.input = JSONValue::object({{"page", 2}});
        look.status = AgentToolCall::Status::Done;
        // Listed by address, so the calls are not copied into the list. Their order here is the
        // order of the rows in the picture. The rows are children of the outer widget, which
        // deletes them.
        for (const AgentToolCall *c : {&run, &data, &failed, &running, &look})
            rowsColumn->addWidget(new ToolCallRow(*workspace, *c, &rows));
        // Takes up the spare height, so the closed rows keep their own heights instead of being
        // spread over the 560 pixels.
        rowsColumn->addStretch(1);
        rows.resize(520, 560);
        rows.show();
        test::saveScreen(rows, QStringLiteral("assistant-tool-rows") + suffix);
        const QList<ToolCallRow *> made = rows.findChildren<ToolCallRow *>();
        // Every row but the last is opened, so one picture shows both states. The last call has no
        // result to show.
        for (ToolCallRow *row : made)
            row->setExpanded(row->call().id != QStringLiteral("e"));
        // Open rows need more height than the closed ones, so the window is measured again, with
        // 20 pixels to spare, before the second picture.
        rows.resize(520, rows.layout()->totalHeightForWidth(520) + 20);
        test::saveScreen(rows, QStringLiteral("assistant-tool-rows-expanded") + suffix);

        QWidget chips;
        chips.setAutoFillBackground(true);
        auto *chipsColumn = new QVBoxLayout(&chips);
        chipsColumn->setContentsMargins(16, 16, 16, 16);
        chipsColumn->setSpacing(12);
        auto *chipRow = new QHBoxLayout;
        chipRow->setSpacing(6);
        // An empty handler gives a chip without a remove button, while the do-nothing lambda on
        // the next two gives one. The picture thus shows both forms side by side.
        chipRow->addWidget(new AttachmentChip({QUuid::createUuid(), AgentAttachment::Code{"a\nb\nc", "analysis.R"}}, {}, &chips));
        chipRow->addWidget(new AttachmentChip({QUuid::createUuid(), AgentAttachment::Object{"mtcars"}}, [] {}, &chips));
        chipRow->addWidget(new AttachmentChip({QUuid::createUuid(), AgentAttachment::Plot{2}}, [] {}, &chips));
        chipRow->addWidget(new AttachmentChip(
            {QUuid::createUuid(), AgentAttachment::Error{RErrorInfo{"boom", std::nullopt, {}, false}, std::nullopt}}, {}, &chips));
        chipRow->addWidget(new AttachmentChip({QUuid::createUuid(), AgentAttachment::Saved{"file", "notes.txt"}}, {}, &chips));
        chipRow->addStretch(1);
        chipsColumn->addLayout(chipRow);
        chipsColumn->addWidget(new AgentStatement(
            QStringLiteral("Analyst"),
            QStringLiteral("I want to refit the model without the two outliers in row 17 and 31, compare the "
                           "coefficients with the first fit, and plot the residuals of both side by side so you can "
                           "see whether the pattern goes away. This needs the data loaded in the session and takes a "
                           "few seconds. Nothing is written to disk and the original fit stays as it is."),
            &chips));
        // The symbols the rows and chips name, large enough to judge.
        auto *symbols = new QHBoxLayout;
        for (const char *name : {"play.circle", "eye", "doc.on.doc", "pencil.line", "terminal", "wrench", "paperclip",
                                 "bolt.fill", "bolt.slash", "person.2", "square.and.pencil", "info.circle",
                                 "arrow.up.and.down", "arrow.up", "chart.bar.xaxis", "checklist", "graduationcap",
                                 "paintbrush.pointed"})
            symbols->addWidget(new SymbolView(QString::fromLatin1(name), 24, &SystemColors::label, &chips));
        symbols->addStretch(1);
        chipsColumn->addLayout(symbols);
        chipsColumn->addStretch(1);
        chips.resize(560, 240);
        chips.show();
        test::saveScreen(chips, QStringLiteral("assistant-chips") + suffix);
    });
}
