/*
 * Runs a shown transcript over a console model filled by hand and checks which rows get views,
 * where these stand and where the scroll bar ends up. Text goes into the model through begin,
 * append, flush and finish; settle() then lets the transcript catch up, and only after that are
 * its rows, views and heights compared. Views exist just for rows near the visible area, so a
 * lookup that gives null is often the expected result. Most scrolling tests turn on one state,
 * whether the transcript follows its output, which scrolling, new cells and submitted input
 * change.
 */
#include "ConsoleViewsFixture.h"
#include "App/ConsoleSession.h"

#include "Support/SystemFonts.h"
#include "Views/Console/ConsoleItemView.h"
#include "Views/Console/ConsoleRowView.h"
#include "Views/Controls/ConsoleTextView.h"
#include "Views/Console/ConsoleWelcome.h"
#include "Views/Console/ErrorCard.h"
#include "Views/Console/TracebackFrameButton.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTextDocument>

using namespace vesk;
using namespace vesk::test;
using Item = ConsoleModel::Item;

namespace {

QString lines(int count, const QString &prefix = QStringLiteral("line"))
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += prefix + QStringLiteral(" %1\n").arg(i);
    return text;
}

// The transcript refers to the workspace of the base class. Bases are built before members and
// destroyed after them, so the workspace outlives the transcript.
struct Shown : ConsoleFixture {
    ConsoleTranscript transcript{*workspace};
    Shown(QSize size = {600, 400})
    {
        transcript.resize(size);
        transcript.show();
        settle(transcript);
    }
    QScrollBar *bar() { return transcript.verticalScrollBar(); }
    // Each cell makes two rows, one for the code and one for the output, so fill(200) gives 400
    // rows. The transcript settles once, after the last cell.
    void fill(int cells, int outputLines = 3)
    {
        for (int i = 0; i < cells; ++i)
            cell(QStringLiteral("print(%1)").arg(i), lines(outputLines));
        settle(transcript);
    }
    // Finds the view by the id of the item, since rows are counted differently from items: the
    // code of a cell is a row but not an item. The result is null while the row is too far from
    // the visible area. Both indexes must exist.
    ConsoleRowView *viewOfItem(qsizetype cellIndex, qsizetype itemIndex)
    {
        const ConsoleModel::Cell &c = console().cells()[cellIndex];
        return transcript.rowView(ConsoleRow::ID{ConsoleRow::ID::Kind::Item, c.items[itemIndex].id});
    }
};

} // namespace

TEST(ConsoleTranscript, TheWelcomeShowsWhileTheConsoleIsEmpty)
{
    Shown s;
    EXPECT_TRUE(s.transcript.welcome()->isVisible());
    EXPECT_TRUE(s.transcript.rows().isEmpty());
    EXPECT_TRUE(s.transcript.rowViews().isEmpty());

    s.fill(1);
    EXPECT_FALSE(s.transcript.welcome()->isVisible());
    // The row of the code and the row of its output.
    ASSERT_EQ(s.transcript.rows().size(), 2);
    EXPECT_EQ(s.transcript.rows().first().gap, 0);

    s.bar()->setValue(0);
    s.console().clear();
    settle(s.transcript);
    EXPECT_TRUE(s.transcript.welcome()->isVisible());
    EXPECT_TRUE(s.transcript.rowViews().isEmpty());
    // An emptied console follows again, so the next output is shown from its end.
    EXPECT_TRUE(s.transcript.followsOutput());
}

TEST(ConsoleTranscript, OnlyRowsNearTheVisibleAreaHaveViewsAndTheyTile)
{
    Shown s;
    s.fill(200);
    const qsizetype rows = s.transcript.rows().size();
    ASSERT_EQ(rows, 400);
    const QList<ConsoleRowView *> views = s.transcript.rowViews();
    EXPECT_GT(views.size(), 4);
    // The bound is loose on purpose, as the number depends on the font and row heights. It only
    // has to stay far below the 400 rows.
    EXPECT_LT(views.size(), 60);

    // Shown rows follow each other without gaps or overlaps, each as tall
    // as it measures.
    const auto checkTiling = [&] {
        QList<ConsoleRowView *> shown = s.transcript.rowViews();
        // Sorted by position first, because the comparison with the row above needs neighbours
        // next to each other.
        std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->height(), shown[i]->heightForWidth(shown[i]->width()));
            if (i > 0) {
                EXPECT_EQ(shown[i]->y(), shown[i - 1]->y() + shown[i - 1]->height());
            }
        }
    };
    checkTiling();
    // At the bottom: the newest row is shown, the oldest is not made.
    EXPECT_NE(s.transcript.rowView(s.transcript.rows().last().id), nullptr);
    EXPECT_EQ(s.transcript.rowView(s.transcript.rows().first().id), nullptr);

    // No settle() after this: the views have to be in place as soon as the bar has moved.
    s.bar()->setValue(0);
    ConsoleRowView *first = s.transcript.rowView(s.transcript.rows().first().id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->y(), ConsoleTranscript::topPadding);
    EXPECT_EQ(s.transcript.rowView(s.transcript.rows().last().id), nullptr);
    checkTiling();
}

TEST(ConsoleTranscript, StreamingOutputRedrawsOnlyTheGrowingRow)
{
    Shown s;
    s.fill(2);
    s.cell(QStringLiteral("for (i in 1:3) print(i)"), QStringLiteral("[1] 1\n"), ConsoleModel::Cell::State::Running);
    settle(s.transcript);
    ConsoleRowView *earlier = s.viewOfItem(1, 0);
    ConsoleRowView *growing = s.viewOfItem(2, 0);
    ASSERT_NE(earlier, nullptr);
    ASSERT_NE(growing, nullptr);
    // The revision of a text document goes up with every edit, so an unchanged number shows that
    // the text wasn't set again, not even to the same content.
    const int earlierRevision = earlier->itemView()->textView()->document()->revision();
    ConsoleTextView *growingText = growing->itemView()->textView();

    // Joins the output item of the running cell instead of starting a new one, which is why item 0
    // of cell 2 must show all three lines below.
    s.console().append(Item::Output{QStringLiteral("[1] 2\n[1] 3\n")});
    s.console().flush();
    settle(s.transcript);
    EXPECT_EQ(s.viewOfItem(1, 0), earlier);
    EXPECT_EQ(earlier->itemView()->textView()->document()->revision(), earlierRevision);
    EXPECT_EQ(s.viewOfItem(2, 0), growing);
    EXPECT_EQ(growing->itemView()->textView(), growingText);
    EXPECT_EQ(growing->itemView()->shownText(), QStringLiteral("[1] 1\n[1] 2\n[1] 3"));
    EXPECT_EQ(growing->height(), growing->heightForWidth(growing->width()));
}

TEST(ConsoleTranscript, FollowsUntilTheUserScrollsAwayAndAgainAtANewCell)
{
    Shown s;
    s.fill(30);
    EXPECT_TRUE(s.transcript.followsOutput());
    EXPECT_EQ(s.bar()->value(), s.bar()->maximum());

    // Growth while following stays at the end.
    s.cell(QStringLiteral("long()"), lines(5), ConsoleModel::Cell::State::Running);
    settle(s.transcript);
    EXPECT_EQ(s.bar()->value(), s.bar()->maximum());

    // Scrolled away by more than the follow distance: growth leaves it.
    s.bar()->setValue(s.bar()->maximum() - 200);
    EXPECT_FALSE(s.transcript.followsOutput());
    // The position from the top is what must hold. The maximum grows with the 40 lines below, so
    // the distance to the end doesn't stay the same.
    const int where = s.bar()->value();
    s.console().append(Item::Output{lines(40, QStringLiteral("more"))});
    s.console().flush();
    settle(s.transcript);
    EXPECT_EQ(s.bar()->value(), where);
    EXPECT_FALSE(s.transcript.followsOutput());

    // Back within the distance, following resumes at the next change.
    s.bar()->setValue(s.bar()->maximum() - int(ConsoleTranscript::followDistance) + 5);
    // The bar is 5 pixels inside the follow distance. Following is on at once, but the view moves
    // to the end only when more output arrives.
    EXPECT_TRUE(s.transcript.followsOutput());
    s.console().append(Item::Output{lines(10, QStringLiteral("again"))});
    s.console().flush();
    settle(s.transcript);
    EXPECT_EQ(s.bar()->value(), s.bar()->maximum());

    // Away again; a new cell brings the view back to the end.
    s.bar()->setValue(0);
    EXPECT_FALSE(s.transcript.followsOutput());
    // Unlike the appended output above, this begins a cell, and that turns following on from any
    // position.
    s.cell(QStringLiteral("next()"), lines(2));
    settle(s.transcript);
    EXPECT_TRUE(s.transcript.followsOutput());
    EXPECT_EQ(s.bar()->value(), s.bar()->maximum());
}

TEST(ConsoleTranscript, ChangeRowsFollowTheSetting)
{
    Shown s;
    s.cell(QStringLiteral("x <- 1"));
    s.console().attach({WorkspaceChange{WorkspaceChange::Kind::Added, QStringLiteral("x"), QStringLiteral("1"), false}});
    settle(s.transcript);
    // Counts rows of the model side, not views, so the result doesn't depend on what is scrolled
    // into sight.
    const auto changeRows = [&] {
        return std::count_if(s.transcript.rows().begin(), s.transcript.rows().end(), [](const ConsoleRow &row) {
            return std::holds_alternative<ConsoleRow::ChangesPart>(row.part);
        });
    };
    EXPECT_EQ(changeRows(), 1);
    s.preferences.set(QStringLiteral("showWorkspaceChanges"), false);
    settle(s.transcript);
    EXPECT_EQ(changeRows(), 0);
    // The setting only hides the rows. The change stays in the model, so its row returns without a
    // new attach().
    s.preferences.set(QStringLiteral("showWorkspaceChanges"), true);
    settle(s.transcript);
    EXPECT_EQ(changeRows(), 1);
}

// R formats for the columns a row of output draws on one line: a line of
// that many characters stays on one line, one more wraps.
TEST(ConsoleTranscript, ItsWidthAndTheFontSizeSetTheColumnsRFormatsFor)
{
    Shown s;
    // Adds a cell with one unbroken line of zeros and returns how many lines it is drawn on. Every
    // call adds another cell, so the last one is looked up. A missing view gives -1, which fails
    // the expectation instead of crashing.
    const auto drawnLines = [&](qsizetype characters) {
        s.cell(QStringLiteral("cat(strrep('0', %1))").arg(characters), QString(characters, u'0'));
        settle(s.transcript);
        ConsoleRowView *view = s.viewOfItem(s.console().cells().size() - 1, 0);
        if (!view || !view->itemView() || !view->itemView()->textView())
            return -1;
        QTextDocument *document = view->itemView()->textView()->document();
        // Text is laid out on demand; asking for the size forces it, or the line count below could
        // be read before there are lines.
        document->documentLayout()->documentSize();
        return document->firstBlock().layout()->lineCount();
    };
    for (const auto &[width, fontSize] : {std::pair{900, 12.5}, std::pair{517, 12.5}, std::pair{1400, 18.0}}) {
        SCOPED_TRACE(testing::Message() << width << " points at " << fontSize);
        s.preferences.set(QStringLiteral("consoleFontSize"), fontSize);
        s.transcript.resize(width, 400);
        settle(s.transcript);
        // Read after settle(), since the new width and font size must have reached the session
        // first.
        const qint64 columns = s.workspace->consoleSession().columns();
        EXPECT_EQ(drawnLines(columns), 1);
        EXPECT_EQ(drawnLines(columns + 1), 2);
    }
    // The font is still at 18 points from the last round, so far fewer than 30 characters fit in
    // this width and the lower limit has to apply.
    s.transcript.resize(120, 400);
    pumpEvents(10);
    EXPECT_EQ(s.workspace->consoleSession().columns(), 30) << "never fewer than 30";
}

TEST(ConsoleTranscript, AnOpenedTracebackGrowsItsRowToShowEveryCall)
{
    Shown s({600, 500});
    s.fill(2);
    const QString script = QStringLiteral("/p/errors.R");
    const RErrorInfo error{QStringLiteral("boom"), QStringLiteral("g(x)"),
                           {RFrame{QStringLiteral("source(\"errors.R\")"), std::nullopt, std::nullopt},
                            RFrame{QStringLiteral("f(1)"), script, 9}, RFrame{QStringLiteral("g(x)"), script, 5},
                            RFrame{QStringLiteral("stop(\"boom\")"), script, 2}},
                           false};
    s.cell(QStringLiteral("source(\"errors.R\")"), QString(), ConsoleModel::Cell::State::Running);
    s.console().append(Item::Error{error});
    s.console().flush();
    ExecResult result;
    result.error = error;
    // The two cells of fill() took t1 and t2, so cell() named this one t3. Another number of cells
    // above would need another id here and another cell index below.
    s.console().finish(QStringLiteral("t3"), result);
    settle(s.transcript);

    // Looks for the item that has an error card, so the test doesn't rely on its place among the
    // items.
    ConsoleRowView *row = nullptr;
    for (qsizetype i = 0; i < s.console().cells()[2].items.size() && !row; ++i) {
        ConsoleRowView *view = s.viewOfItem(2, i);
        if (view && view->itemView() && view->itemView()->errorCard())
            row = view;
    }
    ASSERT_NE(row, nullptr);
    ErrorCard *card = row->itemView()->errorCard();
    const int folded = row->height();

    QTest::mouseClick(card->traceToggle(), Qt::LeftButton);
    settle(s.transcript);
    EXPECT_GT(row->height(), folded);
    EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
    EXPECT_GE(card->height(), card->heightForWidth(card->width()));
    ASSERT_EQ(card->frameButtons().size(), 4);
    for (TracebackFrameButton *frame : card->frameButtons()) {
        EXPECT_TRUE(frame->isVisible());
        EXPECT_GT(frame->height(), 0);
        // Maps the bottom edge of the button into the card. A button can be visible and have a
        // height and still be cut off by a card that is too short.
        EXPECT_LE(frame->mapTo(card, QPoint(0, frame->height())).y(), card->height());
    }
    ASSERT_NE(card->debugButton(), nullptr);
    EXPECT_GE(card->debugButton()->height(), card->debugButton()->sizeHint().height());
    saveScreen(s.transcript, QStringLiteral("console-traceback-open"));

    // Closing it gives the room back.
    QTest::mouseClick(card->traceToggle(), Qt::LeftButton);
    settle(s.transcript);
    EXPECT_EQ(row->height(), folded);
}

TEST(ConsoleTranscript, ASubmittedLineBringsTheEndBackAlsoAtTheDebuggerPrompt)
{
    Shown s;
    s.fill(30);
    s.cell(QStringLiteral("f(1)"), lines(3), ConsoleModel::Cell::State::Running);
    settle(s.transcript);
    s.workspace->session().setStatus(RSession::Status::debugging(1));
    s.bar()->setValue(0);
    // Asserted because the test would prove nothing if the transcript were still following before
    // the line is submitted.
    ASSERT_FALSE(s.transcript.followsOutput());

    // The answer joins the running cell: no new cell to turn following on.
    s.workspace->consoleSession().setInput(QStringLiteral("x"));
    s.workspace->submitConsole();
    // R isn't started, so its answer is put into the model by hand.
    s.console().append(Item::Output{QStringLiteral("[1] 42\n")});
    s.console().flush();
    settle(s.transcript);
    EXPECT_TRUE(s.transcript.followsOutput());
    EXPECT_EQ(s.bar()->value(), s.bar()->maximum());
}

TEST(ConsoleTranscript, TheScrollBarSpansEveryRowSoADragReachesAny)
{
    // Far more output than the view ever measures: most heights are
    // estimates, which the bar's range must still follow.
    Shown s;
    for (int i = 0; i < 300; ++i)
        s.cell(QStringLiteral("print(%1)").arg(i), lines(150, QStringLiteral("value")));
    settle(s.transcript);
    const QList<ConsoleRow> &rows = s.transcript.rows();
    ASSERT_GT(rows.size(), 500);
    EXPECT_TRUE(s.transcript.followsOutput());
    EXPECT_EQ(s.bar()->value(), s.bar()->maximum());
    // Maximum plus page step is the whole length a scroll bar covers. One pixel is allowed for
    // rounding.
    EXPECT_GE(s.bar()->maximum() + s.bar()->pageStep(), int(s.transcript.contentHeight()) - 1);
    EXPECT_NE(s.transcript.rowView(rows.last().id), nullptr);

    // Dragged to the top: the first row shows at its place.
    s.bar()->setValue(0);
    settle(s.transcript);
    EXPECT_FALSE(s.transcript.followsOutput());
    ConsoleRowView *first = s.transcript.rowView(rows.first().id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->y(), ConsoleTranscript::topPadding);
    EXPECT_TRUE(first->isVisible());

    // Halfway down: a row from the middle of the transcript is on screen.
    s.bar()->setValue(s.bar()->maximum() / 2);
    settle(s.transcript);
    // Start values that no row can have, so if nothing is on screen shownMax stays at -1 and the
    // assertion after the loop stops the test.
    qsizetype shownMin = rows.size(), shownMax = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ConsoleRowView *view = s.transcript.rowView(rows[i].id);
        // Positions are relative to the viewport. A view may also exist just outside it, so only
        // those that overlap it count.
        if (view && view->y() < s.transcript.viewport()->height() && view->y() + view->height() > 0) {
            shownMin = std::min(shownMin, i);
            shownMax = std::max(shownMax, i);
        }
    }
    ASSERT_GE(shownMax, 0);
    // Half the bar's range needn't hit the exact middle row, as heights are partly estimated. With
    // 600 rows, those on screen must lie between 150 and 450.
    EXPECT_GT(shownMin, rows.size() / 4);
    EXPECT_LT(shownMax, rows.size() * 3 / 4);

    // And back to the end by the bar alone.
    s.bar()->setValue(s.bar()->maximum());
    settle(s.transcript);
    EXPECT_TRUE(s.transcript.followsOutput());
    ConsoleRowView *last = s.transcript.rowView(rows.last().id);
    ASSERT_NE(last, nullptr);
    EXPECT_LE(last->y() + last->height(), s.transcript.viewport()->height());
    saveScreen(s.transcript, QStringLiteral("console-long-transcript-end"));
}

TEST(ConsoleTranscript, AMillionStreamedLinesLeaveTheBarAtTheEndAndTheTopReachable)
{
    Shown s;
    s.fill(20);
    s.cell(QStringLiteral("for (i in 1:1e6) cat(i, \"\\n\")"), QString(), ConsoleModel::Cell::State::Running);
    // 100 batches of 10,000 lines make the million. Only every tenth batch is settled, so the
    // transcript also has to cope with several flushes between two refreshes.
    for (int batch = 0; batch < 100; ++batch) {
        s.console().append(Item::Output{lines(10000, QStringLiteral("n"))});
        s.console().flush();
        if (batch % 10 == 0)
            settle(s.transcript);
    }
    settle(s.transcript);
    const QList<ConsoleRow> &rows = s.transcript.rows();
    EXPECT_TRUE(s.transcript.followsOutput());
    EXPECT_EQ(s.bar()->value(), s.bar()->maximum());
    EXPECT_GE(s.bar()->maximum() + s.bar()->pageStep(), int(s.transcript.contentHeight()) - 1);
    ASSERT_NE(s.transcript.rowView(rows.last().id), nullptr);

    s.bar()->setValue(0);
    settle(s.transcript);
    ConsoleRowView *first = s.transcript.rowView(rows.first().id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->y(), ConsoleTranscript::topPadding);
    // The far end must have lost its view again, or views would pile up as the user scrolls.
    EXPECT_EQ(s.transcript.rowView(rows.last().id), nullptr);
}
