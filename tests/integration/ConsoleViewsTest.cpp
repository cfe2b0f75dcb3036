// The console pane on screen over the real R: typed code and its cell, the
// error card's debug rerun with the debugger bar, R's input requests, a
// flood of output, following the output, and screens of each state.
#include "BuildPaths.h"
#include "App/ConsoleSession.h"
#include "LiveWorkspace.h"

#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Views/Console/ConsoleCellHeader.h"
#include "Views/Console/ConsoleInput.h"
#include "Views/Console/ConsoleItemView.h"
#include "Views/Console/ConsolePane.h"
#include "Views/Console/ConsoleRowView.h"
#include "Views/Console/ConsoleTranscript.h"
#include "Views/Console/DebugBar.h"
#include "Views/Console/ErrorCard.h"
#include "Views/Console/WorkspaceChangeChip.h"
#include "Views/Console/WorkspaceChangeChips.h"
#include "Views/Window/ActivityCapsule.h"
#include "Support/ColorContrast.h"
#include "Views/Controls/ConsoleTextView.h"

#include "../Vesk/Screens.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

using namespace vesk;
using test::LiveWorkspace;
using Item = ConsoleModel::Item;

namespace {

// The folder is made on each call. mkpath also succeeds when the folder exists, so callers need no
// setup, and a screen saved twice under one name overwrites the earlier one.
QString screenPath(const QString &name)
{
    const QString folder = vesk::test::binaryDir() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

// The workspace is declared before the pane because the pane is built from it. Members are
// destroyed in reverse order, so the pane is gone before the workspace it refers to; swapping the
// two lines would break both ends.
struct LiveConsole {
    LiveWorkspace w;
    ConsolePane pane{*w.workspace};

    // The pane gets its size and is shown before R starts, so the layout is in place when R
    // becomes ready. A failed wait is recorded with EXPECT, since googletest's ASSERT macros
    // return from the function and can't be used in a constructor; the test then goes on.
    LiveConsole()
    {
        pane.resize(780, 620);
        pane.show();
        w.workspace->startR(false);
        EXPECT_TRUE(w.idle());
        settle();
    }

    Workspace &workspace() { return *w.workspace; }
    ConsoleTranscript &transcript() { return *pane.transcript(); }
    RSession::Status::Kind status() { return w.workspace->session().status().kind(); }

    // Looked up anew on each call and null while the controller has no session. type() and
    // pressReturn() use the result unchecked, so they need a live session.
    VeskTextView *input()
    {
        EditorSession *session = w.workspace->consoleController().session();
        return session ? session->textView() : nullptr;
    }
    // Sends one key event per character, so the editor's typing behaviour, such as closing a
    // brace, takes part. Use setInput() on the console session where the text has to arrive
    // exactly as given.
    void type(const QString &text)
    {
        VeskTextView *view = input();
        view->setFocus();
        QTest::keyClicks(view, text);
    }
    void pressReturn() { QTest::keyClick(input(), Qt::Key_Return); }
    // Lets pending events run, then brings the transcript up to date. Call it after the model
    // changed and before reading row views or saving a screen, as those show the state of the last
    // refresh.
    void settle()
    {
        test::pumpEvents(60);
        transcript().refreshNow();
    }
    // Waits for R to finish the cell of `code`.
    const ConsoleModel::Cell *finished(const QString &code, int timeoutMs = 60000)
    {
        // Both conditions are needed: the cell must have left Running and the session must be back
        // at Idle. A failed cell counts as finished, but code that stops in the browser or waits
        // for input never gets there and runs into the timeout.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                const ConsoleModel::Cell *cell = w.cellOf(code);
                return cell && cell->state != ConsoleModel::Cell::State::Running && status() == RSession::Status::Kind::Idle;
            },
            timeoutMs))
            << code.toStdString();
        // R can be idle while the console still has a flush scheduled, so the cell's items are
        // complete only after this wait.
        test::waitUntil([&] { return !w.workspace->console().isFlushScheduled(); });
        settle();
        // Looked up again, since events have run since the wait above; after a timeout this can be
        // null, which callers that use the cell check.
        return w.cellOf(code);
    }
    // One cell can span several rows, so rows are matched by the cell's id and come back in
    // transcript order. A row that has no view at the moment is left out, so the list can be
    // shorter than the cell's rows.
    QList<ConsoleRowView *> viewsOf(const ConsoleModel::Cell &cell)
    {
        QList<ConsoleRowView *> views;
        for (const ConsoleRow &row : transcript().rows()) {
            if (row.cell.id == cell.id)
                if (ConsoleRowView *view = transcript().rowView(row.id))
                    views.append(view);
        }
        return views;
    }
    // Rows without an item view add nothing, so positions here need not match those in viewsOf().
    QStringList shownTexts(const ConsoleModel::Cell &cell)
    {
        QStringList texts;
        for (ConsoleRowView *view : viewsOf(cell))
            if (view->itemView())
                texts.append(view->itemView()->shownText());
        return texts;
    }
    ErrorCard *errorCard(const ConsoleModel::Cell &cell)
    {
        for (ConsoleRowView *view : viewsOf(cell))
            if (view->itemView() && view->itemView()->errorCard())
                return view->itemView()->errorCard();
        return nullptr;
    }
    void save(const QString &name) { pane.grab().save(screenPath(name)); }
};

} // namespace

// Follows one command from the key presses to its row views: the input text, the cell in the
// model, then what the rows show. The second command checks that a warning and a message each
// become a text of their own.
TEST(ConsoleViews, TypedCodeShowsItsOutputChipsWarningsAndMessages)
{
    LiveConsole c;
    ASSERT_NE(c.input(), nullptr);
    c.type(QStringLiteral("x <- 1:10; mean(x)"));
    EXPECT_EQ(c.workspace().consoleSession().input(), QStringLiteral("x <- 1:10; mean(x)"));
    c.pressReturn();
    // The input is empty right after the key press, before the test has waited for R to answer.
    EXPECT_EQ(c.workspace().consoleSession().input(), QString());
    const ConsoleModel::Cell *cell = c.finished(QStringLiteral("x <- 1:10; mean(x)"));
    ASSERT_NE(cell, nullptr);
    // The workspace changes can reach the cell after it has finished, so they get a wait of their
    // own. The cell is looked up on each poll instead of trusting the earlier pointer while events
    // run.
    ASSERT_TRUE(test::waitUntil([&] { return !c.w.cellOf(cell->code.value())->changes.isEmpty(); }));
    c.settle();
    // The numbers 1 to 10 sum to 55, so their mean prints as 5.5. contains() compares whole
    // entries, so one row must show exactly this text.
    EXPECT_TRUE(c.shownTexts(*cell).contains(QStringLiteral("[1] 5.5"))) << c.shownTexts(*cell).join('|').toStdString();
    QStringList chips;
    for (ConsoleRowView *view : c.viewsOf(*c.w.cellOf(cell->code.value())))
        if (view->chips())
            for (WorkspaceChangeChip *chip : view->chips()->chips())
                chips.append(chip->change().name);
    // Only the assignment makes a chip: mean(x) changes no variable, so the list holds x once and
    // nothing else.
    EXPECT_EQ(chips, QStringList{QStringLiteral("x")});

    c.type(QStringLiteral("warning(\"w\"); message(\"m\")"));
    c.pressReturn();
    const ConsoleModel::Cell *second = c.finished(QStringLiteral("warning(\"w\"); message(\"m\")"));
    ASSERT_NE(second, nullptr);
    const QStringList texts = c.shownTexts(*second);
    EXPECT_TRUE(texts.contains(QStringLiteral("Warning: w"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("m"))) << texts.join('|').toStdString();
    c.save(QStringLiteral("live-console-output"));
}

// Takes one error through the whole debugging cycle: the failing cell, the rerun with
// debug-on-error set, a command inside the browser, one step, the end of the browser, and the
// return of the old setting.
TEST(ConsoleViews, DebugRerunsTheFailingCodeIntoTheBrowserAndTheBarSteps)
{
    LiveConsole c;
    c.type(QStringLiteral("f <- function() stop(\"e\")"));
    c.pressReturn();
    c.finished(QStringLiteral("f <- function() stop(\"e\")"));
    c.type(QStringLiteral("f()"));
    c.pressReturn();
    const ConsoleModel::Cell *failed = c.finished(QStringLiteral("f()"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->state, ConsoleModel::Cell::State::Failed);
    ErrorCard *card = c.errorCard(*failed);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleText(), QStringLiteral("Error in f()"));
    EXPECT_EQ(card->messageText(), QStringLiteral("e"));
    ASSERT_NE(card->debugButton(), nullptr);
    c.save(QStringLiteral("live-console-error"));
    EXPECT_FALSE(c.pane.debugBar()->isVisible());

    QTest::mouseClick(card->debugButton(), Qt::LeftButton);
    EXPECT_TRUE(c.workspace().debugger().debugOnError());
    // Being at the browser prompt is not enough: the frames must be there too, because last()
    // below needs a list that isn't empty.
    ASSERT_TRUE(test::waitUntil([&] { return c.status() == RSession::Status::Kind::Debugging && c.workspace().debugger().debug() &&
                                             !c.workspace().debugger().debug()->frames.isEmpty(); },
                                60000));
    c.settle();
    EXPECT_TRUE(c.pane.debugBar()->isVisible());
    // The last frame listed is f() itself, not the stop() call inside it.
    EXPECT_EQ(c.workspace().debugger().debug()->frames.last().call, QStringLiteral("f()"));
    EXPECT_TRUE(c.pane.debugBar()->locationText().startsWith(QStringLiteral("Paused in f()")))
        << c.pane.debugBar()->locationText().toStdString();
    EXPECT_EQ(c.pane.input()->shownPrompt().text, QStringLiteral("Browse[1]"));
    // The browser runs in f's frame: its call is the one that failed.
    c.type(QStringLiteral("cat('frame:', identical(environment(), globalenv()), identical(parent.env(environment()), globalenv()), '\\n')"));
    c.pressReturn();
    // Reads the newest cell afresh on each call and joins its output parts, so a text split over
    // several items is still found.
    const auto shown = [&] {
        return ConsoleModel::plainParts(c.w.workspace->console().cells().last().items, false).join(QString());
    };
    // f was defined at top level, so inside it the environment is not the global one (FALSE) but
    // its parent is (TRUE). At the top level prompt the first value would be TRUE.
    ASSERT_TRUE(test::waitUntil(
        [&] { return c.status() == RSession::Status::Kind::Debugging && shown().contains(QStringLiteral("frame: FALSE TRUE")); },
        60000))
        << shown().toStdString();
    EXPECT_TRUE(shown().contains(QStringLiteral("Called from: f()\n"))) << shown().toStdString();
    c.settle();
    c.save(QStringLiteral("live-console-debugging"));

    const QList<QToolButton *> buttons = c.pane.debugBar()->buttons();
    // The test reaches the buttons by position: 0 steps to the next line and 4 ends the browser. A
    // new or moved button means changing these indexes.
    ASSERT_EQ(buttons.size(), 5);
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Run the next line (F10)"));
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    // After a step R may be paused again or back at its prompt, so this waits only until it is no
    // longer busy.
    ASSERT_TRUE(test::waitUntil([&] { return c.status() != RSession::Status::Kind::Busy; }, 60000));
    QTest::mouseClick(buttons[4], Qt::LeftButton);
    ASSERT_TRUE(c.w.idle());
    c.settle();
    EXPECT_FALSE(c.pane.debugBar()->isVisible());
    EXPECT_EQ(c.workspace().debugger().debug(), std::nullopt);
    // The setting from before the rerun is back, in R too.
    ASSERT_TRUE(test::waitUntil([&] { return !c.workspace().debugger().debugOnError(); }, 60000));
    // The same error again: with the setting still on in R, this would stop in the browser and the
    // status would not be Idle.
    c.w.run(QStringLiteral("f()"));
    EXPECT_EQ(c.status(), RSession::Status::Kind::Idle);
    // A click after the browser ended sends nothing.
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    c.settle();
    EXPECT_EQ(c.status(), RSession::Status::Kind::Idle);
}

// Return has two outcomes here: incomplete code gets a new line in the input, complete code is
// sent. The test goes through both with one function, then uses the history to get it back.
TEST(ConsoleViews, IncompleteCodeContinuesOnReturnAndUpRecallsIt)
{
    LiveConsole c;
    // Pasted, as typing the brace would close it at once.
    c.workspace().consoleSession().setInput(QStringLiteral("f <- function(x) {"));
    c.input()->setFocus();
    // setInput() says nothing about the cursor, so Ctrl+End puts it after the brace; Return is
    // meant to act at the end of the code.
    QTest::keyClick(c.input(), Qt::Key_End, Qt::ControlModifier);
    c.pressReturn();
    EXPECT_EQ(c.workspace().consoleSession().input(), QStringLiteral("f <- function(x) {\n  "));
    c.type(QStringLiteral("x + 1"));
    c.pressReturn();
    // Nothing has been sent yet: either there are no cells, or the newest one carries no code.
    EXPECT_TRUE(c.workspace().console().cells().isEmpty() ||
                !c.workspace().console().cells().last().code.has_value());
    // The line above left two spaces of indentation for the next line. Typing the closing brace
    // takes them away, which is why the expected code below has the brace in its first column.
    c.type(QStringLiteral("}"));
    c.pressReturn();
    EXPECT_EQ(c.workspace().consoleSession().input(), QString());
    const QString code = QStringLiteral("f <- function(x) {\n  x + 1\n}");
    ASSERT_NE(c.finished(code), nullptr);

    // Up on the empty input brings the last command back whole.
    c.input()->setFocus();
    QTest::keyClick(c.input(), Qt::Key_Up);
    EXPECT_EQ(c.workspace().consoleSession().input(), code);
    // Down past the newest command returns to the empty input that Up started from.
    QTest::keyClick(c.input(), Qt::Key_Down);
    EXPECT_EQ(c.workspace().consoleSession().input(), QString());
    // The result 2 shows that R received the whole function, body included, and not just its last
    // line.
    EXPECT_EQ(c.w.run(QStringLiteral("f(1)")).output, QStringLiteral("[1] 2\n"));
}

// The console input and the toolbar give one answer to "is R busy?", also
// while R works for the window's own requests (here an inspection of a
// large vector, as an agent asks for), and say so only while it lasts.
TEST(ConsoleViews, TheInputAndTheToolbarAgreeWhetherRIsBusy)
{
    LiveConsole c;
    ActivityCapsule capsule(c.workspace());
    capsule.show();
    RSession &session = c.workspace().session();
    // The early check further down watches for 100 ms, which has to stay below this delay; change
    // the two together.
    session.setBusyNoticeDelay(150);
    // 3e7 doubles of 8 bytes are 240 MB, which gives the inspection enough work to outlast the
    // delay.
    ASSERT_TRUE(c.w.run(QStringLiteral("big <- runif(3e7)")).ok);
    const QString busyText = QStringLiteral("R is busy. Code you enter now will run next.");
    const auto consoleSaysBusy = [&] { return c.pane.input()->editor()->placeholder() == busyText; };
    const auto toolbarSaysBusy = [&] { return capsule.status().indicator == ActivityText::Indicator::spinner; };
    EXPECT_FALSE(consoleSaysBusy());
    EXPECT_FALSE(toolbarSaysBusy());

    bool answered = false;
    session.request(QStringLiteral("inspect"), {RArgument(QStringLiteral("big"))}, {}, nullptr,
                    [&](const Result<JSONValue> &) { answered = true; });
    int disagreements = 0;
    int busySamples = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The wait's condition doubles as a sampler. Each poll adds 1 to disagreements when
            // just one of the two says busy, and 1 to busySamples when both do.
            disagreements += consoleSaysBusy() != toolbarSaysBusy();
            busySamples += consoleSaysBusy() && toolbarSaysBusy();
            return answered;
        },
        60000));
    EXPECT_EQ(disagreements, 0);
    // Without this, an inspection that never showed as busy would pass with zero disagreements and
    // prove nothing.
    EXPECT_GT(busySamples, 0) << "the inspection kept R busy past the delay";
    ASSERT_TRUE(test::waitUntil([&] { return !consoleSaysBusy() && !toolbarSaysBusy(); }));

    // Code behind a request of the window's own shows its queue line only
    // once R shows as busy.
    QLabel *queuedLine = c.pane.input()->queuedLabel();
    answered = false;
    session.request(QStringLiteral("inspect"), {RArgument(QStringLiteral("big"))}, {}, nullptr,
                    [&](const Result<JSONValue> &) { answered = true; });
    c.workspace().run(QStringLiteral("2 + 2"), ExecOrigin::console(), std::nullopt, 1);
    QElapsedTimer early;
    early.start();
    bool shownEarly = false;
    // The loop also ends once the inspection has answered, because from then on the code is no
    // longer behind the window's own request.
    while (early.elapsed() < 100 && !answered) {
        test::pumpEvents(5);
        shownEarly = shownEarly || queuedLine->isVisible();
    }
    EXPECT_FALSE(shownEarly);
    // If the inspection was already answered, the queue line may never appear, so its appearance
    // is only asked for while the request is pending. The wait accepts an answer too, for the same
    // reason.
    if (!answered) {
        EXPECT_TRUE(test::waitUntil([&] { return queuedLine->isVisible() || answered; }));
    }
    c.finished(QStringLiteral("2 + 2"));
    EXPECT_FALSE(queuedLine->isVisible());

    // Code is busy at once, in both, and code behind it shows as queued.
    c.workspace().run(QStringLiteral("Sys.sleep(1)"), ExecOrigin::console(), std::nullopt, 1);
    EXPECT_TRUE(consoleSaysBusy());
    EXPECT_TRUE(toolbarSaysBusy());
    c.workspace().run(QStringLiteral("3 + 3"), ExecOrigin::console(), std::nullopt, 1);
    EXPECT_TRUE(test::waitUntil([&] { return queuedLine->isVisible(); }));
    c.finished(QStringLiteral("Sys.sleep(1)"));
    c.finished(QStringLiteral("3 + 3"));
    EXPECT_FALSE(queuedLine->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return !consoleSaysBusy() && !toolbarSaysBusy(); }));

    // Code the window composed is named in the queue line as its cell is.
    const QString knit = QStringLiteral("cat(\"knitted\\n\")");
    // The title is tied to the code's text and set before the run, so the queue line can use it
    // while the code is still waiting.
    c.workspace().console().titleCode(knit, QStringLiteral("Knit summary.Rmd"));
    // This sleep only keeps R occupied, so that the knit code has to queue long enough for its
    // line to be read.
    c.workspace().run(QStringLiteral("Sys.sleep(0.8)"), ExecOrigin::console(), std::nullopt, 1);
    c.workspace().run(knit, ExecOrigin::editor(QStringLiteral("summary.Rmd")), std::nullopt, 1);
    EXPECT_TRUE(test::waitUntil([&] { return queuedLine->isVisible(); }));
    EXPECT_EQ(queuedLine->text(), QStringLiteral("Queued, runs next: Knit summary.Rmd"));
    c.finished(QStringLiteral("Sys.sleep(0.8)"));
    ASSERT_TRUE(test::waitUntil([&] { return !consoleSaysBusy() && !toolbarSaysBusy(); }));
}

// While R waits for input, Return sends the text as an answer to the running call and not as new
// code. Both requests are answered through the same input and finish the cell that asked.
TEST(ConsoleViews, InputRequestsTakeTheAnswerAsTyped)
{
    LiveConsole c;
    c.type(QStringLiteral("x <- readline(\"Name: \")"));
    c.pressReturn();
    ASSERT_TRUE(test::waitUntil([&] { return c.status() == RSession::Status::Kind::WaitingForInput; }, 60000));
    c.settle();
    EXPECT_EQ(c.pane.input()->shownPrompt().symbol, QStringLiteral("keyboard"));
    EXPECT_EQ(c.pane.input()->editor()->placeholder(), QStringLiteral("R is waiting for your input"));
    c.save(QStringLiteral("live-console-waiting"));
    // The apostrophe would show any quoting or pairing done to the answer: the check below reads
    // the value back from R and needs exactly this text.
    c.type(QStringLiteral("O'Brien"));
    c.pressReturn();
    c.finished(QStringLiteral("x <- readline(\"Name: \")"));
    EXPECT_EQ(c.w.run(QStringLiteral("cat(x, '\\n', sep = '')")).output, QStringLiteral("O'Brien\n"));

    c.type(QStringLiteral("menu(c(\"a\", \"b\"))"));
    c.pressReturn();
    ASSERT_TRUE(test::waitUntil([&] { return c.status() == RSession::Status::Kind::WaitingForInput; }, 60000));
    c.type(QStringLiteral("2"));
    c.pressReturn();
    // menu() returns the number of the choice, so answering 2 prints [1] 2 in the cell of the menu
    // call.
    const ConsoleModel::Cell *menu = c.finished(QStringLiteral("menu(c(\"a\", \"b\"))"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(ConsoleModel::plainParts(menu->items, false).join(QString()).contains(QStringLiteral("[1] 2")))
        << ConsoleModel::plainParts(menu->items, false).join('|').toStdString();
}

// Checks a flood of output first in the model, for what is kept and where the omission is marked,
// and then in the view.
TEST(ConsoleViews, AMillionLinesKeepTheirFirstAndNewestChunks)
{
    LiveConsole c;
    // Each element carries its own newline, hence the empty separator. The whole output is
    // 11,888,896 bytes: 6 per line for the word, space and newline, plus the digits.
    const QString code = QStringLiteral("cat(paste0('line ', seq_len(1e6), '\\n'), sep = '')");
    c.w.workspace->run(code, ExecOrigin::console(), std::nullopt, 1);
    const ConsoleModel::Cell *cell = c.finished(code, 120000);
    ASSERT_NE(cell, nullptr);
    QStringList outputs;
    qint64 bytes = 0;
    qsizetype markers = 0;
    qsizetype markerAt = -1;
    for (const Item &item : cell->items) {
        if (const auto *output = std::get_if<Item::Output>(&item.kind)) {
            outputs.append(output->text);
            bytes += output->text.toUtf8().size();
        } else if (const auto *omitted = std::get_if<Item::Omitted>(&item.kind)) {
            ++markers;
            // The number of output chunks seen before the marker. The value 1 expected below means
            // that the omission comes right after the first chunk, with all other kept chunks
            // behind it.
            markerAt = outputs.size();
            // More than 900,000 of the million lines must be gone, so fewer than 100,000 are kept.
            EXPECT_GT(omitted->lines, 900000);
        }
    }
    // With a single chunk, first() and last() would be the same item and the checks on both ends
    // would not show that the middle was dropped.
    ASSERT_GE(outputs.size(), 2);
    EXPECT_LE(outputs.size(), ConsoleModel::runMaxChunks);
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(markerAt, 1);
    EXPECT_TRUE(outputs.first().startsWith(QStringLiteral("line 1\nline 2\n")));
    EXPECT_TRUE(outputs.last().endsWith(QStringLiteral("line 1000000\n"))) << outputs.last().right(40).toStdString();
    // An upper bound on the kept text: the largest number of chunks times the largest chunk, with
    // 16 bytes of slack for each.
    EXPECT_LE(bytes, ConsoleModel::runMaxChunks * (ConsoleModel::runMaxBytes + 16));
    // The view follows to the newest line.
    EXPECT_TRUE(c.transcript().followsOutput());
    EXPECT_LT(c.transcript().distanceToEnd(), 1);
    const ConsoleRow &last = c.transcript().rows().last();
    ConsoleRowView *view = c.transcript().rowView(last.id);
    ASSERT_NE(view, nullptr);
    // The view shows the text without its final newline, while the chunk in the model above keeps
    // it.
    EXPECT_TRUE(view->itemView()->shownText().endsWith(QStringLiteral("line 1000000")));
}

// Scrolling away from the end switches following off, and output that arrives later must not move
// the view. The next command switches it on again.
TEST(ConsoleViews, TheViewStaysWhereTheUserScrolledAndFollowsAtTheNextCommand)
{
    LiveConsole c;
    // 120 rows make the transcript taller than the pane, so there is something to scroll.
    c.w.run(QStringLiteral("for (i in 1:120) cat('row', i, '\\n')"));
    c.settle();
    // 30 rounds of 0.03 s take at least 0.9 s, which leaves time to scroll while output is still
    // coming.
    const QString code = QStringLiteral("for (i in 1:30) { cat('more', i, '\\n'); Sys.sleep(0.03) }");
    c.w.workspace->run(code, ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(test::waitUntil([&] {
        const ConsoleModel::Cell *cell = c.w.cellOf(code);
        return cell && !cell->items.isEmpty();
    }, 60000));
    c.settle();
    QScrollBar *bar = c.transcript().verticalScrollBar();
    bar->setValue(bar->maximum() / 3);
    const int where = bar->value();
    EXPECT_FALSE(c.transcript().followsOutput());
    const qreal height = c.transcript().contentHeight();
    c.finished(code);
    // The content must have grown meanwhile; otherwise an unchanged scroll position would say
    // nothing.
    EXPECT_GT(c.transcript().contentHeight(), height);
    EXPECT_EQ(bar->value(), where);
    EXPECT_FALSE(c.transcript().followsOutput());

    c.w.run(QStringLiteral("1 + 1"));
    c.settle();
    EXPECT_TRUE(c.transcript().followsOutput());
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(ConsoleViews, RFormatsForTheTranscriptsWidthAndFontSize)
{
    LiveConsole c;
    // Asks R itself for its width, so a comparison with columns() shows whether the value computed
    // in the window has reached R.
    const auto width = [&] {
        return c.w.run(QStringLiteral("cat(getOption('width'), '\\n', sep = '')")).output.trimmed().toLongLong();
    };
    // Sent when R became ready.
    EXPECT_EQ(width(), c.workspace().consoleSession().columns());
    c.pane.resize(500, 620);
    // Taken once before polling. The new width reaches R later than the resize, hence the wait for
    // R to report this value.
    const qint64 narrow = c.workspace().consoleSession().columns();
    ASSERT_TRUE(test::waitUntil([&] { return width() == narrow; }, 30000));
    // A larger font fits fewer characters into the same pane, so the column count must fall
    // without another resize.
    c.w.preferences.set(QStringLiteral("consoleFontSize"), 17.0);
    const qint64 larger = c.workspace().consoleSession().columns();
    EXPECT_LT(larger, narrow);
    ASSERT_TRUE(test::waitUntil([&] { return width() == larger; }, 30000));
}

namespace {

// How far the pixel stands from `ground`: 1 for the ground itself.
qreal inkAt(const QImage &image, int x, int y, const QColor &ground)
{
    return ColorContrast::ratio(image.pixelColor(x, y), ground);
}

// The pixel of `area` that stands furthest from `ground`.
QColor darkestIn(const QImage &image, const QRect &area, const QColor &ground)
{
    // Starting from the ground means that an area without ink returns the ground itself, with a
    // ratio of 1. Since contrast decides, this finds the lightest pixel on dark paper. QRect's
    // bottom and right are inclusive, hence the <= in both loops.
    QColor best = ground;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (inkAt(image, x, y, ground) > ColorContrast::ratio(best, ground))
                best = image.pixelColor(x, y);
        }
    }
    return best;
}

} // namespace

// rlang's backtrace of an error two calls down, as the console draws it in
// both appearances: the block over the tree meets the first branch under
// it with no gap between the rows, and the frame numbers rlang writes in
// grey read lighter than the calls beside them, yet readable.
TEST(ConsoleViews, RlangsBacktraceTreeJoinsAndItsGreyNumbersReadLighter)
{
    LiveConsole c;
    const QString failing = QStringLiteral("f <- function() g(); g <- function() rlang::abort(\"boom\"); f()");
    c.type(failing);
    c.pressReturn();
    ASSERT_NE(c.finished(failing), nullptr);
    const QString trace = QStringLiteral("rlang::last_trace()");
    c.type(trace);
    c.pressReturn();
    ASSERT_NE(c.finished(trace), nullptr);
    // The body runs once per appearance. An ASSERT inside it returns from the lambda only, so a
    // failure in one appearance does not by itself end the test.
    test::inBothAppearances([&](const QString &suffix) {
        c.settle();
        ConsoleTextView *text = nullptr;
        for (ConsoleRowView *view : c.viewsOf(*c.w.cellOf(trace))) {
            if (view->itemView() && view->itemView()->shownText().contains(u'\u2586'))
                text = view->itemView()->textView();
        }
        ASSERT_NE(text, nullptr) << c.shownTexts(*c.w.cellOf(trace)).join(u'|').toStdString();
        c.save(QStringLiteral("live-console-rlang-trace") + suffix);
        const QImage image = text->viewport()->grab().toImage();
        // The top right corner stands for the background, which holds as long as the first line
        // does not reach that far.
        const QColor paper = image.pixelColor(image.width() - 1, 0);
        QTextBlock top = text->document()->begin();
        while (top.isValid() && !top.text().contains(u'\u2586'))
            top = top.next();
        ASSERT_TRUE(top.isValid() && top.next().isValid());
        const QTextBlock branch = top.next();
        const qsizetype column = top.text().indexOf(u'\u2586');
        // The scan below goes straight down one column, so the block and the branch's corner must
        // stand at the same character position.
        ASSERT_EQ(branch.text().indexOf(u'\u2514'), column) << branch.text().toStdString();

        // Down the middle of the branch's column, from inside the block to
        // inside the branch's upright: ink all the way.
        const QTextLine upper = top.layout()->lineAt(0);
        const QTextLine lower = branch.layout()->lineAt(0);
        // The width of one character cell; half of it added to the left edge gives the middle of
        // the column. Text positions serve directly as pixel positions in the image, so this
        // relies on an unscrolled view and a device pixel ratio of 1.
        const qreal advance = upper.cursorToX(int(column) + 1) - upper.cursorToX(int(column));
        const int x = int(upper.cursorToX(int(column)) + advance / 2);
        // Two pixels above the baseline of the upper line, which is inside the block. The scan
        // ends a third of the ascent into the next line, inside the upright, so it crosses the
        // border between the two rows.
        const int from = int(top.layout()->position().y() + upper.y() + upper.ascent() - 2);
        const int to = int(branch.layout()->position().y() + lower.y() + lower.ascent() / 3);
        ASSERT_LT(from, to);
        QList<int> gaps;
        for (int y = from; y <= to; ++y) {
            qreal ink = 1;
            // Takes the strongest of five neighbouring pixels, so a thin upright up to two pixels
            // off the middle still counts as ink.
            for (int dx = -2; dx <= 2; ++dx)
                ink = std::max(ink, inkAt(image, x + dx, y, paper));
            // Plain background gives 1; the margin up to 1.5 keeps a faint trace of smoothing from
            // passing as a joined line.
            if (ink < 1.5)
                gaps.append(y);
        }
        EXPECT_EQ(gaps, QList<int>()) << "rows of background between the block and the branch";

        // The number before the branch is grey; the call after it is text.
        const auto box = [&](const QTextBlock &block, qsizetype start, qsizetype end) {
            const QTextLine line = block.layout()->lineAt(0);
            const qreal top = block.layout()->position().y() + line.y();
            // QRect's second corner belongs to the rectangle, hence the two subtractions: a text
            // from x 20 to 30 gives columns 20 to 29.
            return QRect(QPoint(int(line.cursorToX(int(start))), int(top)),
                         QPoint(int(line.cursorToX(int(end))) - 1, int(top + line.height()) - 1));
        };
        const qsizetype number = branch.text().indexOf(QStringLiteral("1."));
        const qsizetype call = branch.text().indexOf(QStringLiteral("f()"));
        ASSERT_GE(number, 0);
        ASSERT_GT(call, number);
        const QColor grey = darkestIn(image, box(branch, number, number + 2), paper);
        const QColor ink = darkestIn(image, box(branch, call, call + 3), paper);
        // The call needs more than 1.3 times the contrast of the number: with the number at 4, the
        // call must be above 5.2. Lighter therefore means closer to the paper, in the dark
        // appearance too.
        EXPECT_LT(ColorContrast::ratio(grey, paper) * 1.3, ColorContrast::ratio(ink, paper))
            << grey.name().toStdString() << " and " << ink.name().toStdString() << " on " << paper.name().toStdString();
        EXPECT_GE(ColorContrast::ratio(grey, paper), 3) << grey.name().toStdString();
    });
}
