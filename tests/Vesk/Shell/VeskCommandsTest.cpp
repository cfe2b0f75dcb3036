/*
 * Checks which menu items are enabled, how they are titled and what they do. The first test asks
 * MenuState directly, using states made by hand; later ones trigger actions or send keys in a
 * MenuFixture window and look at the workspace, the editors, the clipboard, the counters or the
 * run log. Tests that send keys or set the focus activate the window first, since shortcuts and
 * focus depend on it. R's status is set straight on the session, so a test can put the menus in a
 * given state without waiting for R.
 */
#include "Shell/MenuState.h"
#include "App/ConsoleSession.h"
#include "App/RecentProjects.h"
#include "Shell/VeskCommands.h"
#include "Documents/DocumentTemplates.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorFindTarget.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/EditorDocument.h"
#include "Panes/RecentFiles.h"
#include "Views/Console/ConsoleInput.h"
#include "Views/FindBar/FindBar.h"

#include "MenuTestTarget.h"
#include "../Data/FakeDataSource.h"
#include "Data/DataGridContainerView.h"
#include "Data/DataGridController.h"
#include "Data/DataGridModel.h"
#include "Data/DataTableView.h"
#include "../Screens.h"
#include "App/ProposalReview.h"
#include "ValueAssertions.h"

#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;
using Kind = RSession::Status::Kind;

namespace {

EditorConfiguration configuration()
{
    return EditorConfiguration(13, 2, true, true, true, true);
}

// Separators become "-", so a whole menu can be compared as one list, order included. Hidden
// actions are listed as well, because visibility is not asked for.
QStringList menuLayout(const QMenu *menu)
{
    QStringList layout;
    for (const QAction *action : menu->actions())
        layout << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return layout;
}

// Null passes through, and an action without a submenu gives null too, so callers can check the
// result once.
QMenu *menuOf(const QAction *action)
{
    return action ? action->menu() : nullptr;
}

} // namespace

TEST(MenuState, EnabledStatesAndTitlesFollowTheTable)
{
    // Only the ids in this list are checked. An id that a case names but this list lacks is
    // dropped from the expected items below, so a new item has to be added here as well as to its
    // group.
    const QStringList items = {"save",        "saveAs",         "revert",       "saveAll",
                               "toggleComment", "insertChunk",  "goToLine",     "runLineOrSelection",
                               "sourceOrKnit", "interruptR",    "restartR",     "clearConsole",
                               "setWorkingDirectory", "clearWorkspace", "debuggerMenu", "debugNext",
                               "explainLastError"};
    const auto state = [](Kind status, MenuState::Tab tab = MenuState::Tab::script, bool file = true,
                          CodeLanguage language = CodeLanguage::r) {
        MenuState s;
        s.status = status;
        s.tab = tab;
        // A file counts only on a script tab, so the data and no-tab states have none, although
        // the argument defaults to true.
        s.scriptHasFile = file && tab == MenuState::Tab::script;
        s.language = language;
        return s;
    };
    // The groups build on one another: always needs neither a script nor R, editing adds what
    // needs a script, and running adds what needs a script and R. The group noScript holds what R
    // allows without a script.
    const QStringList always = {"saveAll", "restartR", "clearConsole"};
    const QStringList editing = always + QStringList{"save", "saveAs", "revert", "toggleComment", "goToLine"};
    const QStringList running = editing + QStringList{"runLineOrSelection", "sourceOrKnit", "setWorkingDirectory",
                                                      "clearWorkspace"};
    const QStringList noScript = always + QStringList{"setWorkingDirectory", "clearWorkspace"};
    // The list is taken by value, so the shared groups stay whole for the other cases.
    const auto without = [](QStringList list, const QString &item) {
        list.removeAll(item);
        return list;
    };

    // Busy alone does not mean that code is executing. The two busy cases differ only in this
    // flag, and it alone brings in interruptR.
    MenuState executing = state(Kind::Busy);
    executing.isExecuting = true;
    MenuState failed = state(Kind::Idle);
    failed.hasLastError = true;
    MenuState untitled = state(Kind::Idle, MenuState::Tab::script, false);

    struct Case {
        const char *name;
        MenuState state;
        QStringList enabled;
        QString closeTitle;
        QString sourceTitle;
    };
    // Title and enabled state come from different fields: "R Markdown without R" still reads Knit,
    // from the language, while sourceOrKnit itself is left out because R is stopped. Likewise the
    // title Close goes with having no tab, whatever R's status.
    const Case cases[] = {
        {"R not started", state(Kind::NotStarted), editing, "Close Tab", "Source"},
        {"R starting", state(Kind::Starting), editing, "Close Tab", "Source"},
        {"R stopped", state(Kind::Stopped), editing, "Close Tab", "Source"},
        {"R idle", state(Kind::Idle), running, "Close Tab", "Source"},
        {"R busy between executions", state(Kind::Busy), running, "Close Tab", "Source"},
        {"R executing", executing, running + QStringList{"interruptR"}, "Close Tab", "Source"},
        {"R waiting for input", state(Kind::WaitingForInput), running + QStringList{"interruptR"}, "Close Tab",
         "Source"},
        {"R in its debugger", state(Kind::Debugging), running + QStringList{"debuggerMenu", "debugNext"},
         "Close Tab", "Source"},
        {"a last error", failed, running + QStringList{"explainLastError"}, "Close Tab", "Source"},
        {"an untitled script", untitled, without(running, "revert"), "Close Tab", "Source"},
        {"R Markdown", state(Kind::Idle, MenuState::Tab::script, true, CodeLanguage::rMarkdown),
         running + QStringList{"insertChunk"}, "Close Tab", "Knit"},
        {"R Markdown without R", state(Kind::Stopped, MenuState::Tab::script, true, CodeLanguage::rMarkdown),
         editing + QStringList{"insertChunk"}, "Close Tab", "Knit"},
        {"a data tab", state(Kind::Idle, MenuState::Tab::data), noScript, "Close Tab", "Source"},
        {"no tab", state(Kind::Idle, MenuState::Tab::none), noScript, "Close", "Source"},
        {"no tab, R stopped", state(Kind::Stopped, MenuState::Tab::none), always, "Close", "Source"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList enabled;
        for (const QString &item : items) {
            if (c.state.isEnabled(item))
                enabled << item;
        }
        // The expected ids are gathered in the order of items, so a case may list its own in any
        // order.
        QStringList expected;
        for (const QString &item : items) {
            if (c.enabled.contains(item))
                expected << item;
        }
        EXPECT_EQ(enabled, expected);
        EXPECT_EQ(c.state.title("closeTab"), c.closeTitle);
        EXPECT_EQ(c.state.title("sourceOrKnit"), c.sourceTitle);
        // An item whose title does not depend on the state answers nullopt instead of an empty
        // string.
        EXPECT_EQ(c.state.title("save"), std::nullopt);
    }
}

// No menu is opened here, and the test does not run the event loop between a change and its check,
// so the actions must already be up to date when the changing call returns.
TEST(VeskCommands, FollowTheWorkspaceWithoutAMenuOpening)
{
    MenuFixture f;
    RSession &session = f.workspace().session();
    DocumentStore &documents = f.workspace().documents();
    EXPECT_EQ(f.action("closeTab")->text(), QStringLiteral("Close"));
    EXPECT_FALSE(f.action("save")->isEnabled());
    EXPECT_FALSE(f.action("toggleComment")->isEnabled());
    EXPECT_TRUE(f.action("saveAll")->isEnabled());

    f.action("newScript")->trigger();
    ASSERT_TRUE(f.commands.script());
    EXPECT_EQ(f.action("closeTab")->text(), QStringLiteral("Close Tab"));
    EXPECT_TRUE(f.action("save")->isEnabled());
    EXPECT_FALSE(f.action("revert")->isEnabled()) << "untitled";
    EXPECT_TRUE(f.action("toggleComment")->isEnabled());
    EXPECT_FALSE(f.action("insertChunk")->isEnabled());

    // The templates, with their names, bytes and language.
    f.action("newRMarkdown")->trigger();
    std::shared_ptr<EditorDocument> rmd = f.commands.script();
    ASSERT_TRUE(rmd);
    EXPECT_EQ(rmd->title(), QStringLiteral("report.Rmd"));
    EXPECT_EQ(rmd->text(), DocumentTemplates::rMarkdown());
    // The comparison above would follow an edit of the template, while the byte count would not: a
    // changed template needs a new number here.
    EXPECT_EQ(rmd->text().toUtf8().size(), 193);
    EXPECT_FALSE(rmd->text().endsWith(u'\n'));
    EXPECT_TRUE(f.action("insertChunk")->isEnabled());
    f.action("newQuarto")->trigger();
    std::shared_ptr<EditorDocument> qmd = f.commands.script();
    ASSERT_TRUE(qmd);
    EXPECT_EQ(qmd->title(), QStringLiteral("report.qmd"));
    EXPECT_EQ(qmd->text().toUtf8().size(), 77);
    EXPECT_FALSE(qmd->text().endsWith(u'\n'));
    EXPECT_TRUE(f.action("insertChunk")->isEnabled());

    // A script that gets a file name follows it.
    f.action("newRScript")->trigger();
    std::shared_ptr<EditorDocument> script = f.commands.script();
    EXPECT_FALSE(f.action("insertChunk")->isEnabled());
    // Only the document's address changes, not its text or tab. The Rmd ending makes it R
    // Markdown, which enables insertChunk, and having a file enables revert.
    script->setUrl(QUrl::fromLocalFile(f.documents.path("notes.Rmd")));
    EXPECT_TRUE(f.action("insertChunk")->isEnabled());
    EXPECT_TRUE(f.action("revert")->isEnabled());

    // The session's status.
    const struct {
        // The two columns are never both true: waiting for input can be interrupted, whereas the
        // debugger brings its own items and leaves interruptR disabled. Both debugging values must
        // give the same menu.
        RSession::Status status;
        bool interrupt, debugger;
    } statuses[] = {
        {RSession::Status::starting(), false, false},
        {RSession::Status::idle(), false, false},
        {RSession::Status::waitingForInput(), true, false},
        {RSession::Status::debugging(1), false, true},
        {RSession::Status::debugging(2), false, true},
        {RSession::Status::stopped("R quit."), false, false},
    };
    for (const auto &s : statuses) {
        SCOPED_TRACE(testing::PrintToString(s.status));
        session.setStatus(s.status);
        EXPECT_EQ(f.action("interruptR")->isEnabled(), s.interrupt);
        EXPECT_EQ(f.action("debuggerMenu")->isEnabled(), s.debugger);
        // The steps are checked one by one, since their shortcuts work without the menu being open
        // and so depend on each action's own state.
        for (const char *step : {"debugNext", "debugStepInto", "debugFinish", "debugContinue", "debugStop"})
            EXPECT_EQ(f.action(step)->isEnabled(), s.debugger) << step;
        EXPECT_TRUE(f.action("restartR")->isEnabled());
        EXPECT_TRUE(f.action("clearConsole")->isEnabled());
    }

    // Debug on Error shows the workspace's flag and switches it.
    QAction *debugOnError = f.action("debugOnError");
    ASSERT_TRUE(debugOnError->isCheckable());
    EXPECT_FALSE(debugOnError->isChecked());
    debugOnError->trigger();
    EXPECT_TRUE(f.workspace().debugger().debugOnError());
    EXPECT_TRUE(debugOnError->isChecked());
    f.workspace().debugger().setDebugOnError(false);
    EXPECT_FALSE(debugOnError->isChecked()) << "follows a change made elsewhere";

    // No tab left.
    documents.putAway(true);
    EXPECT_EQ(f.action("closeTab")->text(), QStringLiteral("Close"));
    // Neither item needs R, so it is the missing tab that disables them and not the stopped
    // session left by the loop above.
    EXPECT_FALSE(f.action("save")->isEnabled());
    EXPECT_FALSE(f.action("goToLine")->isEnabled());
}

TEST(VeskCommands, KeysCloseTabsThenTheWindowAndReachTheWindowsFlows)
{
    MenuFixture f;
    f.activate();
    f.action("newScript")->trigger();
    f.action("newScript")->trigger();
    DocumentStore &documents = f.workspace().documents();
    ASSERT_EQ(documents.items().size(), 2);

    // The same key does two jobs. With two tabs open, the first two presses take the count from 2
    // to 1 to 0, and only the third, with nothing left to close, asks for the window to close.
    QTest::keyClick(&f.window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(documents.items().size(), 1);
    QTest::keyClick(&f.window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(documents.items().isEmpty());
    // The press that closed the last tab must not ask for the window as well.
    EXPECT_EQ(f.target.closeRequests, 0);
    EXPECT_EQ(f.action("closeTab")->text(), QStringLiteral("Close"));
    QTest::keyClick(&f.window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(f.target.closeRequests, 1) << "the closing flow, not a plain close";
    QTest::keyClick(&f.window(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.target.closeRequests, 2);

    QTest::keyClick(&f.window(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(&f.window(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&f.window(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(f.target.quitRequests, 1);
    EXPECT_EQ(f.target.newWindows, 1);
    EXPECT_EQ(f.target.settingsShown, 1);
    // Without Alt the key makes a document in this window: the list was empty after the presses
    // above and now holds one.
    QTest::keyClick(&f.window(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(documents.items().size(), 1);

    // A disabled item's key does nothing; it works once the state allows.
    QSignalSpy next(f.action("debugNext"), &QAction::triggered);
    QTest::keyClick(&f.window(), Qt::Key_F10);
    EXPECT_EQ(next.count(), 0);
    f.workspace().session().setStatus(RSession::Status::debugging(2));
    QTest::keyClick(&f.window(), Qt::Key_F10);
    EXPECT_EQ(next.count(), 1);
}

TEST(VeskCommands, RunItemsGoToTheWindowsRunHooksWhileRRuns)
{
    MenuFixture f;
    f.activate();
    f.action("newRMarkdown")->trigger();
    EXPECT_EQ(f.action("sourceOrKnit")->text(), QStringLiteral("Knit"));
    // The table's order is the order in which the calls must be logged. Each string is what
    // recordingRunHooks builds: the command's printed name and the title for perform, or the fixed
    // word source and the title. The last row goes to the source hook even though its item reads
    // Knit for this document.
    const struct {
        QKeyCombination keys;
        const char *call;
    } keys[] = {
        {Qt::CTRL | Qt::Key_Return, "runLineOrSelection report.Rmd"},
        {Qt::CTRL | Qt::ALT | Qt::Key_Return, "runSection report.Rmd"},
        {Qt::CTRL | Qt::ALT | Qt::Key_B, "runToCursor report.Rmd"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Return, "runAll report.Rmd"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_S, "source report.Rmd"},
    };
    const auto press = [&](QKeyCombination combination) {
        QTest::keyClick(&f.window(), combination.key(), combination.keyboardModifiers());
    };

    // R not running: the items are disabled and their keys do nothing.
    f.workspace().session().setStatus(RSession::Status::stopped("R quit."));
    for (const auto &k : keys)
        press(k.keys);
    EXPECT_TRUE(f.runs->isEmpty()) << f.runs->join(u", ").toStdString();

    // R in its debugger still takes the run items, so this status also shows that they do not wait
    // for R to be idle.
    f.workspace().session().setStatus(RSession::Status::debugging(1));
    QStringList expected;
    for (const auto &k : keys) {
        press(k.keys);
        expected << QString::fromLatin1(k.call);
    }
    EXPECT_EQ(*f.runs, expected);

    // A proposal under review holds Run All back, with a beep.
    f.runs->clear();
    ASSERT_TRUE(f.workspace().proposals().propose(
        ScriptProposal(QStringLiteral("Analyst"), ScriptProposal::Mode::replaceDocument, QStringLiteral("y <- 2"))));
    // The count is taken after the proposal is made, so that a beep up to this point is not
    // mistaken for the refusal.
    const int beeps = f.documents.beeps;
    // The action is triggered and refused afterwards, not greyed out: no call may reach the hooks,
    // and the reminder has to say what was held back.
    f.action("runAll")->trigger();
    EXPECT_TRUE(f.runs->isEmpty());
    EXPECT_EQ(f.documents.beeps, beeps + 1);
    ASSERT_HAS_VALUE(f.workspace().proposals().reviewReminder());
    EXPECT_TRUE(f.workspace().proposals().reviewReminder()->contains(QStringLiteral("running the script")));

    // A window without run hooks has no run items.
    DocumentFixture plain;
    MenuTestTarget target(plain);
    VeskCommands commands(target);
    commands.install(target.mainWindow.menuBar());
    for (const char *name : {"runLineOrSelection", "runSection", "runToCursor", "runAll", "sourceOrKnit"}) {
        QAction *action = target.mainWindow.findChild<QAction *>(name);
        ASSERT_TRUE(action) << name;
        // The items are hidden, not left out: they can still be found by name.
        EXPECT_FALSE(action->isVisible()) << name;
    }
}

TEST(VeskCommands, NextAndPreviousTabWrapAround)
{
    MenuFixture f;
    DocumentStore &documents = f.workspace().documents();
    // Positions are compared instead of ids, because wrapping is about the order of the tabs; -1
    // stands for no selected tab.
    const auto selectedIndex = [&] {
        for (qsizetype i = 0; i < documents.items().size(); ++i) {
            if (documents.items()[i].id() == documents.selectedID())
                return i;
        }
        return qsizetype(-1);
    };
    // With no tabs there is nothing to step to, and the selection must stay empty.
    f.action("nextTab")->trigger();
    EXPECT_EQ(selectedIndex(), -1);
    for (int i = 0; i < 3; ++i)
        f.action("newScript")->trigger();
    // Each new script becomes the selected tab, so the third leaves index 2. From there next wraps
    // to 0, and previous goes back to 2 and then to 1.
    ASSERT_EQ(selectedIndex(), 2);
    f.action("nextTab")->trigger();
    EXPECT_EQ(selectedIndex(), 0);
    f.action("previousTab")->trigger();
    EXPECT_EQ(selectedIndex(), 2);
    f.action("previousTab")->trigger();
    EXPECT_EQ(selectedIndex(), 1);
    // Index 0 is closed twice because the list moves up after the first call; together the calls
    // take the first two tabs.
    documents.close(documents.items()[0]);
    documents.close(documents.items()[0]);
    // With a single tab, the step wraps round to that same tab.
    f.action("nextTab")->trigger();
    EXPECT_EQ(documents.items().size(), 1);
    EXPECT_EQ(selectedIndex(), 0);
}

TEST(VeskCommands, EditItemsGoToTheFocusedWidget)
{
    MenuFixture f;
    auto *field = new QLineEdit(&f.window());
    f.window().setCentralWidget(field);
    f.activate();
    field->setFocus();
    field->setText("abc");
    // Nothing may be selected at first, as that is what makes copy disabled in the opened menu.
    field->deselect();

    QMenu *edit = menuOf(f.action("editMenu"));
    ASSERT_TRUE(edit);
    // Opening the menu is what makes the edit items ask the focused widget for its state. popup
    // returns at once, unlike exec, so the states can be read while the menu is up.
    edit->popup(f.window().mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(f.action("copy")->isEnabled());
    EXPECT_FALSE(f.action("undo")->isEnabled());
    EXPECT_TRUE(f.action("paste")->isEnabled());
    edit->hide();
    // A disabled action ignores its shortcut. If the state from the last opening stayed, Ctrl+C
    // would do nothing even after the user selected some text.
    EXPECT_TRUE(f.action("copy")->isEnabled()) << "enabled again once the menu closes";

    f.action("selectAll")->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("abc"));
    edit->popup(f.window().mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(f.action("copy")->isEnabled());
    edit->hide();
}

TEST(VeskCommands, CopyReachesTheFocusedDataGridWhileRowsAreSelected)
{
    MenuFixture f;
    FakeDataSource source;
    source.rows = 20;
    DataGridModel model(QStringLiteral("df"), QStringLiteral("df"), source);
    auto *grid = new DataGridController(&model, &f.window());
    f.window().setCentralWidget(grid->containerView());
    f.activate();
    // The fake source answers only when told to. Each turn processes events first, so that
    // requests get made, and then answers them; ten turns leave room for requests that follow from
    // an earlier answer.
    const auto answer = [&] {
        for (int turn = 0; turn < 10; ++turn) {
            QCoreApplication::processEvents();
            source.answerAll();
        }
    };
    answer();
    DataTableView &table = *grid->tableView();
    table.setFocus();
    // Copy is decided by the focused widget, so the test goes on only once the table really has
    // the focus.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &table; }));
    QMenu *edit = menuOf(f.action("editMenu"));
    ASSERT_TRUE(edit);

    edit->popup(f.window().mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(f.action("copy")->isEnabled()) << "no rows selected";
    edit->hide();

    // A click in one cell selects its whole row: the copy below has all three columns of row 2,
    // not just column 1.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.cellRect(2, 1).center());
    edit->popup(f.window().mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(f.action("copy")->isEnabled());
    edit->hide();
    // The marker text shows up if the copy does nothing, so a leftover clipboard cannot pass for a
    // result.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    f.action("copy")->trigger();
    answer();
    // The column names come first, then the rows, with tabs between cells and newlines between
    // lines but none at the end. In p2c0 the digits are the row and the column.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\tb\tc\nv1:p2c0\tv1:p2c1\tv1:p2c2"));

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The Shift click extends the selection from row 2 to row 3, so both rows follow a single
    // header line. This copy goes through the key sent to the table, the one above through the
    // menu action.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ShiftModifier, table.cellRect(3, 1).center());
    QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
    answer();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("a\tb\tc\nv1:p2c0\tv1:p2c1\tv1:p2c2\nv1:p3c0\tv1:p3c1\tv1:p3c2"));
}

namespace {

// A script editor and the console input side by side, each with its find
// bar, in the menu's window.
struct TwoEditors {
    std::shared_ptr<EditorDocument> script;
    CodeEditorController consoleController;
    FindBar *scriptBar;
    FindBar *consoleBar;
    CodeEditorView *scriptView;
    CodeEditorView *consoleView;
    QLineEdit *elsewhere;

    // The parts are wired up in the order of use: views and bars first, then a target for each
    // bar, and the window is activated only once everything is in it, so a test can set the focus
    // right after construction.
    TwoEditors(MenuFixture &f, const QString &scriptText, const QString &consoleText)
    {
        script = f.workspace().documents().newScript(scriptText, CodeLanguage::r, std::nullopt);
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        elsewhere = new QLineEdit(central);
        scriptBar = new FindBar(central);
        scriptView = new CodeEditorView(&script->controller(), configuration(), EditorMode::document,
                                        CodeLanguage::r, central);
        scriptView->setText(scriptText);
        consoleBar = new FindBar(central);
        consoleView = new CodeEditorView(&consoleController, configuration(), EditorMode::console,
                                         CodeLanguage::r, central);
        consoleView->setText(consoleText);
        for (QWidget *w : {static_cast<QWidget *>(elsewhere), static_cast<QWidget *>(scriptBar),
                           static_cast<QWidget *>(scriptView), static_cast<QWidget *>(consoleBar),
                           static_cast<QWidget *>(consoleView)})
            layout->addWidget(w);
        // The target is tied to one editor's controller, so each bar searches its own editor
        // whichever one has the focus.
        scriptBar->setTarget(new EditorFindTarget(&script->controller(), scriptBar));
        consoleBar->setTarget(new EditorFindTarget(&consoleController, consoleBar));
        // The window takes over the central widget and with it the fields, bars and views inside,
        // which is why this struct holds plain pointers to them.
        f.window().setCentralWidget(central);
        f.activate();
        // One pass of the event loop handles what showing the window has queued before a test
        // moves the focus.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(VeskCommands, FindGoesToTheFocusedBarThenTheFocusedEditorThenTheScript)
{
    MenuFixture f;
    TwoEditors editors(f, "mean(x)\nmean(y)", "x + x");

    // Nothing focused that finds: the selected script's bar.
    editors.elsewhere->setFocus();
    f.action("find")->trigger();
    EXPECT_TRUE(editors.scriptBar->isVisible());
    EXPECT_TRUE(editors.scriptBar->searchField()->hasFocus());
    EXPECT_FALSE(editors.consoleBar->isVisible());
    // The bar's field has the focus now, and a focused bar would take the next find. Closing it
    // also lets the later check that it stays hidden mean something.
    editors.scriptBar->dismiss();

    // The console input focused: its own bar.
    editors.consoleView->session()->textView()->setFocus();
    QTest::keyClick(&f.window(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(editors.consoleBar->isVisible());
    EXPECT_TRUE(editors.consoleBar->showsReplace());
    EXPECT_FALSE(editors.scriptBar->isVisible());

    // A find bar's field focused: that bar.
    QTest::keyClicks(editors.consoleBar->searchField(), "x");
    // A range is a start and a length. In "x + x" the matches are {0, 1} and {4, 1}: typing
    // selects the first, and Ctrl+G moves to the second, which gives "2 of 2".
    EXPECT_EQ(editors.consoleView->session()->selection(), (TextRange{0, 1}));
    QTest::keyClick(editors.consoleBar->searchField(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(editors.consoleView->session()->selection(), (TextRange{4, 1}));
    EXPECT_EQ(editors.consoleBar->matchCountText(), QStringLiteral("2 of 2"));

    // No script and no editor focused: a beep.
    f.workspace().documents().putAway(true);
    // The console's bar has not been dismissed, but it is no longer focused, so it must not take
    // the command.
    editors.elsewhere->setFocus();
    const int beeps = f.documents.beeps;
    f.action("findNext")->trigger();
    EXPECT_EQ(f.documents.beeps, beeps + 1);
}

// Unlike TwoEditors, which pairs a bare editor with a bar, this uses the real ConsoleInput, whose
// find bar is its own child part and has to be found by the menu command all the same.
TEST(VeskCommands, TheConsoleInputTakesTheFocusAndFindsWithItsOwnBar)
{
    MenuFixture f;
    std::shared_ptr<EditorDocument> script =
        f.workspace().documents().newScript("x <- 1", CodeLanguage::r, std::nullopt);
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *scriptBar = new FindBar(central);
    auto *scriptView =
        new CodeEditorView(&script->controller(), configuration(), EditorMode::document, CodeLanguage::r, central);
    scriptView->setText("x <- 1");
    scriptBar->setTarget(new EditorFindTarget(&script->controller(), scriptBar));
    // The text is put into the session before the input widget is made, so the widget has to pick
    // it up when it is built.
    f.workspace().consoleSession().setInput("summary(x)");
    auto *input = new ConsoleInput(f.workspace(), 12, central);
    for (QWidget *w : {static_cast<QWidget *>(scriptBar), static_cast<QWidget *>(scriptView),
                       static_cast<QWidget *>(input)})
        layout->addWidget(w);
    f.window().setCentralWidget(central);
    f.activate();
    EXPECT_FALSE(input->findBar()->isVisible());

    scriptView->session()->textView()->setFocus();
    QTest::keyClick(&f.window(), Qt::Key_2, Qt::AltModifier);
    VeskTextView *inputView = input->editor()->session()->textView();
    EXPECT_TRUE(inputView->hasFocus()) << "Focus Console";
    // This key goes to the focused view itself, the one above to the window; the menu shortcut has
    // to work from either.
    QTest::keyClick(inputView, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(input->findBar()->isVisible());
    EXPECT_TRUE(input->findBar()->searchField()->hasFocus());
    EXPECT_FALSE(scriptBar->isVisible());
    QTest::keyClicks(input->findBar()->searchField(), "x");
    EXPECT_EQ(input->findBar()->matchCountText(), QStringLiteral("1 of 1"));

    // The focus is inside the console's find field at this point, so the shortcut has to lead out
    // of a find bar as well as out of an editor.
    QTest::keyClick(input->findBar()->searchField(), Qt::Key_1, Qt::AltModifier);
    EXPECT_TRUE(scriptView->session()->textView()->hasFocus()) << "Focus Editor";
}

TEST(VeskCommands, TransformationsChangeTheFocusedEditorAsOneStep)
{
    MenuFixture f;
    TwoEditors editors(f, "x <- stra\u00dfe\nmean_value", "SUMMARY(CARS)");
    EditorSession &script = *editors.scriptView->session();
    VeskTextView &view = *script.textView();
    view.setFocus();

    // The word starts at 5 and has 6 letters. In upper case the sharp s becomes SS, so the word
    // grows to 7 letters and a selection kept at its old length would miss the final E.
    script.setSelection({5, 6});
    f.action("upperCase")->trigger();
    EXPECT_EQ(script.text(), QStringLiteral("x <- STRASSE\nmean_value"));
    EXPECT_EQ(script.selection(), (TextRange{5, 7})) << "the selection covers the longer text";
    QMenu *edit = menuOf(f.action("editMenu"));
    // The menu is opened first because the undo item takes its text, with the name of the last
    // change, from the focused editor at that moment.
    edit->popup(f.window().mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(f.action("undo")->text(), QStringLiteral("Undo Make Upper Case"));
    edit->hide();
    // A single undo brings back the whole word, so the replacement and its change of length count
    // as one step.
    view.undo();
    EXPECT_EQ(script.text(), QStringLiteral("x <- stra\u00dfe\nmean_value"));

    // Without a selection, the word at the caret.
    script.setSelection({17, 0});
    f.action("capitalize")->trigger();
    EXPECT_EQ(script.text(), QStringLiteral("x <- stra\u00dfe\nMean_value"));
    EXPECT_EQ(script.selection(), (TextRange{12, 10}));

    // The console input too.
    EditorSession &console = *editors.consoleView->session();
    console.textView()->setFocus();
    // Thirteen characters are the whole of SUMMARY(CARS); the brackets have no case and stay as
    // they are.
    console.setSelection({0, 13});
    f.action("lowerCase")->trigger();
    EXPECT_EQ(console.text(), QStringLiteral("summary(cars)"));

    // Read-only code and other widgets are left alone.
    CodeEditorController displayController;
    // This view is a local variable that also has a parent. It is destroyed before the fixture's
    // window and leaves its parent then, so it is not deleted a second time.
    CodeEditorView display(&displayController, configuration(), EditorMode::display, CodeLanguage::r,
                           f.window().centralWidget());
    display.setText("mean(x)");
    display.show();
    display.session()->setSelection({0, 4});
    // transform is called directly, with the widget as its argument, so the answer does not depend
    // on the focus. False means that nothing was changed, although there is a selection to work
    // on.
    EXPECT_FALSE(VeskCommands::transform(display.session()->textView(), VeskCommands::Transformation::upperCase));
    EXPECT_EQ(display.session()->text(), QStringLiteral("mean(x)"));
    editors.elsewhere->setText("abc");
    // The text is selected so that the refusal comes from the kind of widget and not from having
    // nothing to change.
    editors.elsewhere->selectAll();
    EXPECT_FALSE(VeskCommands::transform(editors.elsewhere, VeskCommands::Transformation::upperCase));
}

TEST(OpenRecentMenu, FilesThenProjectsThenClearMenu)
{
    MenuFixture f;
    QMenu *file = menuOf(f.action("fileMenu"));
    QAction *openRecent = f.action("openRecent");
    QMenu *recent = menuOf(openRecent);
    ASSERT_TRUE(file && recent);
    Preferences &preferences = f.documents.preferences;
    const DocumentPlatform &platform = f.workspace().documents().platform();
    const auto folder = [&](const QString &name) {
        QDir().mkpath(f.documents.path(name));
        return QUrl::fromLocalFile(f.documents.path(name));
    };
    // The files are really written, because an entry whose file is gone is dropped when the File
    // menu opens.
    const auto writeFile = [&](const QString &name) { return QUrl::fromLocalFile(f.documents.write(name, "1\n")); };

    EXPECT_FALSE(openRecent->isEnabled());
    // The separator stays in the list of actions even when there is nothing above it.
    EXPECT_EQ(menuLayout(recent), (QStringList{"-", "Clear Menu"}));

    RecentProjects::add(preferences, folder("projects/alpha"));
    EXPECT_TRUE(openRecent->isEnabled()) << "rebuilt when the lists change";
    EXPECT_EQ(menuLayout(recent), (QStringList{"alpha", "-", "Clear Menu"}));

    // The projects are cleared so that the file entries can be checked by themselves before both
    // groups appear together.
    RecentProjects::clear(preferences);
    RecentFiles::add(preferences, platform, writeFile("a/analysis.R"));
    RecentFiles::add(preferences, platform, writeFile("b/analysis.R"));
    const QUrl data = writeFile("data.csv");
    RecentFiles::add(preferences, platform, data);
    // The newest entry comes first. The two files named analysis.R get their folder added to tell
    // them apart, while data.csv is the only one of its name and stays plain.
    EXPECT_EQ(menuLayout(recent),
              (QStringList{"data.csv", "analysis.R \u2014 b", "analysis.R \u2014 a", "-", "Clear Menu"}));

    RecentProjects::add(preferences, folder("projects/alpha"));
    EXPECT_EQ(menuLayout(recent), (QStringList{"data.csv", "analysis.R \u2014 b", "analysis.R \u2014 a", "-",
                                               "alpha", "-", "Clear Menu"}));

    // A file deleted on disk drops out when the File menu opens.
    QFile::remove(f.documents.path("b/analysis.R"));
    // Opening alone triggers the check of the disk, so the menu can be hidden again straight away.
    // With b gone, the other analysis.R is the only one of that name and loses its folder suffix.
    file->popup(f.window().mapToGlobal(QPoint(10, 10)));
    file->hide();
    EXPECT_EQ(menuLayout(recent), (QStringList{"data.csv", "analysis.R", "-", "alpha", "-", "Clear Menu"}));

    // Choosing a file opens it in the window.
    recent->actions().at(1)->trigger();
    ASSERT_TRUE(f.commands.script());
    EXPECT_EQ(f.commands.script()->path(), f.documents.path("a/analysis.R"));

    // The last action is Clear Menu. One trigger empties both stored lists, not just the menu, and
    // the fixture counts a single clearing for the two.
    recent->actions().last()->trigger();
    EXPECT_FALSE(openRecent->isEnabled());
    EXPECT_EQ(menuLayout(recent), (QStringList{"-", "Clear Menu"}));
    EXPECT_TRUE(RecentFiles::all(preferences).isEmpty());
    EXPECT_TRUE(RecentProjects::all(preferences).isEmpty());
    EXPECT_EQ(f.documents.recentCleared, 1);
}

TEST(VeskCommands, SeparatorsCollapseAroundHiddenItems)
{
    MenuFixture f;
    f.activate();
    f.action("newScript")->trigger();
    QMenu *code = menuOf(f.action("codeMenu"));
    ASSERT_TRUE(code);
    const QList<QAction *> actions = code->actions();
    QAction *goToLine = f.action("goToLine");
    const qsizetype index = actions.indexOf(goToLine);
    // indexOf gives -1 for an action that is not in the menu, and 0 would leave nothing before it;
    // either would make the lookup below read outside the list.
    ASSERT_GT(index, 0);
    QAction *separator = actions[index - 1];
    ASSERT_TRUE(separator->isSeparator());
    // Hiding a separator that has no visible item after it is QMenu's own doing and depends on
    // this property, so it is checked before the geometry is.
    ASSERT_TRUE(code->separatorsCollapsible());

    code->popup(f.window().mapToGlobal(QPoint(20, 20)));
    // The geometry is read while the menu is shown, first with the items visible, so that the
    // empty rectangle further down is known to come from hiding them.
    EXPECT_FALSE(code->actionGeometry(separator).isEmpty());
    code->hide();
    // Hidden, the items leave their separators at the end of the menu: Qt
    // hides them.
    const QList<QAction *> agentItems = {f.action("inlineAssist"), f.action("explainSelection"), f.action("reviewScript")};
    for (QAction *item : agentItems)
        item->setVisible(false);
    goToLine->setVisible(false);
    code->popup(f.window().mapToGlobal(QPoint(20, 20)));
    EXPECT_TRUE(code->actionGeometry(separator).isEmpty());
    test::saveScreen(*code, "menu-code-hidden-item");
    code->hide();
    goToLine->setVisible(true);
    for (QAction *item : agentItems)
        item->setVisible(true);
}

// Saves a picture of each menu listed and of the window. The setup gives them something to show: a
// recent file and project for Open Recent, an R Markdown document for the chunk and Knit items,
// and a debugging session for the debugger items.
TEST(VeskCommands, Screens)
{
    MenuFixture f;
    f.activate();
    RecentFiles::add(f.documents.preferences, f.workspace().documents().platform(),
                     QUrl::fromLocalFile(f.documents.write("analysis.R", "1\n")));
    RecentProjects::add(f.documents.preferences, QUrl::fromLocalFile(f.documents.folder.path()));
    f.action("newRMarkdown")->trigger();
    f.workspace().session().setStatus(RSession::Status::debugging(1));
    const QPoint at = f.window().mapToGlobal(QPoint(20, 20));
    // The suffix goes into each file name, so the pictures of one appearance do not overwrite
    // those of the other.
    test::inBothAppearances([&](const QString &suffix) {
        for (const char *name : {"fileMenu", "editMenu", "viewMenu", "codeMenu", "sessionMenu", "helpMenu",
                                 "newDocument", "openRecent", "findMenu", "transformationsMenu", "debuggerMenu"}) {
            SCOPED_TRACE(name);
            QMenu *menu = menuOf(f.action(name));
            ASSERT_TRUE(menu);
            menu->popup(at);
            // A popup is on screen only after the window system has exposed it, so the picture
            // waits for that. A failed ASSERT leaves just this call of the lambda, not the test
            // function.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            test::saveScreen(*menu, QStringLiteral("menu-") + QString::fromLatin1(name) + suffix);
            // Each menu is closed before the next opens at the same point, and the last one before
            // the window itself is pictured.
            menu->hide();
        }
        test::saveScreen(f.window(), "menu-bar" + suffix);
    });
}
