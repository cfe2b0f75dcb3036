// The Find tab through real keys and clicks: the query bar, options, scope
// menu and status lines, the results list's keys, activation and context
// menu, the window's menu items, palette row and tab, and screens of it.
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Keys/KeyBindings.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FindListModel.h"
#include "Panes/FindModel.h"
#include "Panes/FindReplacer.h"
#include "Shell/FindHooks.h"
#include "Shell/WindowMenus.h"
#include "Views/Controls/SearchField.h"
#include "Views/FindNavigator/FindActions.h"
#include "Views/FindNavigator/FindNavigator.h"
#include "Views/FindNavigator/FindOption.h"
#include "Views/FindNavigator/FindResultsList.h"
#include "Views/FindNavigator/FindRowView.h"
#include "Views/Navigator/NavigatorTabBar.h"
#include "Views/Navigator/NavigatorTabButton.h"
#include "Views/Navigator/NavigatorView.h"
#include "Views/Palette/PaletteCommands.h"
#include "Views/WindowColumns.h"

#include "../../Screens.h"
#include "WindowTestKit.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

// The variable exists for its initialiser, which runs before the tests and fixes the number
// format. The expected "5,000 results" depends on the comma of US English.
const bool pinnedLocale = (QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)), true);

// A project of three files with the navigator open on its Find tab. Members are destroyed in
// reverse, so `top` and the view inside it go before the workspace the view refers to, and the kit
// goes last.
struct Tab {
    WindowTestKit kit;
    QString root = kit.mkdir(QStringLiteral("study"));
    std::unique_ptr<Workspace> workspace = kit.workspace();
    QWidget top;
    NavigatorView *view = nullptr;

    Tab()
    {
        // The files hold "fit" six times when case is ignored: twice here, three times in model.R
        // (two of them inside "fit2") and once, capitalised, in notes.md. Many counts below rest
        // on this.
        kit.write(QStringLiteral("study/analysis.R"), "fit <- lm(dist ~ speed, cars)\nsummary(fit)\n");
        kit.write(QStringLiteral("study/R/model.R"), "fit2 <- update(fit)\nplot(fit2)\n");
        kit.write(QStringLiteral("study/notes.md"), "The Fit is good.\n");
        workspace->setProjectURL(QUrl::fromLocalFile(root));
        // Chosen before the view is built, so that its first pane is already the Find tab.
        workspace->viewState().setNavigatorTab(NavigatorTab::Find);
        view = new NavigatorView(*workspace, &top);
        top.resize(int(WindowColumns::sidebarIdeal), 520);
        view->resize(top.size());
        top.show();
        QApplication::setActiveWindow(&top);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&top));
    }
    FindModel &find() { return workspace->find(); }
    FindReplacer &replacer() { return workspace->findReplacer(); }
    // Null while the navigator shows another pane. `list`, `rows`, `search` and `click` use the
    // result unchecked, so they need the Find tab in front.
    FindNavigator *navigator() const { return qobject_cast<FindNavigator *>(view->pane()); }
    QListView *list() const { return navigator()->results()->list(); }
    FindListModel &rows() const { return navigator()->results()->rows(); }
    QString path(const QString &name) const { return root + u'/' + name; }
    bool search(const QString &query)
    {
        QLineEdit *field = navigator()->queryField()->field();
        field->setFocus();
        // Selecting everything makes the typed query replace the old one instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, query);
        QTest::keyClick(field, Qt::Key_Return);
        // Generous: the walk runs on a pool of two threads of a loaded machine.
        return waitUntil([&] { return find().status() == FindModel::Status::finished; }, 30000);
    }
    // Cuts the row ID down to what follows the last slash. A match row gives the file name and the
    // match's offset, like "model.R#15", a file row gives "model.R", and no selection gives an
    // empty string.
    QString selected() { return find().selection().value_or(QString()).section(u'/', -1); }
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // `visualRect` is in viewport coordinates, so the click goes to the viewport and not to
        // the list itself.
        const QRect rect = list()->visualRect(rows().index(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, rect.center() + QPoint(30, 0));
    }
};

// Each result row as assistive technology reads it: name, value (a file
// row's "expanded" or "collapsed") and actions.
QStringList readRows(QAccessibleInterface *list)
{
    QStringList out;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *row = list->child(i);
        if (!row) {
            // A row without an interface keeps its place in the list, so a gap shows up as a
            // difference and doesn't shift the rows after it.
            out.append(QStringLiteral("(none)"));
            continue;
        }
        // A file row reads like "analysis.R, 1 match | expanded | Collapse analysis.R"; parts that
        // a row lacks are left out along with their separator.
        QString line = row->text(QAccessible::Name);
        if (const QString value = row->text(QAccessible::Value); !value.isEmpty())
            line += QStringLiteral(" | ") + value;
        if (QAccessibleActionInterface *actions = row->actionInterface(); actions && !actions->actionNames().isEmpty())
            line += QStringLiteral(" | ") + actions->actionNames().join(u',');
        out.append(line);
    }
    return out;
}

QStringList titles(const QMenu &menu)
{
    QStringList out;
    // Separators become "-" and disabled items end in " (off)", so one list comparison covers
    // order, grouping and state.
    for (const QAction *action : menu.actions())
        out.append(action->isSeparator() ? QStringLiteral("-")
                                         : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return out;
}

} // namespace

// Walks one Find tab through a chain of states. The steps build on each other: the options, query
// and scope set by one are still in force for the next.
TEST(FindNavigator, QueryBarStatusAndScope)
{
    Tab t;
    FindNavigator *navigator = t.navigator();
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(t.navigator()->results()->emptyText(), QStringLiteral("Find text in the project\u2019s files."));
    EXPECT_FALSE(navigator->replaceField()->isVisible());
    EXPECT_TRUE(navigator->queryField()->clearButton()->isHidden());

    ASSERT_TRUE(t.search(QStringLiteral("fit")));
    EXPECT_FALSE(navigator->queryField()->clearButton()->isHidden());
    EXPECT_EQ(navigator->statusTexts(), QStringList{"6 results in 3 files"});
    // Return searches again, also with an unchanged query.
    const quint64 generation = t.find().generation();
    QTest::keyClick(navigator->queryField()->field(), Qt::Key_Return);
    EXPECT_EQ(t.find().generation(), generation + 1);
    ASSERT_TRUE(waitUntil([&] { return t.find().status() == FindModel::Status::finished; }));

    // The options switch the model's fields.
    QTest::mouseClick(navigator->options().at(0), Qt::LeftButton);
    EXPECT_TRUE(t.find().matchCase());
    ASSERT_TRUE(waitUntil([&] { return t.find().status() == FindModel::Status::finished; }));
    EXPECT_EQ(navigator->statusTexts(), QStringList{"5 results in 2 files"});
    QTest::mouseClick(navigator->options().at(2), Qt::LeftButton);
    navigator->queryField()->field()->selectAll();
    // With the regular expression option on, "(fit" has an open group. The message is there
    // without waiting, because no search has to finish first.
    QTest::keyClicks(navigator->queryField()->field(), QStringLiteral("(fit"));
    EXPECT_EQ(navigator->statusTexts(), QStringList{"The regular expression isn\u2019t valid."});
    // The status line already gives the reason, so the list stays blank instead of claiming that
    // there are no results.
    EXPECT_EQ(navigator->results()->emptyText(), QString());
    // Read literally again, and with case still matched, "(fit" occurs in "summary(fit)",
    // "update(fit)" and "plot(fit2)".
    QTest::mouseClick(navigator->options().at(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return t.find().status() == FindModel::Status::finished; }));
    EXPECT_EQ(navigator->statusTexts(), QStringList{"3 results in 2 files"});

    // The replace row and buttons follow the disclosure.
    QTest::mouseClick(navigator->disclosure(), Qt::LeftButton);
    EXPECT_TRUE(t.replacer().showsReplace());
    EXPECT_TRUE(navigator->replaceField()->isVisible());
    EXPECT_EQ(navigator->disclosure()->toolTip(), QStringLiteral("Hide replace"));
    // Replace needs a match to act on and the test has selected none, while Replace All has three
    // results to work with.
    EXPECT_FALSE(navigator->replaceButton()->isEnabled());
    EXPECT_TRUE(navigator->replaceAllButton()->isEnabled());
    QTest::keyClicks(navigator->replaceField()->field(), QStringLiteral("m("));
    EXPECT_EQ(t.replacer().replacement(), QStringLiteral("m("));

    // The scope menu checks the effective scope; without a folder to
    // search Project is off and the notice offers a folder.
    QMenu *menu = navigator->scopeMenu();
    EXPECT_EQ(navigator->scopeButton()->text(), QStringLiteral("In Project"));
    EXPECT_TRUE(menu->actions().at(0)->isChecked());
    t.find().setHomeFolder(t.root);
    // The project is now the home folder itself, spelled with a trailing slash. It must still be
    // recognised as home, which is not searched as a project.
    t.workspace->setProjectURL(QUrl::fromLocalFile(t.root + QStringLiteral("/")));
    EXPECT_EQ(navigator->scopeButton()->text(), QStringLiteral("In Open Documents"));
    EXPECT_TRUE(menu->actions().at(1)->isChecked());
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    t.find().search(0);
    ASSERT_TRUE(waitUntil([&] { return t.find().status() == FindModel::Status::finished; }));
    // The notice, its button and the status appear together. No document is open, so the fallback
    // scope has nothing to find.
    EXPECT_EQ(navigator->statusTexts(),
              (QStringList{"Open a project folder to search files.", "Open Folder\u2026", "No results"}));
    // The checked item changes nothing.
    const quint64 before = t.find().generation();
    // Open Documents is checked here only as the effective scope. Choosing it must not overwrite
    // the stored choice, so `scope` still says project and no search starts.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(t.find().generation(), before);
    EXPECT_EQ(t.find().scope(), FindScope::project);
    menu->actions().at(2)->trigger();
    EXPECT_EQ(t.find().scope(), FindScope::currentFile);
    EXPECT_TRUE(menu->actions().at(2)->isChecked());
    EXPECT_EQ(navigator->scopeButton()->text(), QStringLiteral("In Current File"));
    ASSERT_TRUE(waitUntil([&] { return t.find().status() == FindModel::Status::finished; }));
    EXPECT_EQ(navigator->statusTexts(), QStringList{"No results"});
    EXPECT_EQ(navigator->results()->emptyText(), QStringLiteral("No results"));
    // Clearing the query brings back the hint, now worded for the scope chosen last.
    navigator->queryField()->clearButton()->click();
    EXPECT_EQ(t.find().query(), QString());
    EXPECT_EQ(navigator->results()->emptyText(), QStringLiteral("Find text in the current file."));
}

// Covers the result limit first, then the list's empty text under a filter, the file icons and the
// text of the rows.
TEST(FindNavigator, TruncationEmptyTextsAndIcons)
{
    Tab t;
    // One line with 5,100 matches, 100 more than the limit. None of the other files contains an
    // "x", so the count names a single file.
    t.kit.write(QStringLiteral("study/many.R"), QByteArray("x ").repeated(5100));
    ASSERT_TRUE(t.search(QStringLiteral("x")));
    EXPECT_EQ(t.navigator()->statusTexts(),
              (QStringList{"5,000 results in 1 file", "Showing the first 5,000 results. Narrow the search to see more."}));
    t.replacer().setShowsReplace(true);
    // Replacing everything would reach matches that the list doesn't show, so the button stays off
    // until the search is narrower.
    EXPECT_FALSE(t.navigator()->replaceAllButton()->isEnabled());
    EXPECT_EQ(t.navigator()->replaceAllButton()->toolTip(),
              QStringLiteral("Narrow the search first: not every match is shown"));
    // The results are still there and only the navigator's filter hides them, hence "No matches"
    // in place of the "No results" of an empty search.
    t.workspace->viewState().setNavigatorFilter(QStringLiteral("nothing like it"));
    EXPECT_EQ(t.rows().rowCount(), 0);
    EXPECT_EQ(t.navigator()->results()->emptyText(), QStringLiteral("No matches"));

    const auto symbol = [](const std::optional<QString> &path) {
        FindFileResult file;
        if (path)
            file.url = QUrl::fromLocalFile(*path);
        return FindRowView::symbol(file);
    };
    // The first two checks use upper case extensions to show that case doesn't matter. A name
    // without an extension and a result without a URL get different symbols.
    EXPECT_EQ(symbol(QStringLiteral("/p/NOTES.MD")), QStringLiteral("doc.richtext"));
    EXPECT_EQ(symbol(QStringLiteral("/p/data.TSV")), QStringLiteral("tablecells"));
    EXPECT_EQ(symbol(QStringLiteral("/p/script.R")), QStringLiteral("doc.text"));
    EXPECT_EQ(symbol(QStringLiteral("/p/Makefile")), QStringLiteral("doc.plaintext"));
    EXPECT_EQ(symbol(std::nullopt), QStringLiteral("doc.text"));
    // The filter would go on hiding rows, so it is cleared before the rows are read by index.
    t.workspace->viewState().setNavigatorFilter(QString());
    ASSERT_TRUE(t.search(QStringLiteral("lm(")));
    // Set after the search has finished, since a project that is the home folder is no longer
    // searched. It lets the tool tip shorten the path to "~".
    t.find().setHomeFolder(t.root);
    EXPECT_EQ(t.rows().index(0).data(Qt::ToolTipRole).toString(), QStringLiteral("~/analysis.R"));
    EXPECT_EQ(t.rows().index(0).data(Qt::DisplayRole).toString(), QStringLiteral("analysis.R, 1 match"));
    EXPECT_EQ(t.rows().index(1).data(Qt::DisplayRole).toString(), QStringLiteral("Line 1: fit <- lm(dist ~ speed, cars)"));
    // The highlight is clamped to the text. In "abc", {1, 10} keeps the two characters from 1 on,
    // and {5, 2} starts beyond the end and becomes an empty range at 3.
    EXPECT_EQ(FindRowView::highlight(QStringLiteral("abc"), TextRange{1, 10}), (TextRange{1, 2}));
    EXPECT_EQ(FindRowView::highlight(QStringLiteral("abc"), TextRange{5, 2}), (TextRange{3, 0}));
}

// The notices of a walk cut at the file cap and of lines the matcher gave
// up on, apart from the result limit's, and screens of them.
TEST(FindNavigator, FileCapAndTooComplexNotices)
{
    Tab t;
    // With two files allowed, analysis.R gives two results and notes.md one; R/model.R isn't
    // reached.
    t.find().runner().tuning.fileCap = 2;
    ASSERT_TRUE(t.search(QStringLiteral("fit")));
    EXPECT_EQ(t.navigator()->statusTexts(),
              (QStringList{"3 results in 2 files",
                           "Searched the first 2 of the project's files: narrow the folder to search the rest"}));
    t.replacer().setShowsReplace(true);
    // Files beyond the cap would be left out of a replace, so this limit turns Replace All off
    // just as the result limit does.
    EXPECT_FALSE(t.navigator()->replaceAllButton()->isEnabled());
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(t.top, "find-file-cap" + suffix); });
    t.replacer().setShowsReplace(false);

    // Back to the normal cap, or the files written below might not be reached.
    t.find().runner().tuning.fileCap = FindInFiles::fileCap;
    // Two lines, each long enough to be given up on. No line in the other files ends in "a", so
    // nothing else matches the pattern.
    t.kit.write(QStringLiteral("study/long.txt"), QByteArray(100'000, 'a') + "\n" + QByteArray(100'000, 'a'));
    t.find().setRegularExpression(true);
    ASSERT_TRUE(t.search(QStringLiteral("(a|aa)+$")));
    // No match found: the notice stands in for "No results".
    EXPECT_EQ(t.navigator()->statusTexts(), QStringList{"The pattern was too complex for 2 lines"});
    EXPECT_EQ(t.navigator()->results()->emptyText(), QStringLiteral("The pattern was too complex for 2 lines"));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(t.top, "find-too-complex" + suffix); });

    // The pattern takes "aaa" as one match. The notice then stands beside the count instead of
    // replacing it.
    t.kit.write(QStringLiteral("study/short.txt"), "aaa\n");
    ASSERT_TRUE(t.search(QStringLiteral("(a|aa)+$")));
    EXPECT_EQ(t.navigator()->statusTexts(),
              (QStringList{"1 result in 1 file", "The pattern was too complex for 2 lines"}));
}

TEST(FindNavigator, ListKeysActivationAndMenu)
{
    Tab t;
    ASSERT_TRUE(t.search(QStringLiteral("fit")));
    // analysis.R (3), notes.md (1), R/model.R (2)
    ASSERT_EQ(t.rows().rowCount(), 9);
    QLineEdit *field = t.navigator()->queryField()->field();

    // Down from the field: the first match of an expanded file.
    t.find().toggle(t.find().results().at(0));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(t.selected(), QStringLiteral("notes.md#4"));
    EXPECT_TRUE(t.list()->hasFocus());
    // The keyboard's selection opens nothing.
    EXPECT_TRUE(t.workspace->documents().scripts().isEmpty());
    // Holding Down through matches of closed files opens none.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(t.list(), Qt::Key_Down);
    // The three steps went to the row of model.R, its match at 0 and its match at 15, the "fit" in
    // "update(fit)".
    EXPECT_EQ(t.selected(), QStringLiteral("model.R#15"));
    EXPECT_TRUE(t.workspace->documents().scripts().isEmpty());
    // Left steps out to the file; Left again folds it, Right unfolds.
    QTest::keyClick(t.list(), Qt::Key_Left);
    EXPECT_EQ(t.selected(), QStringLiteral("model.R"));
    QTest::keyClick(t.list(), Qt::Key_Left);
    // Folded files are recorded by their full path, which for this file includes the R folder.
    EXPECT_TRUE(t.find().collapsed().contains(t.path(QStringLiteral("R/model.R"))));
    QTest::keyClick(t.list(), Qt::Key_Right);
    EXPECT_FALSE(t.find().collapsed().contains(t.path(QStringLiteral("R/model.R"))));

    // With every file folded, Down stays in the field.
    for (const FindFileResult &file : t.find().results())
        if (!t.find().collapsed().contains(file.id))
            t.find().toggle(file);
    // Cleared so that a selection found below could have come only from the Down key.
    t.find().setSelection(std::nullopt);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(t.find().selection(), std::nullopt);
    EXPECT_TRUE(field->hasFocus());

    // Return twice on a file row acts once; on another row at once.
    t.list()->setFocus();
    // The file is folded here. The first Return unfolds it, and if the second acted too, the file
    // would be folded again.
    t.find().setSelection(FindModel::rowID(t.find().results().at(0)));
    QTest::keyClick(t.list(), Qt::Key_Return);
    QTest::keyClick(t.list(), Qt::Key_Return);
    EXPECT_FALSE(t.find().collapsed().contains(t.find().results().at(0).id));
    t.find().setSelection(FindModel::rowID(t.find().results().at(1)));
    QTest::keyClick(t.list(), Qt::Key_Return);
    // This Return follows just as quickly but is on another row, so it isn't taken for a repeat.
    EXPECT_FALSE(t.find().collapsed().contains(t.find().results().at(1).id));

    // A click on a match opens its file and keeps the focus in the list.
    ASSERT_EQ(t.rows().rowCount(), 6);
    t.click(1);
    EXPECT_EQ(t.selected(), QStringLiteral("analysis.R#0"));
    ASSERT_EQ(t.workspace->documents().scripts().size(), 1);
    EXPECT_TRUE(t.list()->hasFocus());

    // The context menu.
    QMenu menu;
    t.navigator()->results()->fillMenu(menu, FindModel::rowID(t.find().results().at(0)));
    EXPECT_EQ(titles(menu), (QStringList{"Open", "Show in File Manager", "Copy Path"}));
    menu.actions().at(2)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), t.path(QStringLiteral("analysis.R")));
    menu.actions().at(1)->trigger();
    // The kit records the request, so the test can check the path that was asked for.
    EXPECT_EQ(t.kit.shownInFileManager, QStringList{t.path(QStringLiteral("analysis.R"))});
    t.replacer().setShowsReplace(true);
    QMenu replacing;
    // With the replace row shown, the menu of a match gains Replace; the menu of a file, checked
    // next, gains Replace in File.
    t.navigator()->results()->fillMenu(replacing, FindModel::rowID(t.find().results().at(1).matches.at(0)));
    EXPECT_EQ(titles(replacing), (QStringList{"Open", "-", "Replace"}));
    t.find().search(0);
    QMenu busy;
    // The search has just been started and is not waited for. The old rows are still listed, and
    // replacing in them is off until the new results are in.
    t.navigator()->results()->fillMenu(busy, FindModel::rowID(t.find().results().at(0)));
    EXPECT_EQ(titles(busy), (QStringList{"Open", "Show in File Manager", "Copy Path", "-", "Replace in File (off)"}));
    QMenu none;
    // An ID that no row has, as when a row goes before its menu opens, gives an empty menu.
    t.navigator()->results()->fillMenu(none, QStringLiteral("m|nowhere#0"));
    EXPECT_TRUE(none.isEmpty());
}

// A file row's chevron for assistive technology: its row's action and
// expanded state, and the rows read right as they fold, unfold and come
// again from a new search.
TEST(FindNavigator, ResultRowsForAssistiveTechnology)
{
    Tab t;
    ASSERT_TRUE(t.search(QStringLiteral("summary")));
    // The tree is read through the accessibility interface and not through the model, so this
    // covers what a screen reader is told.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(t.list());
    ASSERT_NE(list, nullptr);
    const QStringList one = readRows(list);
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(one.first(), QStringLiteral("analysis.R, 1 match | expanded | Collapse analysis.R"));
    QAccessibleInterface *file = list->child(0);
    // Expanded and collapsed are separate flags, so both are checked; a row that sets the two
    // together would be read out wrongly.
    EXPECT_TRUE(file->state().expandable && file->state().expanded && !file->state().collapsed);
    EXPECT_FALSE(list->child(1)->state().expandable) << "a match row does not open";

    ASSERT_TRUE(t.search(QStringLiteral("fit")));
    // The interface is asked for again after the new search, and the rows must describe the new
    // results and not the two from before.
    list = QAccessible::queryAccessibleInterface(t.list());
    const QStringList all = readRows(list);
    ASSERT_EQ(all.size(), 9);
    // analysis.R (2), notes.md (1), R/model.R (3)
    EXPECT_EQ(all.at(0), QStringLiteral("analysis.R, 2 matches | expanded | Collapse analysis.R"));
    EXPECT_EQ(all.at(3), QStringLiteral("notes.md, 1 match | expanded | Collapse notes.md"));

    // The action's name carries the file name and changes with the state, so the same row answers
    // to "Expand analysis.R" once it is folded.
    list->child(0)->actionInterface()->doAction(QStringLiteral("Collapse analysis.R"));
    EXPECT_TRUE(t.find().collapsed().contains(t.path(QStringLiteral("analysis.R"))));
    const QStringList folded = readRows(list);
    ASSERT_EQ(folded.size(), 7);
    EXPECT_EQ(folded.at(0), QStringLiteral("analysis.R, 2 matches | collapsed | Expand analysis.R"));
    EXPECT_TRUE(list->child(0)->state().collapsed && !list->child(0)->state().expanded);
    // Folding removed the two match rows of analysis.R, so the rows from 1 on now equal the rows
    // that were from 3 on.
    EXPECT_EQ(folded.mid(1), all.mid(3));

    list->child(0)->actionInterface()->doAction(QStringLiteral("Expand analysis.R"));
    EXPECT_EQ(readRows(list), all);
}

// Two ways to reach the tab: the Find in Files command asks for the focus, while a click on the
// tab button leaves it alone.
TEST(FindNavigator, FocusComesOnlyWhenAsked)
{
    Tab t;
    // With the Files tab in front there is no Find pane yet, so the request for focus has to last
    // until the pane is built.
    t.workspace->viewState().setNavigatorTab(NavigatorTab::Files);
    t.find().setQuery(QStringLiteral("fit"));
    FindActions::showFindInFiles(*t.workspace, false);
    ASSERT_TRUE(waitUntil([&] { return t.navigator() && t.navigator()->queryField()->field()->hasFocus(); }));
    // The old query is selected, so typing replaces it at once.
    EXPECT_EQ(t.navigator()->queryField()->field()->selectedText(), QStringLiteral("fit"));
    // The request is used up when it is met; left standing, it would take the focus again the next
    // time the tab is shown.
    EXPECT_FALSE(t.find().wantsFocus());
    // Showing the tab by its button moves no focus.
    t.workspace->viewState().setNavigatorTab(NavigatorTab::Files);
    // Gives the focus a known place outside the Find pane before the click.
    t.view->tabBar()->buttons().at(0)->setFocus();
    QTest::mouseClick(t.view->tabBar()->buttons().last(), Qt::LeftButton);
    EXPECT_EQ(t.workspace->viewState().navigatorTab(), NavigatorTab::Find);
    // Allows a late request for focus to arrive. Without the pause, the check below could pass
    // before such a request had been handled.
    QTest::qWait(20);
    EXPECT_FALSE(t.navigator()->queryField()->field()->hasFocus());
}

TEST(FindNavigator, TheWindowsMenusPaletteTabAndProjectChange)
{
    WindowTestKit kit;
    Workspace::Services services = kit.servicesWithEndingR();
    // The hooks are filled in before the window is made, since the window takes its services when
    // it is created.
    services.hooks.installMenuBar = WindowMenus::installer({});
    FindHooks::install(services.hooks);
    auto window = kit.window(false, &services);
    Workspace &workspace = window->workspace();
    FindModel &find = workspace.find();

    // The actions are looked up by object name, so renaming one breaks this test even if its title
    // stays the same.
    QAction *inFiles = window->findChild<QAction *>("findInFiles");
    QAction *replacing = window->findChild<QAction *>("findAndReplaceInFiles");
    ASSERT_TRUE(inFiles && replacing);
    EXPECT_EQ(inFiles->text(), QStringLiteral("Find in Files\u2026"));
    EXPECT_EQ(inFiles->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    EXPECT_EQ(replacing->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F));
    // Hidden first, to show that the command opens the sidebar as well as choosing the tab.
    workspace.viewState().setShowSidebar(false);
    inFiles->trigger();
    EXPECT_EQ(workspace.viewState().navigatorTab(), NavigatorTab::Find);
    EXPECT_TRUE(workspace.viewState().showSidebar());
    EXPECT_FALSE(workspace.findReplacer().showsReplace());
    replacing->trigger();
    EXPECT_TRUE(workspace.findReplacer().showsReplace());

    const QList<PaletteItem> rows = PaletteCommands::items(workspace);
    ASSERT_GE(rows.size(), 5);
    // The position in the palette is part of the check: this command is expected in the fourth
    // row.
    EXPECT_EQ(rows.at(3).title, QStringLiteral("Find in Files\u2026"));
    EXPECT_EQ(rows.at(3).shortcut, KeyBindings::text(KeyCommand::findInFiles));
    int focusAsked = 0;
    // Counts the moments when focus is asked for. The signal also comes when the request is
    // cleared, and that must not be counted.
    QObject::connect(&find, &FindModel::wantsFocusChanged, [&] {
        if (find.wantsFocus())
            ++focusAsked;
    });
    // Going back to Files before each command makes the change to Find visible; otherwise the tab
    // would already be right.
    workspace.viewState().setNavigatorTab(NavigatorTab::Files);
    rows.at(3).action();
    EXPECT_EQ(workspace.viewState().navigatorTab(), NavigatorTab::Find);
    EXPECT_EQ(focusAsked, 1);

    // View › Find and Show Find show the tab without asking for focus.
    workspace.viewState().setNavigatorTab(NavigatorTab::Files);
    QAction *viewFind = nullptr;
    // The items are searched by title because the menu's Find item is told apart from the Find in
    // Files actions by nothing but its text.
    for (QAction *action : window->findChild<QAction *>("viewMenu")->menu()->actions())
        if (action->text() == QStringLiteral("Find"))
            viewFind = action;
    ASSERT_NE(viewFind, nullptr);
    EXPECT_EQ(viewFind->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_6));
    viewFind->trigger();
    EXPECT_EQ(workspace.viewState().navigatorTab(), NavigatorTab::Find);
    // Still one, from the palette row above: showing the tab must not ask for the focus again.
    EXPECT_EQ(focusAsked, 1);
    workspace.viewState().setNavigatorTab(NavigatorTab::Files);
    const QList<PaletteItem> again = PaletteCommands::items(workspace);
    const auto show = std::find_if(again.cbegin(), again.cend(),
                                   [](const PaletteItem &row) { return row.title == QStringLiteral("Show Find"); });
    ASSERT_NE(show, again.cend());
    show->action();
    EXPECT_EQ(workspace.viewState().navigatorTab(), NavigatorTab::Find);
    EXPECT_EQ(focusAsked, 1);

    // A new project searches again.
    find.setQuery(QStringLiteral("needle"));
    // Lets this search end first, so that the wait below can't mistake it for the one the new
    // project starts.
    ASSERT_TRUE(waitUntil([&] { return find.status() == FindModel::Status::finished; }));
    const QString project = kit.mkdir(QStringLiteral("other"));
    kit.write(QStringLiteral("other/a.R"), "needle\n");
    const quint64 generation = find.generation();
    workspace.openProject(QUrl::fromLocalFile(project));
    // All three conditions are needed. The old search is finished too, and the generation alone
    // rises before there are any results.
    ASSERT_TRUE(waitUntil([&] { return find.generation() > generation && find.status() == FindModel::Status::finished
                                       && find.results().size() == 1; }));
}

TEST(FindScreens, TabRowsReplaceMenuStatesAndAlert)
{
    Tab t;
    // The long name and line show how rows cope with text wider than the sidebar.
    t.kit.write(QStringLiteral("study/R/plots/a-very-long-file-name-for-the-figures-of-the-report.R"),
                "ggplot(cars, aes(speed, dist)) + geom_point() # the fit line follows, drawn with fit <- loess(dist ~ speed)\n");
    ASSERT_TRUE(t.search(QStringLiteral("fit")));
    // Selects the second match of analysis.R, so the screens include a selected row.
    t.find().setSelection(FindModel::rowID(t.find().results().at(0).matches.at(1)));
    test::inBothAppearances([&](const QString &suffix) {
        // The block runs once per appearance and ends with the replace row shown, so each run has
        // to hide it first.
        t.replacer().setShowsReplace(false);
        test::saveScreen(t.top, QStringLiteral("find-results") + suffix);
        t.replacer().setShowsReplace(true);
        t.replacer().setReplacement(QStringLiteral("model"));
        test::saveScreen(t.top, QStringLiteral("find-replace") + suffix);
        QMenu *menu = t.navigator()->scopeMenu();
        // `popup` returns at once, unlike `exec`, so the test can go on; the events processed next
        // let the menu appear before it is saved.
        menu->popup(t.navigator()->scopeButton()->mapToGlobal(QPoint(0, t.navigator()->scopeButton()->height())));
        QCoreApplication::processEvents();
        test::saveScreen(*menu, QStringLiteral("find-scope-menu") + suffix);
        menu->hide();
    });
    t.replacer().setShowsReplace(false);

    // Searching with the old results still listed, truncated, invalid.
    t.kit.write(QStringLiteral("study/many.R"), QByteArray("x ").repeated(5100));
    test::inBothAppearances([&](const QString &suffix) {
        // The run before this one ended with the option on, so it is turned off for the plain
        // query.
        t.find().setRegularExpression(false);
        t.find().setQuery(QStringLiteral("x"));
        // Saved straight after the query changes and before the wait, to catch the search while it
        // is running.
        test::saveScreen(t.top, QStringLiteral("find-searching") + suffix);
        ASSERT_TRUE(waitUntil([&] { return t.find().status() == FindModel::Status::finished; }));
        test::saveScreen(t.top, QStringLiteral("find-truncated") + suffix);
        t.find().setRegularExpression(true);
        t.find().setQuery(QStringLiteral("x("));
        test::saveScreen(t.top, QStringLiteral("find-invalid") + suffix);
        t.find().setQuery(QString());
        test::saveScreen(t.top, QStringLiteral("find-empty") + suffix);
    });

    // The Replace All question as the window shows it.
    Workspace::Services services = t.kit.services();
    // Without the kit's presenter the question comes up as a message box, which is what the screen
    // is meant to show.
    services.presenter = {};
    Workspace real(t.kit.preferences, services);
    real.setProjectURL(QUrl::fromLocalFile(t.root));
    real.findReplacer().setReplacement(QStringLiteral("model"));
    real.find().setQuery(QStringLiteral("fit"));
    real.find().search(0);
    ASSERT_TRUE(waitUntil([&] { return real.find().status() == FindModel::Status::finished; }));
    test::inBothAppearances([&](const QString &suffix) {
        // Must return while the box is still open, since the code that finds, saves and closes the
        // box comes after it.
        real.findReplacer().confirmReplaceAll();
        // A `QPointer` turns null if the box deletes itself when it closes, which the last wait in
        // this block allows for.
        QPointer<QMessageBox> box;
        // Top-level widgets can include a box that is already closed, so only a visible one is
        // accepted.
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *candidate = qobject_cast<QMessageBox *>(widget); candidate && candidate->isVisible())
                    box = candidate;
            return !box.isNull();
        }));
        test::saveScreen(*box.data(), QStringLiteral("find-replace-all-alert") + suffix);
        // Closes the question so that the next appearance can open its own.
        box->reject();
        ASSERT_TRUE(waitUntil([&] { return !box || !box->isVisible(); }));
    });
}

// Replace in Files over a script typed in and left for another tab: shown
// again, it holds the replace, and Edit › Undo names it, with the typing
// still below it.
TEST(FindScreens, ABackgroundScriptAfterReplaceInFiles)
{
    WindowTestKit kit;
    const QString root = kit.mkdir(QStringLiteral("study"));
    kit.write(QStringLiteral("study/clean.R"), "raw <- read.csv(\"raw.csv\")\nsummary(raw)\n");
    kit.write(QStringLiteral("study/model.R"), "fit <- lm(dist ~ speed, cars)\n");
    Workspace::Services services = kit.servicesWithEndingR();
    services.hooks.installMenuBar = WindowMenus::installer({});
    FindHooks::install(services.hooks);
    // The whole window is needed here, since its undo action and its switching between tabs are
    // part of the check.
    auto window = kit.window(false, &services);
    Workspace &workspace = window->workspace();
    workspace.setProject(QUrl::fromLocalFile(root));
    DocumentStore &documents = workspace.documents();
    for (const char *name : {"clean.R", "model.R"})
        documents.open(QUrl::fromLocalFile(root + u'/' + QLatin1String(name)));
    const std::shared_ptr<EditorDocument> clean = documents.script(QUrl::fromLocalFile(root + QStringLiteral("/clean.R")));
    const std::shared_ptr<EditorDocument> model = documents.script(QUrl::fromLocalFile(root + QStringLiteral("/model.R")));
    ASSERT_TRUE(clean && model);
    // Brings a script to the front and waits for its editor session. The pointer it returns is
    // good while that script stays in front; `session` is null once another one is shown.
    const auto showEditor = [&](const std::shared_ptr<EditorDocument> &script) {
        documents.setSelectedID(script->id());
        EXPECT_TRUE(waitUntil([&] { return script->controller().session() != nullptr; }));
        return script->controller().session();
    };
    EditorSession *typing = showEditor(clean);
    typing->setSelection({0, 0});
    typing->textView()->setFocus();
    // Adds a first line that exists only in the editor and not in the file, and contains the word
    // that is searched for below.
    QTest::keyClicks(typing->textView(), QStringLiteral("# raw data"));
    QTest::keyClick(typing->textView(), Qt::Key_Return);
    showEditor(model);
    // Waits until the script has no editor, which is the state this test is about. `typing` must
    // not be used from here on.
    ASSERT_TRUE(waitUntil([&] { return clean->controller().session() == nullptr; }));

    FindModel &find = workspace.find();
    window->findChild<QAction *>("findAndReplaceInFiles")->trigger();
    find.setQuery(QStringLiteral("raw"));
    workspace.findReplacer().setReplacement(QStringLiteral("survey"));
    find.search(0);
    ASSERT_TRUE(waitUntil([&] { return find.status() == FindModel::Status::finished; }, 30000));
    // The answer has to be ready before `confirmReplaceAll` asks its question.
    kit.answers = {0};
    workspace.findReplacer().confirmReplaceAll();
    ASSERT_TRUE(waitUntil([&] { return find.status() == FindModel::Status::finished; }, 30000));
    // All four occurrences have changed, among them the one in the typed line, so the search
    // worked on the script's current text and not on the file.
    EXPECT_EQ(clean->text(), QStringLiteral("# survey data\nsurvey <- read.csv(\"survey.csv\")\nsummary(survey)\n"));

    // A new session for the same script, which has to bring the undo history along with the text.
    EditorSession *shown = showEditor(clean);
    EXPECT_EQ(shown->undoNames().undoName(), QStringLiteral("Replace All"));
    QAction *undo = window->findChild<QAction *>("undo");
    ASSERT_NE(undo, nullptr);
    test::inBothAppearances([&](const QString &suffix) {
        // Gives the window time to update its undo item and to repaint in the new appearance.
        test::pumpEvents(50);
        EXPECT_TRUE(undo->isEnabled());
        test::saveScreen(*window, QStringLiteral("find-background-replace") + suffix);
    });
    undo->trigger();
    // The document's text follows the session, so pending changes are flushed before it is
    // compared.
    shown->flushPendingChanges();
    // One undo takes back the four replacements together and keeps the typed line, whose own undo
    // step is then next.
    EXPECT_EQ(clean->text(), QStringLiteral("# raw data\nraw <- read.csv(\"raw.csv\")\nsummary(raw)\n"));
    EXPECT_EQ(shown->undoNames().undoName(), QStringLiteral("Typing"));
}
