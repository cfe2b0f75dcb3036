// The pieces of the console's rows, the debugger bar and the input, drawn
// without R: what each shows and what its actions do.
#include "ConsoleViewsFixture.h"
#include "App/ConsoleSession.h"
#include "../../Screens.h"

#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Support/ColorContrast.h"
#include "Support/SystemColors.h"
#include "Views/Controls/BusySpinner.h"
#include "Views/Console/ConsoleCellHeader.h"
#include "Views/Console/ConsoleInput.h"
#include "Views/Console/ConsoleItemView.h"
#include "Views/Console/ConsoleRowView.h"
#include "Views/Controls/ConsoleTextView.h"
#include "Views/Console/DebugBar.h"
#include "Views/Console/ErrorCard.h"
#include "Views/Console/TracebackFrameButton.h"
#include "Views/Console/WorkspaceChangeChip.h"
#include "Views/Console/WorkspaceChangeChips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

using namespace vesk;
using namespace vesk::test;
using Item = ConsoleModel::Item;

namespace {

// Wraps a kind in an Item with a fresh id, so two calls never give the same item. A test that
// needs one item to change over time must keep the returned Item and replace its `kind`.
Item item(Item::Kind kind)
{
    return Item{QUuid::createUuid(), std::move(kind)};
}

// Reads the first fragment of the first block only; a colour change further on goes unseen. The
// view must hold text, since an empty block has no fragment to read.
QColor firstColor(ConsoleTextView &view)
{
    return view.document()->begin().begin().fragment().charFormat().foreground().color();
}

// Gives `count` added variables without detail, named from v0 up: changes(10) holds v0 to v9. A
// count of 0 gives an empty list.
QList<WorkspaceChange> changes(int count)
{
    QList<WorkspaceChange> list;
    for (int i = 0; i < count; ++i)
        list.append(WorkspaceChange{WorkspaceChange::Kind::Added, QStringLiteral("v%1").arg(i), std::nullopt, false});
    return list;
}

} // namespace

// One view takes the kinds in turn, so each setItem must also clear away what the kind before it
// left behind.
TEST(ConsoleItemView, EachKindShowsItsTextInItsColour)
{
    ConsoleFixture f;
    ConsoleItemView view(*f.workspace);
    // Expected colours come from the view's own palette, so the test holds in a light and in a
    // dark appearance alike.
    const QPalette &pal = view.palette();

    view.setItem(item(Item::Output{QStringLiteral("[1] 5.5\n")}), std::nullopt, 12.5);
    ASSERT_NE(view.textView(), nullptr);
    // The newline that ends the output is not shown; it would add an empty line under the text.
    EXPECT_EQ(view.textView()->plainText(), QStringLiteral("[1] 5.5"));
    EXPECT_EQ(firstColor(*view.textView()), SystemColors::label(pal));
    EXPECT_TRUE(view.textView()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // The escape sequences must vanish from the plain text. "oops" stands before the first of
    // them, so the first fragment still has the colour of stderr and not the green.
    view.setItem(item(Item::Stderr{QStringLiteral("oops\x1b[32m green\x1b[0m")}), std::nullopt, 12.5);
    QColor red = SystemColors::red(pal);
    // Stderr is drawn at 85% of the system red's opacity: an alpha of 1.0 becomes 0.85. QColor
    // compares stored components exactly, so the expected colour is built with the same
    // arithmetic.
    red.setAlphaF(red.alphaF() * 0.85f);
    EXPECT_EQ(firstColor(*view.textView()), red);
    EXPECT_EQ(view.textView()->plainText(), QStringLiteral("oops green"));

    // Here newlines go from both ends, the one before "m" as well as the two after it.
    view.setItem(item(Item::Message{QStringLiteral("\nm\n\n")}), std::nullopt, 12.5);
    EXPECT_EQ(view.textView()->plainText(), QStringLiteral("m"));
    EXPECT_EQ(firstColor(*view.textView()), SystemColors::secondaryLabel(pal));

    view.setItem(item(Item::Warning{QStringLiteral("careful"), QStringLiteral("f()")}), std::nullopt, 12.5);
    EXPECT_EQ(view.textView()->plainText(), QStringLiteral("Warning in f(): careful"));

    // A note is a plain label, so the text view that the warning used must be gone. Finding
    // exactly one label also rules out any left over from the earlier kinds.
    view.setItem(item(Item::Note{QStringLiteral("R is ready.")}), std::nullopt, 12.5);
    EXPECT_EQ(view.textView(), nullptr);
    const QList<QLabel *> labels = view.findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), QStringLiteral("R is ready."));
    EXPECT_EQ(labels.first()->textInteractionFlags() & Qt::TextSelectableByMouse, 0);

    view.setItem(item(Item::Omitted{1204, false}), std::nullopt, 12.5);
    // The wording is taken from the model, so this checks that the view passes the count on, not
    // how the sentence is phrased.
    EXPECT_EQ(view.shownText(), ConsoleModel::omittedText(1204));
    // Asked twice at one width, the view must answer the same: measuring may not disturb what the
    // next measurement sees.
    EXPECT_EQ(view.heightForWidth(400), view.heightForWidth(400));
    EXPECT_GT(view.heightForWidth(400), 0);
}

TEST(ConsoleItemView, AGrowingOutputKeepsItsTextViewAndANewSizeRedraws)
{
    ConsoleFixture f;
    ConsoleItemView view(*f.workspace);
    // The item stays in a variable so that its id is the same in all three setItem calls; only the
    // text and then the size change.
    Item output = item(Item::Output{QStringLiteral("a\n")});
    view.setItem(output, std::nullopt, 12.5);
    ConsoleTextView *text = view.textView();
    const int small = view.heightForWidth(300);
    output.kind = Item::Output{QStringLiteral("a\nb\nc\n")};
    view.setItem(output, std::nullopt, 12.5);
    // The pointer is compared, not the text: growing output must go into the existing view, where
    // a new one would lose the reader's selection.
    EXPECT_EQ(view.textView(), text);
    EXPECT_GT(view.heightForWidth(300), small);
    const int before = view.heightForWidth(300);
    // Item and text are the same as in the call before, so only the step from 12.5 to 20 can make
    // the row taller. A shortcut for unchanged items must therefore look at the size too.
    view.setItem(output, std::nullopt, 20);
    EXPECT_GT(view.heightForWidth(300), before);
}

TEST(ErrorCard, TitleTracebackAndDebugFollowTheError)
{
    ConsoleFixture f;
    // The last field marks a parse error. It alone decides the title, and such a card has no Debug
    // button although code is passed to it; with no frames there is no traceback toggle either.
    const RErrorInfo parse{QStringLiteral("unexpected symbol"), QStringLiteral("parse(x)"), {}, true};
    ErrorCard syntax(*f.workspace, parse, QStringLiteral("x y"), 12.5);
    EXPECT_EQ(syntax.titleText(), QStringLiteral("Syntax error"));
    EXPECT_EQ(syntax.debugButton(), nullptr);
    EXPECT_EQ(syntax.traceToggle(), nullptr);

    // The two frames differ in what they know: the first has a file and a line, the second
    // neither. That difference decides below which row can be pressed.
    const RErrorInfo error{QStringLiteral("boom"), QStringLiteral("f(x)"),
                           {RFrame{QStringLiteral("f(x)"), QStringLiteral("/x/y/analysis.R"), 12},
                            RFrame{QStringLiteral("stop(\"boom\")"), std::nullopt, std::nullopt}},
                           false};
    // Without the code that failed there is nothing to run again under the debugger, so the button
    // is absent even for an ordinary error.
    ErrorCard noCode(*f.workspace, error, std::nullopt, 12.5);
    EXPECT_EQ(noCode.debugButton(), nullptr);

    ErrorCard card(*f.workspace, error, QStringLiteral("f(1)"), 12.5);
    card.resize(700, card.heightForWidth(700));
    // A child of a hidden window is never visible, so without this the check that the rows start
    // folded would pass whatever the card did.
    card.show();
    ASSERT_NE(card.debugButton(), nullptr);
    EXPECT_EQ(card.messageText(), QStringLiteral("boom"));
    ASSERT_NE(card.traceToggle(), nullptr);
    EXPECT_EQ(card.traceToggle()->text(), QStringLiteral("Traceback \u00B7 2 calls"));
    // The rows already exist while folded, only hidden; this height is the baseline that opening
    // the trace must exceed.
    const int folded = card.heightForWidth(700);
    EXPECT_FALSE(card.frameButtons().first()->isVisible());
    QTest::mouseClick(card.traceToggle(), Qt::LeftButton);
    EXPECT_TRUE(card.showsTrace());
    EXPECT_GT(card.heightForWidth(700), folded);
    ASSERT_EQ(card.frameButtons().size(), 2);
    EXPECT_TRUE(card.frameButtons()[0]->isEnabled());
    // A frame without a file has nowhere to lead, so its row is disabled.
    EXPECT_FALSE(card.frameButtons()[1]->isEnabled());
    // However wide the console, the message has the card's width less its
    // side margins: the width R wrapped it at.
    card.resize(1400, card.heightForWidth(1400));
    EXPECT_EQ(card.messageView()->width(), 1400 - 2 * ErrorCard::sideMargin);
}

TEST(ErrorCard, ATracebackRowOpensItsScriptAtTheLine)
{
    ConsoleFixture f;
    const QString path = f.folder.filePath(QStringLiteral("analysis.R"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The function stands on the third line, the line that the frame below names.
    file.write("a <- 1\nb <- 2\nf <- function(x) stop('boom')\n");
    // Closing writes out what QFile still buffers; the click further down opens the script from
    // disk and needs the whole text there.
    file.close();
    const RErrorInfo error{QStringLiteral("boom"), QStringLiteral("f(x)"), {RFrame{QStringLiteral("f(x)"), path, 3}}, false};
    ErrorCard card(*f.workspace, error, QStringLiteral("f(1)"), 12.5);
    // The traceback starts folded, so it is opened first to give the row a place on the card for
    // the click.
    card.setShowTrace(true);
    card.show();
    QTest::mouseClick(card.frameButtons().first(), Qt::LeftButton);
    const std::optional<OpenItem> selected = f.workspace->documents().selected();
    // An assertion and not an expectation, because the next line dereferences the script.
    ASSERT_TRUE(selected && selected->isScript());
    EXPECT_EQ(selected->script()->url(), QUrl::fromLocalFile(path));
}

// Every text of a traceback row reads at 4.5 : 1 in both appearances, in
// a row that can be pressed and in one that cannot (it is disabled).
TEST(ErrorCard, TracebackRowsMeetOrdinaryContrast)
{
    ConsoleFixture f;
    // One frame has no file and the other has one, which gives a disabled and an enabled row in a
    // single card.
    const RErrorInfo error{QStringLiteral("boom"),
                           QStringLiteral("f(x)"),
                           {RFrame{QStringLiteral("g()"), std::nullopt, std::nullopt},
                            RFrame{QStringLiteral("f(x)"), f.folder.filePath(QStringLiteral("analysis.R")), 3}},
                           false};
    test::inBothAppearances([&](const QString &suffix) {
        // The card is built anew inside the callback, so its colours come from the appearance
        // being tested and not from the one before.
        ErrorCard card(*f.workspace, error, QStringLiteral("f(1)"), 12.5);
        card.setShowTrace(true);
        card.resize(520, card.heightForWidth(520));
        card.show();
        ASSERT_EQ(card.frameButtons().size(), 2);
        for (QWidget *row : card.frameButtons()) {
            SCOPED_TRACE(row->accessibleName().toStdString());
            // The inks are worked out from the row's own palette, so a disabled row is measured
            // with the colours it is drawn in.
            const TracebackFrameButton::Inks ink = TracebackFrameButton::inks(row->palette());
            for (const QColor &text : {ink.number, ink.call, ink.location})
                EXPECT_GE(ColorContrast::ratio(text, ink.background), 4.5) << text.name().toStdString();
        }
        // Guards the loop above: if the row without a file were enabled, no disabled row would
        // have been measured.
        EXPECT_FALSE(card.frameButtons().first()->isEnabled());
        test::saveScreen(card, "error-card-traceback" + suffix);
    });
}

// The third argument caps the chips and the rest are counted in a label: 10 changes with a cap of
// 8 give 8 chips and "+2 more". Exactly 8 need no label, and an empty list gives no chips.
TEST(WorkspaceChangeChips, ShowUpToTheLimitAndOpenOnlyWhatStillExists)
{
    ConsoleFixture f;
    WorkspaceChangeChips ten(*f.workspace, changes(10), 8);
    EXPECT_EQ(ten.chips().size(), 8);
    ASSERT_NE(ten.more(), nullptr);
    EXPECT_EQ(ten.more()->text(), QStringLiteral("+2 more"));
    WorkspaceChangeChips eight(*f.workspace, changes(8), 8);
    EXPECT_EQ(eight.chips().size(), 8);
    EXPECT_EQ(eight.more(), nullptr);
    WorkspaceChangeChips none(*f.workspace, {}, 8);
    EXPECT_TRUE(none.chips().isEmpty());

    QList<WorkspaceChange> mixed{
        WorkspaceChange{WorkspaceChange::Kind::Changed, QStringLiteral("df"), QStringLiteral("+2 cols"), true},
        WorkspaceChange{WorkspaceChange::Kind::Removed, QStringLiteral("gone"), std::nullopt, false},
        WorkspaceChange{WorkspaceChange::Kind::Added, QStringLiteral("f"), std::nullopt, false}};
    // The clicks below go 1, 2, 0 for a reason. The removed object comes first, while nothing is
    // focused, so a wrong focus would show. The data chip comes last, when "f" is focused, so that
    // it can be seen to leave that focus alone.
    WorkspaceChangeChips row(*f.workspace, mixed, 8);
    row.resize(500, row.heightForWidth(500));
    row.show();
    QTest::mouseClick(row.chips()[1], Qt::LeftButton);
    EXPECT_EQ(f.workspace->viewState().focusedObject(), std::nullopt);
    QTest::mouseClick(row.chips()[2], Qt::LeftButton);
    EXPECT_EQ(f.workspace->viewState().focusedObject(), QStringLiteral("f"));
    // A data chip opens its data tab and leaves the focused object alone.
    QTest::mouseClick(row.chips()[0], Qt::LeftButton);
    EXPECT_EQ(f.workspace->viewState().focusedObject(), QStringLiteral("f"));
    const std::optional<OpenItem> tab = f.workspace->documents().selected();
    // The tab must be a data tab before its expression is read; a script tab would have no data to
    // dereference.
    ASSERT_TRUE(tab && tab->data());
    EXPECT_EQ(tab->data()->expr(), QStringLiteral("df"));
    // A chip without detail is narrower than the same chip with one.
    EXPECT_LT(row.chips()[2]->sizeHint().width(),
              WorkspaceChangeChip(WorkspaceChange{WorkspaceChange::Kind::Added, QStringLiteral("f"), QStringLiteral("function"), false})
                  .sizeHint()
                  .width());
    // Narrow, the chips wrap onto more lines.
    EXPECT_GT(ten.heightForWidth(120), ten.heightForWidth(2000));
}

// A single header is handed one cell after another, so each state must also hide the parts that
// belonged to the state before.
TEST(ConsoleCellHeader, StateShowsAsSpinnerInterruptionOrDurationOnHover)
{
    ConsoleFixture f;
    f.cell(QStringLiteral("Sys.sleep(1)"), QString(), ConsoleModel::Cell::State::Running);
    ConsoleCellHeader header(*f.workspace);
    header.setCell(f.console().cells().last(), 12.5);
    header.show();
    EXPECT_TRUE(header.spinner()->isVisible());
    EXPECT_FALSE(header.duration()->isVisible());

    // The id must be the one the running cell began with. The header is then given the cell again,
    // since setCell takes the state as it is at the call.
    f.console().finish(QStringLiteral("t1"), ExecResult{});
    header.setCell(f.console().cells().last(), 12.5);
    EXPECT_FALSE(header.spinner()->isVisible());
    EXPECT_TRUE(header.duration()->isVisible());
    // Visible and shown are different things here: the duration's widget is in place as soon as
    // the cell ends, but its text stays fully transparent until the pointer is over the header.
    // Hovering thus changes an alpha value and moves nothing.
    EXPECT_FALSE(header.showsDuration());
    // The enter and leave events are sent straight to the header, so the result does not hang on
    // where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), header.mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(&header, &enter);
    EXPECT_TRUE(header.showsDuration());
    EXPECT_EQ(header.duration()->palette().color(QPalette::Text).alpha(),
              SystemColors::tertiaryLabel(header.palette()).alpha());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&header, &leave);
    EXPECT_FALSE(header.showsDuration());
    EXPECT_EQ(header.duration()->palette().color(QPalette::Text).alpha(), 0);

    f.workspace->console().begin(QStringLiteral("t9"), QStringLiteral("loop()"), ExecOrigin::editor(QStringLiteral("analysis.R")));
    ExecResult interrupted;
    interrupted.interrupted = true;
    f.workspace->console().finish(QStringLiteral("t9"), interrupted);
    header.setCell(f.console().cells().last(), 12.5);
    EXPECT_TRUE(header.ending()->isVisible());
    EXPECT_EQ(header.ending()->text(), QStringLiteral("Interrupted"));
    EXPECT_FALSE(header.duration()->isVisible());
    EXPECT_TRUE(header.origin()->isVisible());
    EXPECT_EQ(header.origin()->text(), QStringLiteral("analysis.R"));

    // R's own end is said as such, never as an interruption.
    const struct {
        ExecResult::REnd end;
        const char *text;
        const char *screen;
    } ends[] = {{ExecResult::REnd::Terminated, "R was terminated", "cell-header-r-terminated"},
                {ExecResult::REnd::Crashed, "R crashed", "cell-header-r-crashed"}};
    int id = 10;
    for (const auto &end : ends) {
        SCOPED_TRACE(end.text);
        // The counter is raised before use, so the ids are t11 and t12, apart from t1 and t9 used
        // above.
        const QString exec = QStringLiteral("t%1").arg(++id);
        f.workspace->console().begin(exec, QStringLiteral("tools::pskill(Sys.getpid())"), ExecOrigin::console());
        ExecResult ended;
        // A terminated R also counts as interrupted. Both fields are set in that case to prove
        // that the way R ended wins over the plain "Interrupted" label.
        ended.interrupted = end.end == ExecResult::REnd::Terminated;
        ended.rEnded = end.end;
        f.workspace->console().finish(exec, ended);
        header.setCell(f.console().cells().last(), 12.5);
        EXPECT_EQ(header.ending()->text(), QString::fromUtf8(end.text));
        EXPECT_TRUE(header.ending()->isVisible());
        EXPECT_FALSE(header.duration()->isVisible());
        EXPECT_EQ(header.ending()->palette().color(QPalette::WindowText), SystemColors::red(header.palette()));
        test::saveScreen(header, QString::fromUtf8(end.screen));
    }
}

TEST(ConsoleRowView, EveryRowOfACellOffersTheCellsMenu)
{
    ConsoleFixture f;
    f.cell(QStringLiteral("print(1)"), QStringLiteral("[1] 1\n"));
    f.console().note(QStringLiteral("a note"));
    // The cell yields two rows, one for its code and one for its output, and the note adds the
    // third.
    const QList<ConsoleRow> rows = ConsoleRow::rows(f.console().cells(), true, true);
    ASSERT_EQ(rows.size(), 3);
    // Makes a row's view and menu afresh and returns the action titles in order. The menu gets no
    // parent, so the unique_ptr owns it; declared after the view, it is destroyed first.
    const auto titles = [&](const ConsoleRow &row) {
        ConsoleRowView view(*f.workspace, row, 12.5);
        std::unique_ptr<QMenu> menu(view.makeMenu(nullptr));
        QStringList out;
        for (QAction *action : menu->actions())
            out.append(action->text());
        return out;
    };
    const QStringList full{QStringLiteral("Run Again"), QStringLiteral("Copy Code"), QStringLiteral("Insert into Script"),
                           QStringLiteral("Copy Output")};
    EXPECT_EQ(titles(rows[0]), full);
    EXPECT_EQ(titles(rows[1]), full);
    // A note has no code behind it, so the three actions that work on code are missing.
    EXPECT_EQ(titles(rows[2]), QStringList{QStringLiteral("Copy Output")});

    ConsoleRowView output(*f.workspace, rows[1], 12.5);
    std::unique_ptr<QMenu> menu(output.makeMenu(nullptr));
    // Actions are picked by their place in `full`: 1 is Copy Code, 3 is Copy Output. The menu
    // belongs to the output row, yet it copies the code of the whole cell.
    menu->actions()[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("print(1)"));
    menu->actions()[3]->trigger();
    // The copy keeps the final newline that the view leaves out when it draws the output.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[1] 1\n"));

    // Rows that differ only in what the row does not draw compare alike.
    ConsoleRow later = rows[0];
    // rows[0] draws the code, not the output, so one more item must not count as a difference and
    // cause a needless redraw. The state is drawn in that row, so changing it must count.
    later.cell.items.append(item(Item::Output{QStringLiteral("more")}));
    EXPECT_TRUE(ConsoleRowView::drawsAlike(rows[0], later));
    later.cell.state = ConsoleModel::Cell::State::Failed;
    EXPECT_FALSE(ConsoleRowView::drawsAlike(rows[0], later));
}

TEST(ConsoleRowView, InsertIntoScriptReplacesTheSelectionOrMakesAScript)
{
    ConsoleFixture f;
    DocumentStore &store = f.workspace->documents();
    // With no script open, the insertion makes one, and the text gets a newline so that it forms a
    // whole line.
    f.workspace->insertIntoScript(QStringLiteral("x <- 1"));
    ASSERT_EQ(store.scripts().size(), 1);
    EXPECT_EQ(store.scripts().first()->text(), QStringLiteral("x <- 1\n"));

    std::shared_ptr<EditorDocument> script = store.scripts().first();
    script->setText(QStringLiteral("a <- 1\nOLD\nb <- 2\n"));
    // The view is built on the script's own controller; through it the workspace's insertion
    // reaches this view's session and selection.
    CodeEditorView view(&script->controller(), EditorConfiguration(13, 2, true, true, true, true));
    // Passes edits in the view on to the document. With the script as context object, Qt drops the
    // connection when the script is destroyed.
    QObject::connect(&view, &CodeEditorView::textEdited, script.get(),
                     [&] { script->editorTextChanged(); });
    view.setText(script->text());
    view.resize(500, 300);
    view.show();
    EditorSession &session = *view.session();
    // "a <- 1" and its newline take 7 characters, so a range of 4 from position 7 covers "OLD"
    // together with its newline.
    session.setSelection(TextRange{7, 4});
    f.workspace->insertIntoScript(QStringLiteral("y <- 2"));
    // Pending edits are flushed before the text is read, here and after the undo, so that the
    // comparison sees the finished change.
    session.flushPendingChanges();
    EXPECT_EQ(session.text(), QStringLiteral("a <- 1\ny <- 2\nb <- 2\n"));
    // The inserted line is 7 characters long with its newline: 7 + 7 puts the caret at 14, at the
    // start of "b <- 2", with nothing selected.
    EXPECT_EQ(session.selection(), (TextRange{14, 0}));
    EXPECT_EQ(session.undoNames().undoName(), QStringLiteral("Insert"));
    // A single undo brings back "OLD" and takes out the new line, so removal and insertion must
    // form one step.
    session.textView()->undo();
    session.flushPendingChanges();
    EXPECT_EQ(session.text(), QStringLiteral("a <- 1\nOLD\nb <- 2\n"));
}

TEST(DebugBar, ButtonsNameTheMenusKeysAndSendOnlyWhileDebugging)
{
    ConsoleFixture f;
    DebugBar bar(*f.workspace);
    const QStringList tips{QStringLiteral("Run the next line (F10)"), QStringLiteral("Step into the function call (F11)"),
                           QStringLiteral("Finish the current function (Shift+F11)"),
                           QStringLiteral("Continue until the next breakpoint (Shift+F5)"),
                           QStringLiteral("Stop debugging (Ctrl+Shift+F5)")};
    // Stops the test on a wrong count, since the loop indexes buttons and commands up to 4.
    ASSERT_EQ(bar.buttons().size(), 5);
    QStringList letters;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bar.buttons()[i]->toolTip(), tips[i]);
        // Buttons and commands share one order, so position i must mean the same action in both
        // lists. Changing one order alone would make a button send another button's command.
        letters.append(DebugBar::commands()[i].letter);
    }
    // These are the commands R's browser reads at its prompt; case matters, as quitting is a
    // capital Q.
    EXPECT_EQ(letters, (QStringList{"n", "s", "f", "c", "Q"}));
    // With no location known yet, the bar falls back to a bare word.
    EXPECT_EQ(bar.locationText(), QStringLiteral("Paused"));
}

TEST(ConsoleInput, PromptPlaceholderAndModeFollowTheWorkspace)
{
    ConsoleFixture f;
    ConsoleInput input(*f.workspace, 12.5);
    input.resize(600, 60);
    input.show();
    EXPECT_EQ(input.shownPrompt().text, QStringLiteral("\u203A"));
    EXPECT_EQ(input.editor()->placeholder(), QStringLiteral("Run R code"));
    EXPECT_EQ(input.editor()->configuration(), EditorConfiguration(12.5, 2, false, false, false, true));

    f.workspace->session().setStatus(RSession::Status::debugging(2));
    // The level given to the status appears in the prompt just as R writes it: 2 gives
    // "Browse[2]".
    EXPECT_EQ(input.shownPrompt().text, QStringLiteral("Browse[2]"));
    EXPECT_TRUE(input.shownPrompt().orange);
    // R busy for a moment says nothing; busy past the notice, it says so.
    f.workspace->session().setBusyNoticeDelay(50);
    f.workspace->session().setStatus(RSession::Status::busy());
    // Read straight after the status change, before the event loop has run, so the 50 ms delay
    // cannot have passed. The wait that follows runs the loop and lets the notice appear.
    EXPECT_EQ(input.editor()->placeholder(), QStringLiteral("Run R code"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return input.editor()->placeholder() == QStringLiteral("R is busy. Code you enter now will run next."); }));

    QTest::mouseClick(input.askButton(), Qt::LeftButton);
    EXPECT_TRUE(f.workspace->consoleSession().askMode());
    EXPECT_EQ(input.editor()->language(), CodeLanguage::plain);
    EXPECT_EQ(input.shownPrompt().symbol, QStringLiteral("bubble.left"));
    // Ask mode was entered by the button and is left through the session, so the buttons must
    // follow a change they did not cause.
    f.workspace->consoleSession().setAskMode(false);
    EXPECT_TRUE(input.rButton()->isChecked());
    EXPECT_EQ(input.editor()->language(), CodeLanguage::r);

    // The text is the workspace's both ways.
    f.workspace->consoleSession().setInput(QStringLiteral("1 + 1"));
    EXPECT_EQ(input.editor()->text(), QStringLiteral("1 + 1"));
    EditorSession *session = input.editor()->session();
    ASSERT_NE(session, nullptr);
    // The caret is first moved to the end, so that the typed " + 2" is appended wherever setting
    // the text left it.
    QTest::keyClick(session->textView(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(session->textView(), QStringLiteral(" + 2"));
    EXPECT_EQ(f.workspace->consoleSession().input(), QStringLiteral("1 + 1 + 2"));

    // Blank input with R idle stays on Return; Up with no history leaves it.
    f.workspace->session().setStatus(RSession::Status::idle());
    f.workspace->consoleSession().setInput(QStringLiteral("   "));
    QTest::keyClick(session->textView(), Qt::Key_End, Qt::ControlModifier);
    // Spaces alone are nothing to run: Return neither submits nor clears them, and Up finds no
    // older entry to put in their place.
    QTest::keyClick(session->textView(), Qt::Key_Return);
    EXPECT_EQ(f.workspace->consoleSession().input(), QStringLiteral("   "));
    QTest::keyClick(session->textView(), Qt::Key_Up);
    EXPECT_EQ(f.workspace->consoleSession().input(), QStringLiteral("   "));

    // Hints only for R code; Return answers R at once only while it waits.
    const EditorHooks &hooks = input.editor()->hooks();
    EXPECT_TRUE(hooks.completionProvider && hooks.signatureProvider);
    // This hook is a function asked at the time of the key press, so its answer follows R's
    // status: no while idle, yes while R waits for a line.
    EXPECT_FALSE(hooks.returnSubmitsAtOnce());
    f.workspace->session().setStatus(RSession::Status::waitingForInput());
    EXPECT_TRUE(input.editor()->hooks().returnSubmitsAtOnce());
    f.workspace->consoleSession().setAskMode(true);
    // Joined with "or", so the check fails if even one of the two providers is left in ask mode.
    EXPECT_FALSE(input.editor()->hooks().completionProvider || input.editor()->hooks().signatureProvider);
    f.workspace->consoleSession().setAskMode(false);
    f.workspace->session().setStatus(RSession::Status::idle());

    f.preferences.set(QStringLiteral("consoleFontSize"), 15.0);
    input.setFontSize(15);
    EXPECT_EQ(input.editor()->configuration().fontSize, 15);
}

TEST(Workspace, FocusConsoleFocusesTheInputOnlyOnScreen)
{
    ConsoleFixture f;
    // No pane exists yet, so there is no field to focus; the call must simply return.
    f.workspace->consoleSession().focus();
    ConsolePane pane(*f.workspace);
    pane.resize(600, 400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // A widget has keyboard focus only in the active window, so the pane is exposed and activated
    // before the second call.
    pane.activateWindow();
    f.workspace->consoleSession().focus();
    EXPECT_TRUE(f.workspace->consoleController().session()->textView()->hasFocus());
}

namespace {

// The mean lightness of the drawn pixels of a button's icon.
int inkLightness(QToolButton *button)
{
    // The loops below run over the image's own size, which can exceed 13 by 13 on a screen with a
    // higher pixel ratio.
    const QImage image = button->icon().pixmap(QSize(13, 13)).toImage();
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Leaves out the transparent ground and the faint edge pixels, which would blur the
            // mean.
            if (pixel.alpha() > 128) {
                sum += pixel.lightness();
                ++count;
            }
        }
    // Lightness runs from 0 to 255, so -1 can only mean that no pixel was counted; it also avoids
    // dividing by zero.
    return count ? int(sum / count) : -1;
}

} // namespace

TEST(DebugBar, ItsSymbolsFollowALiveAppearanceChange)
{
    ConsoleFixture f;
    AppAppearances::apply(AppAppearance::Light);
    // The same bar lives through the change to dark, so its icons must be redrawn in place. The
    // limits of 110 and 150 leave a gap, so an icon of middling grey fails in both appearances.
    DebugBar bar(*f.workspace);
    bar.show();
    QCoreApplication::processEvents();
    for (QToolButton *button : bar.buttons())
        EXPECT_LT(inkLightness(button), 110) << button->accessibleName().toStdString();
    AppAppearances::apply(AppAppearance::Dark);
    // Lets the change of appearance reach the buttons before their icons are read.
    QCoreApplication::processEvents();
    for (QToolButton *button : bar.buttons())
        EXPECT_GT(inkLightness(button), 150) << button->accessibleName().toStdString();
    // The appearance belongs to the whole application, so it is set back to light for the tests
    // that run after this one.
    AppAppearances::apply(AppAppearance::Light);
}

TEST(ConsoleCellHeader, FileLabelsShareOneRightEdgeInEveryState)
{
    ConsoleFixture f;
    const ExecOrigin origin = ExecOrigin::editor(QStringLiteral("analysis.R"));
    QList<int> edges;
    f.console().begin(QStringLiteral("r"), QStringLiteral("Sys.sleep(9)"), origin);
    // The passes build on each other: 0 shows the running cell, 1 finishes that same cell, and 2
    // adds a second one that was interrupted. Their order cannot be changed.
    for (int state = 0; state < 3; ++state) {
        ConsoleCellHeader header(*f.workspace);
        if (state == 1) {
            f.console().finish(QStringLiteral("r"), ExecResult{});
        } else if (state == 2) {
            f.console().begin(QStringLiteral("i"), QStringLiteral("loop()"), origin);
            ExecResult interrupted;
            interrupted.interrupted = true;
            f.console().finish(QStringLiteral("i"), interrupted);
        }
        header.setCell(f.console().cells().last(), 12.5);
        // All three headers get the same width, without which their right edges could not be
        // compared.
        header.resize(500, header.sizeHint().height());
        header.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(header.origin()->isVisible());
        // The label's right edge in the header's coordinates: x = width in the label itself,
        // mapped up to the header.
        edges.append(header.origin()->mapTo(&header, QPoint(header.origin()->width(), 0)).x());
    }
    EXPECT_EQ(edges[1], edges[0]);
    EXPECT_EQ(edges[2], edges[0]);
}

TEST(ConsoleInput, TheEmptyFocusedFieldPaintsThePlaceholderOfTheStatusNow)
{
    ConsoleFixture f;
    // Stops the caret from blinking; otherwise two grabs of the same state could differ by the
    // caret alone.
    QApplication::setCursorFlashTime(0);
    ConsoleInput input(*f.workspace, 12.5);
    input.resize(600, 60);
    input.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&input));
    input.activateWindow();
    EditorSession *session = input.editor()->session();
    ASSERT_NE(session, nullptr);
    // Focus is set before the first grab, so the caret is in all the pictures and only the
    // placeholder can change.
    session->textView()->setFocus();
    // What the window shows: the backing store, not a fresh rendering.
    const auto onScreen = [&] {
        // Gives a pending repaint time to reach the window before it is grabbed.
        test::pumpEvents(20);
        return input.screen()->grabWindow(input.winId()).toImage();
    };
    const QImage idle = onScreen();
    f.workspace->session().setBusyNoticeDelay(0);
    f.workspace->session().setStatus(RSession::Status::busy());
    const QImage busy = onScreen();
    EXPECT_EQ(session->textView()->placeholderText(), QStringLiteral("R is busy. Code you enter now will run next."));
    // Shows that the grabs do react to the placeholder. Were they blank or stale, the later match
    // with `idle` would prove nothing.
    EXPECT_NE(busy, idle);
    f.workspace->session().setStatus(RSession::Status::idle());
    EXPECT_EQ(session->textView()->placeholderText(), QStringLiteral("Run R code"));
    // Compared pixel by pixel with the first picture, so any trace of the longer busy text left in
    // the field fails the test.
    EXPECT_EQ(onScreen(), idle);
    test::saveScreen(input, QStringLiteral("console-input-after-run"));
}
