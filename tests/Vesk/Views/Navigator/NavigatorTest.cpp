// The navigator column over real folders: the file list's keys,
// activation and chevrons, its empty states, the tab bar, the filter bar
// and its menus, the column in the window with its View items and palette
// rows, and screens of it all.
#include "PathText.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/FileListModel.h"
#include "Panes/FileTreeModel.h"
#include "Shell/VeskApp.h"
#include "Shell/WindowMenus.h"
#include "Views/Navigator/FileRowView.h"
#include "Views/Navigator/FilesActionsMenu.h"
#include "Views/Navigator/FilesNavigator.h"
#include "Views/Navigator/NavigatorFilterBar.h"
#include "Views/Navigator/NavigatorFilterField.h"
#include "Keys/NavigatorTab.h"
#include "Views/Navigator/NavigatorTabBar.h"
#include "Views/Navigator/NavigatorTabButton.h"
#include "Views/Navigator/NavigatorView.h"
#include "Views/Palette/PaletteCommands.h"
#include "Views/WindowColumns.h"

#include "../../Screens.h"
#include "WindowTestKit.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QLayout>
#include <QListView>
#include <QMimeData>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

// A project folder with a little tree in it, and its workspace.
struct Project {
    // Declared first because the next two members are initialised from it, in declaration order.
    // Destruction runs the other way, so the workspace goes before the kit that made it.
    WindowTestKit kit;
    QString root = kit.mkdir(QStringLiteral("study"));
    std::unique_ptr<Workspace> workspace = kit.workspace();
    // The navigator's clock in milliseconds. It stands still until a test adds to it, so intervals
    // are exact and no test has to sleep.
    qint64 now = 10000;

    // Builds nine entries below the root: five directly in it, raw and cars.csv in data, the
    // survey file in data/raw and model.R in R. The row counts in the tests rest on this, so a
    // file added here shifts them.
    Project()
    {
        kit.mkdir(QStringLiteral("study/data/raw"));
        kit.write(QStringLiteral("study/data/raw/survey-2024-final-cleaned-version.csv"), "a,b\n");
        kit.write(QStringLiteral("study/data/cars.csv"), "a,b\n");
        kit.mkdir(QStringLiteral("study/R"));
        kit.write(QStringLiteral("study/R/model.R"), "fit <- lm(dist ~ speed, cars)\n");
        kit.write(QStringLiteral("study/analysis.R"), "summary(cars)\n");
        kit.write(QStringLiteral("study/report.Rmd"), "# Report\n");
        kit.write(QStringLiteral("study/figure.png"), "");
        // Set after the files are written, so a listing of the root finds the whole tree.
        workspace->setProjectURL(QUrl::fromLocalFile(root));
    }
    QString path(const QString &name) const { return root + u'/' + name; }
    FileTreeModel &tree() { return workspace->files(); }
    // The clock passed in captures this Project, so the navigator must not outlive it; tests
    // declare the Project first. It returns once the root listing is in, so callers can compare
    // rows straight away.
    std::unique_ptr<FilesNavigator> navigator()
    {
        auto made = std::make_unique<FilesNavigator>(*workspace, nullptr, [this] { return now; });
        made->resize(250, 400);
        made->show();
        // An EXPECT, since gtest's ASSERT macros return without a value and don't compile in a
        // function that returns one.
        EXPECT_TRUE(waitUntil([&] { return !tree().isLoadingRoot(); }));
        return made;
    }
    // Expanding takes effect at once but the listing arrives later, so this waits for it and
    // returns whether it came. Callers assert on the result before they count rows.
    bool open(const QString &folder)
    {
        tree().setExpanded(folder, true);
        return waitUntil([&] { return tree().listings().contains(folder); });
    }
    // A script with no file yet gives an empty string instead of being skipped, so the size of the
    // list is still the number of open scripts.
    QStringList openScripts() const
    {
        QStringList paths;
        for (const std::shared_ptr<EditorDocument> &script : workspace->documents().scripts())
            paths.append(script->url() ? script->url()->toLocalFile() : QString());
        return paths;
    }
};

// Indents each name by two spaces per level, so one comparison checks order, names and nesting: a
// file at depth 2 comes out with four spaces before its name.
QStringList shownRows(const FileListModel &rows)
{
    QStringList out;
    for (const FileRow &row : rows.rows())
        out.append(QString(row.depth * 2, u' ') + row.item.name());
    return out;
}

// The key went to the list's own handling when the list saw it.
void press(FilesNavigator &navigator, Qt::Key key)
{
    QTest::keyClick(navigator.list(), key);
}

// Separators keep their place as "-", so an index into this list is also the index into the menu's
// actions(), which the tests use to trigger items.
QStringList titles(const QMenu &menu)
{
    QStringList out;
    for (const QAction *action : menu.actions())
        out.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

} // namespace

// The steps share one navigator and build on each other: the open folders, the open script and the
// clock carry over from one block to the next.
TEST(FilesNavigator, KeysFollowTheTableAndActivationOpensFilesAndTogglesFolders)
{
    Project p;
    auto navigator = p.navigator();
    FileListModel &rows = navigator->rows();
    // Folders come before files, and case doesn't count: by character code "R" would sort before
    // "data".
    EXPECT_EQ(shownRows(rows), (QStringList{"data", "R", "analysis.R", "figure.png", "report.Rmd"}));
    navigator->list()->setFocus();

    // Nothing selected: Return, Right and Left go on to the list.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Right, Qt::Key_Left}) {
        // Cleared on every round, because a key that goes on to the list may move its current row
        // and so leave something selected for the next key.
        p.tree().setSelection(std::nullopt);
        press(*navigator, key);
        EXPECT_TRUE(p.tree().expanded().isEmpty());
    }

    // Right opens a closed folder, and again does nothing.
    p.tree().setSelection(p.path("data"));
    press(*navigator, Qt::Key_Right);
    // Five rows at the root plus raw and cars.csv. The wait is for the folder's listing, which is
    // read after the key is handled.
    ASSERT_TRUE(waitUntil([&] { return rows.rowCount() == 7; }));
    EXPECT_EQ(shownRows(rows),
              (QStringList{"data", "  raw", "  cars.csv", "R", "analysis.R", "figure.png", "report.Rmd"}));
    press(*navigator, Qt::Key_Right);
    EXPECT_EQ(rows.rowCount(), 7);
    // Left on a file in a folder selects the folder; on the open folder
    // closes it; directly under the root it goes on.
    p.tree().setSelection(p.path("data/cars.csv"));
    // Left takes two presses to close a folder from a file inside it: this one only moves the
    // selection up, and the folder stays open until the next.
    press(*navigator, Qt::Key_Left);
    EXPECT_EQ(p.tree().selection(), p.path("data"));
    EXPECT_TRUE(p.tree().isExpanded(p.path("data")));
    press(*navigator, Qt::Key_Left);
    EXPECT_FALSE(p.tree().isExpanded(p.path("data")));
    // The list's own Left may move the row; nothing opens or closes.
    press(*navigator, Qt::Key_Left);
    EXPECT_TRUE(p.tree().expanded().isEmpty());

    // Right on a file goes on; Return opens it through the document store.
    p.tree().setSelection(p.path("analysis.R"));
    press(*navigator, Qt::Key_Right);
    EXPECT_TRUE(p.tree().expanded().isEmpty());
    // Selected again because the Right above went on to the list, which may have moved the
    // selection.
    p.tree().setSelection(p.path("analysis.R"));
    press(*navigator, Qt::Key_Return);
    // Opening finishes later, hence the wait. The whole list is compared, so a second document
    // would fail it too.
    ASSERT_TRUE(waitUntil([&] { return p.openScripts() == QStringList{p.path("analysis.R")}; }));

    // Return on a folder toggles it, guarded against a quick repeat of the
    // same item only.
    p.now += 1000;
    p.tree().setSelection(p.path("R"));
    press(*navigator, Qt::Key_Return);
    EXPECT_TRUE(p.tree().isExpanded(p.path("R")));
    // The Return on R was at 11000, which makes this 11399. That is 399 ms later, one short of the
    // guard's 400, so the repeat on R is dropped while data, a different item, still toggles.
    p.now += 399;
    navigator->activate(p.path("R"));
    EXPECT_TRUE(p.tree().isExpanded(p.path("R"))) << "a repeat within 0.4 s";
    navigator->activate(p.path("data"));
    EXPECT_TRUE(p.tree().isExpanded(p.path("data"))) << "another item is not guarded";
    // Now 11799, exactly 400 ms after data was toggled. The guard covers less than 400 ms, so this
    // activation counts and closes the folder.
    p.now += 400;
    navigator->activate(p.path("data"));
    EXPECT_FALSE(p.tree().isExpanded(p.path("data")));

    // While a row is being renamed the keys do nothing.
    p.tree().setSelection(p.path("report.Rmd"));
    p.tree().setRenaming(p.path("report.Rmd"));
    // Puts the clock well past the guard, so that only the renaming can be what stops the Return.
    p.now += 1000;
    press(*navigator, Qt::Key_Return);
    EXPECT_EQ(p.openScripts().size(), 1);

    // An item that is not listed does nothing.
    navigator->activate(p.path("nowhere.R"));
    EXPECT_EQ(p.openScripts().size(), 1);
}

TEST(FilesNavigator, ChevronsToggleWithoutSelectingAndSelectionIsBound)
{
    Project p;
    auto navigator = p.navigator();
    QListView *list = navigator->list();
    // Row 0 stays where it is when data opens, since its children are inserted below it, so this
    // rectangle serves for all the clicks that follow.
    const QRect dataRow = list->visualRect(navigator->rows().index(0));
    // The row view itself says where the chevron is, for a row at depth 0, so the click follows a
    // change in the drawing.
    const QPoint chevron = FileRowView::disclosureRect(dataRow, 0).center();
    // Sent to the viewport, which is the widget that receives an item view's mouse events and
    // whose coordinates visualRect() uses.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chevron);
    EXPECT_TRUE(p.tree().isExpanded(p.path("data")));
    EXPECT_EQ(p.tree().selection(), std::nullopt);
    // The clock hasn't moved since the first click, yet this one closes the folder: the guard
    // against quick repeats doesn't apply to chevrons.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chevron);
    EXPECT_FALSE(p.tree().isExpanded(p.path("data")));

    // A click on the name selects the row, and the tree's selection selects
    // the row in the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, dataRow.center() + QPoint(40, 0));
    EXPECT_EQ(p.tree().selection(), p.path("data"));
    p.tree().setSelection(p.path("analysis.R"));
    ASSERT_EQ(list->selectionModel()->selectedIndexes().size(), 1);
    // data is closed again, so the rows are data, R, analysis.R, and the file is at 2.
    EXPECT_EQ(list->selectionModel()->selectedIndexes().first().row(), 2);

    // The tooltip abbreviates the home folder; a drag carries the file URL.
    const QModelIndex analysis = navigator->rows().index(2);
    EXPECT_EQ(analysis.data(Qt::ToolTipRole).toString(),
              PathText::abbreviatingHome(p.path("analysis.R"), QDir::homePath()));
    // mimeData() hands over a new object that the caller has to delete.
    std::unique_ptr<QMimeData> drag(navigator->rows().mimeData({analysis}));
    EXPECT_EQ(drag->urls(), QList<QUrl>{QUrl::fromLocalFile(p.path("analysis.R"))});
    EXPECT_FALSE(list->acceptDrops());
}

TEST(FilesNavigator, EmptyStatesAndTheFilteredList)
{
    Project p;
    auto navigator = p.navigator();
    ASSERT_TRUE(p.open(p.path("data")));
    ASSERT_TRUE(p.open(p.path("data/raw")));
    // Closed again on purpose: the filter below has to find the survey file inside a folder that
    // the tree holds closed.
    p.tree().setExpanded(p.path("data"), false);

    // The blanks around the word are ignored. The match lies two folders down, and both folders
    // are listed above it to show where it is.
    p.workspace->viewState().setNavigatorFilter(QStringLiteral("  survey "));
    EXPECT_EQ(shownRows(navigator->rows()),
              (QStringList{"data", "  raw", "    survey-2024-final-cleaned-version.csv"}));
    // The filtered row is drawn open although the tree has data closed, so a filter shows its
    // matches without changing what the user has expanded.
    EXPECT_TRUE(navigator->rows().row(0).isExpanded);
    // Nothing to say until the folders not opened yet have been read.
    p.workspace->viewState().setNavigatorFilter(QStringLiteral("zzz"));
    // R hasn't been opened here, so it may still hold a match. The state is read before the event
    // loop runs again, while the search is still going.
    EXPECT_EQ(navigator->emptyState(), QStringLiteral("spinner"));
    ASSERT_TRUE(waitUntil([&] { return !navigator->rows().isSearching(); }));
    EXPECT_EQ(navigator->emptyState(), QStringLiteral("No matches"));
    p.workspace->viewState().setNavigatorFilter(QString());
    EXPECT_EQ(navigator->emptyState(), QString());

    // An empty folder, and one that cannot be read, once listed; a filter
    // of blanks over it is no filter.
    WindowTestKit kit;
    auto empty = kit.workspace();
    empty->setProjectURL(QUrl::fromLocalFile(kit.mkdir(QStringLiteral("empty"))));
    empty->viewState().setNavigatorFilter(QStringLiteral(" \t"));
    FilesNavigator emptyNavigator(*empty);
    EXPECT_EQ(emptyNavigator.emptyState(), QStringLiteral("spinner"));
    ASSERT_TRUE(waitUntil([&] { return !empty->files().isLoadingRoot(); }));
    // If the blanks counted as a filter this would say "No matches".
    EXPECT_EQ(emptyNavigator.emptyState(), QStringLiteral("Empty folder"));
    // The same navigator follows its workspace to a new root. This folder is never created, so its
    // listing fails and ends in the same message as an empty one.
    empty->setProjectURL(QUrl::fromLocalFile(kit.path(QStringLiteral("missing"))));
    ASSERT_TRUE(waitUntil([&] { return !empty->files().isLoadingRoot(); }));
    EXPECT_EQ(emptyNavigator.emptyState(), QStringLiteral("Empty folder"));
}

TEST(FilesNavigator, ABandOfRowsChangesInPlaceWhenAFolderChangesOnDisk)
{
    Project p;
    auto navigator = p.navigator();
    ASSERT_TRUE(p.open(p.path("R")));
    FileListModel &rows = navigator->rows();
    // Connected after R has been opened, so the counts cover the change on disk and not the rows
    // that opening inserted.
    int reset = 0;
    QObject::connect(&rows, &QAbstractItemModel::modelReset, [&] { ++reset; });
    QList<std::pair<int, int>> inserted;
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted.append({first, last}); });
    // Nothing here asks for a refresh; the tree has to notice the new file by itself. There are
    // six rows before it and seven after.
    p.kit.write(QStringLiteral("study/R/plots.R"), "");
    ASSERT_TRUE(waitUntil([&] { return rows.rowCount() == 7; }));
    EXPECT_EQ(shownRows(rows), (QStringList{"data", "R", "  model.R", "  plots.R", "analysis.R", "figure.png",
                                            "report.Rmd"}));
    // One insertion at index 3, after data, R and model.R. A model reset would give the same rows
    // but drop the list's selection and indexes, so the count of resets has to stay 0.
    EXPECT_EQ(inserted, (QList<std::pair<int, int>>{{3, 3}}));
    EXPECT_EQ(reset, 0);
}

TEST(NavigatorShell, TabBarFilterBarAndTheirMenus)
{
    Project p;
    NavigatorView view(*p.workspace);
    view.resize(250, 500);
    view.show();
    // A new window starts on Workspace.
    EXPECT_EQ(p.workspace->viewState().navigatorTab(), NavigatorTab::Workspace);
    EXPECT_EQ(view.paneTab(), NavigatorTab::Workspace);
    const QList<NavigatorTabButton *> &buttons = view.tabBar()->buttons();
    ASSERT_GE(buttons.size(), 3);
    EXPECT_EQ(buttons[1]->tab(), NavigatorTab::Workspace);
    EXPECT_TRUE(buttons[1]->isSelected());
    EXPECT_FALSE(buttons[0]->isSelected());
    // The widget at the end of the filter bar depends on the tab: the map toggle here, the files
    // actions menu once Files is selected.
    EXPECT_EQ(view.filterBar()->tail()->objectName(),
              QStringLiteral("workspaceMapToggle"));
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(view.paneTab(), NavigatorTab::Files);
    ASSERT_NE(qobject_cast<FilesNavigator *>(view.pane()), nullptr);
    ASSERT_EQ(buttons.size(), NavigatorTabs::count);
    EXPECT_TRUE(buttons[0]->isSelected());
    EXPECT_EQ(buttons[0]->symbolName(), QStringLiteral("folder.fill"));
    EXPECT_EQ(buttons[0]->symbolColor(), QColor(Qt::white));
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Files"));

    // Clicking the shown tab keeps its pane.
    QPointer<QWidget> pane = view.pane();
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(p.workspace->viewState().navigatorTab(), NavigatorTab::Files);
    EXPECT_EQ(view.pane(), pane.data());

    // The field edits the workspace's filter, with its clear button while
    // there is text; the text outlives the column.
    NavigatorFilterField *field = view.filterBar()->filterField();
    EXPECT_EQ(field->field()->focusPolicy(), Qt::ClickFocus);
    // isHidden() tells whether the button itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(field->clearButton()->isHidden());
    QTest::keyClicks(field->field(), QStringLiteral("model"));
    EXPECT_EQ(p.workspace->viewState().navigatorFilter(), QStringLiteral("model"));
    EXPECT_FALSE(field->clearButton()->isHidden());
    {
        // A second view on the same workspace gets the text from the view state, which is how the
        // filter survives when the column is torn down and built again.
        NavigatorView again(*p.workspace);
        EXPECT_EQ(again.filterBar()->filterField()->field()->text(), QStringLiteral("model"));
    }
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(p.workspace->viewState().navigatorFilter(), QString());
    EXPECT_TRUE(field->clearButton()->isHidden());

    // The Add menu, and the files actions that follow the tree.
    view.filterBar()->rebuildFileItems();
    EXPECT_EQ(titles(*view.filterBar()->addMenu()),
              (QStringList{"New R Script", "New R Markdown", "New Quarto Document", "-", "New File", "New Folder", "-",
                           "Open\u2026", "Open Folder\u2026"}));
    // Index 1 is New R Markdown. The name checked below is the one suggested for the new script,
    // not the report.Rmd in the project folder.
    view.filterBar()->addMenu()->actions().at(1)->trigger();
    const std::optional<OpenItem> selected = p.workspace->documents().selected();
    ASSERT_TRUE(selected && selected->isScript());
    EXPECT_EQ(selected->script()->suggestedName(), QStringLiteral("report.Rmd"));

    auto *actions = qobject_cast<FilesActionsMenu *>(view.filterBar()->tail());
    ASSERT_NE(actions, nullptr);
    actions->rebuild();
    EXPECT_EQ(titles(*actions->menu()),
              (QStringList{"New File", "New Folder", "-", "Refresh", "Collapse All", "Show in File Manager"}));
    // Index 4, counting the separator, is Collapse All. No folder is open yet, so there is nothing
    // to collapse.
    EXPECT_FALSE(actions->menu()->actions().at(4)->isEnabled());
    ASSERT_TRUE(p.open(p.path("R")));
    // The enabled states are set by rebuild(), so the menu has to be rebuilt after the folder
    // opens.
    actions->rebuild();
    // An ASSERT, because triggering a disabled action does nothing and the check after it would
    // then fail for a misleading reason.
    ASSERT_TRUE(actions->menu()->actions().at(4)->isEnabled());
    actions->menu()->actions().at(4)->trigger();
    EXPECT_TRUE(p.tree().expanded().isEmpty());
    actions->menu()->actions().at(5)->trigger();
    EXPECT_EQ(p.kit.shownInFileManager, QStringList{p.root});

    FileTreeModel rootless;
    EXPECT_EQ(rootless.root(), std::nullopt);
}

TEST(NavigatorShell, TheColumnInTheWindowWithItsMenuItemsAndPaletteRows)
{
    WindowTestKit kit;
    Workspace::Services services = kit.servicesWithEndingR();
    // The hook has to be in the services before the window is made from them; the View menu and
    // its shortcuts below depend on it.
    services.hooks.installMenuBar = WindowMenus::installer({});
    auto window = kit.window(false, &services);
    QApplication::setActiveWindow(window.get());
    // Qt delivers shortcuts only to the active window, so the Ctrl+number keys below need this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Workspace &workspace = window->workspace();
    auto *navigator = window->findChild<NavigatorView *>();
    ASSERT_NE(navigator, nullptr);
    EXPECT_TRUE(navigator->isVisible());
    EXPECT_EQ(navigator->width(), int(WindowColumns::sidebarIdeal));

    // Ctrl+1 selects Files; the View menu has it after Hide Sidebar.
    QMenu *view = window->findChild<QAction *>("viewMenu")->menu();
    const QStringList items = titles(*view);
    const qsizetype sidebar = items.indexOf(QStringLiteral("Hide Sidebar"));
    // Above 1 rather than just found: indexOf() gives -1 for a missing item, and the checks below
    // read the two entries before this one.
    ASSERT_GT(sidebar, 1);
    // The assistant's switch opens the group.
    EXPECT_EQ(items.at(sidebar - 2), QStringLiteral("-"));
    EXPECT_EQ(items.at(sidebar - 1), QStringLiteral("Show Assistant"));
    EXPECT_EQ(items.at(sidebar + 1), QStringLiteral("Files"));
    // Goes to other tabs first, so that Ctrl+1 further down has a change to make.
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(workspace.viewState().navigatorTab(), NavigatorTab::Workspace);
    QTest::keyClick(window.get(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(workspace.viewState().navigatorTab(), NavigatorTab::Debug);
    EXPECT_TRUE(items.contains(QStringLiteral("Workspace")));
    EXPECT_TRUE(items.contains(QStringLiteral("Debugger")));
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(workspace.viewState().navigatorTab(), NavigatorTab::Files);

    // Hiding the column raises the inspector's maximum; a tab's item or
    // row shows it again.
    const double before = window->inspectorMaximum();
    QAction *toggle = window->findChild<QAction *>("toggleSidebarColumn");
    toggle->trigger();
    EXPECT_FALSE(workspace.viewState().showSidebar());
    EXPECT_FALSE(navigator->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Sidebar"));
    EXPECT_GT(window->inspectorMaximum(), before);
    // Leaves Files, so the palette row has to change the tab as well as bring the column back.
    workspace.viewState().setNavigatorTab(NavigatorTab::Workspace);
    const QList<PaletteItem> rows = PaletteCommands::items(workspace);
    const auto files = std::find_if(rows.cbegin(), rows.cend(),
                                    [](const PaletteItem &row) { return row.title == QStringLiteral("Show Files"); });
    // The iterator is dereferenced next, so a missing row has to end the test here.
    ASSERT_NE(files, rows.cend());
    EXPECT_EQ(files->symbol, QStringLiteral("folder"));
    files->action();
    EXPECT_EQ(workspace.viewState().navigatorTab(), NavigatorTab::Files);
    EXPECT_TRUE(workspace.viewState().showSidebar());
    EXPECT_TRUE(navigator->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide Sidebar"));
}

TEST(NavigatorShell, ActivationChecksTheDiskThenRefreshesTheOpenFolders)
{
    WindowTestKit kit;
    VeskApp::Options options;
    options.services = kit.services();
    // Replaces termination with a no-op, so the app can't end the test process.
    options.terminate = [] {};
    VeskApp app(kit.preferences, options);
    const QString project = kit.mkdir(QStringLiteral("live"));
    kit.mkdir(QStringLiteral("live/sub"));
    WorkspaceWindow *window = app.launch({project});
    ASSERT_TRUE(waitUntil([&] { return window->hasStarted(); }));
    // The file list roots the tree.
    window->workspace().viewState().setNavigatorTab(NavigatorTab::Files);
    FileTreeModel &tree = window->workspace().files();
    ASSERT_TRUE(waitUntil([&] { return !tree.isLoadingRoot(); }));
    tree.setExpanded(project + QStringLiteral("/sub"), true);
    ASSERT_TRUE(waitUntil([&] { return tree.listings().contains(project + QStringLiteral("/sub")); }));
    // Taken once both the root and sub are listed, so no first read is still to be started and
    // counted below.
    const qint64 reads = tree.readsStarted();
    app.applicationStateChanged(Qt::ApplicationActive);
    // One read for the root and one for sub, the only open folder. Reads are counted when they
    // start, so there is no need to wait for them to finish.
    EXPECT_EQ(tree.readsStarted(), reads + 2);
    app.applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(tree.readsStarted(), reads + 2);
}

TEST(NavigatorScreens, TreeFilteredMenusEmptyAndLoading)
{
    Project p;
    p.workspace->viewState().setNavigatorTab(NavigatorTab::Files);
    NavigatorView view(*p.workspace);
    // The narrowest the column gets, which puts the long survey file name, two levels deep, under
    // the most pressure.
    view.resize(int(WindowColumns::sidebarMin), 420);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !p.tree().isLoadingRoot(); }));
    ASSERT_TRUE(p.open(p.path("data")));
    ASSERT_TRUE(p.open(p.path("data/raw")));
    p.tree().setSelection(p.path("data/cars.csv"));
    // All five root rows, raw and cars.csv in data, and the survey file in raw.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<FilesNavigator *>(view.pane())->rows().rowCount() == 8; }));
    auto *files = qobject_cast<FilesNavigator *>(view.pane());
    files->list()->setFocus();
    QApplication::setActiveWindow(&view);

    WindowTestKit kit;
    auto empty = kit.workspace();
    empty->setProjectURL(QUrl::fromLocalFile(kit.mkdir(QStringLiteral("empty"))));
    empty->viewState().setNavigatorTab(NavigatorTab::Files);
    NavigatorView emptyView(*empty);
    emptyView.resize(int(WindowColumns::sidebarMin), 260);

    // The body runs once per appearance on the same views, so it has to put back the filter and
    // the limit it changes. An ASSERT inside it leaves only this lambda, not the test.
    test::inBothAppearances([&](const QString &suffix) {
        test::saveScreen(view, QStringLiteral("navigator-tree") + suffix);
        p.workspace->viewState().setNavigatorFilter(QStringLiteral("csv"));
        ASSERT_TRUE(waitUntil([&] { return !files->rows().isSearching(); }));
        test::saveScreen(view, QStringLiteral("navigator-filtered") + suffix);
        // A walk that stops at its cap says so under the rows.
        p.tree().setWholeTreeLimit(3);
        p.workspace->viewState().setNavigatorFilter(QStringLiteral("c"));
        ASSERT_TRUE(waitUntil([&] { return !files->rows().isSearching(); }));
        EXPECT_TRUE(files->searchNote()->isVisible());
        test::saveScreen(view, QStringLiteral("navigator-filter-capped") + suffix);
        // Put back for the next appearance, whose "csv" screen must not be capped.
        p.tree().setWholeTreeLimit(FileTreeModel::wholeTreeCap);
        p.workspace->viewState().setNavigatorFilter(QString());
        view.filterBar()->rebuildFileItems();
        QMenu *add = view.filterBar()->addMenu();
        // The menu is never popped up, so it has to be polished and sized by hand before it is
        // grabbed.
        add->ensurePolished();
        add->adjustSize();
        test::saveScreen(*add, QStringLiteral("navigator-add-menu") + suffix);
        auto *actions = qobject_cast<FilesActionsMenu *>(view.filterBar()->tail());
        actions->rebuild();
        actions->menu()->adjustSize();
        test::saveScreen(*actions->menu(), QStringLiteral("navigator-files-actions") + suffix);
        ASSERT_TRUE(waitUntil([&] { return !empty->files().isLoadingRoot(); }));
        test::saveScreen(emptyView, QStringLiteral("navigator-empty") + suffix);
        // Grabbed before the first listing can arrive: it is applied by a
        // queued call.
        auto loading = kit.workspace();
        // The folder already exists from above, but the workspace is new on each pass, because the
        // spinner shows only until a workspace's first listing is in.
        loading->setProjectURL(QUrl::fromLocalFile(kit.path(QStringLiteral("empty"))));
        loading->viewState().setNavigatorTab(NavigatorTab::Files);
        NavigatorView loadingView(*loading);
        loadingView.resize(int(WindowColumns::sidebarMin), 260);
        // Lays the view out directly. Running the event loop to get the same result would also let
        // the listing in and lose the spinner.
        loadingView.layout()->activate();
        EXPECT_EQ(qobject_cast<FilesNavigator *>(loadingView.pane())->emptyState(), QStringLiteral("spinner"));
        EXPECT_TRUE(loadingView.grab().save(test::screensFolder() + QStringLiteral("/navigator-loading") + suffix +
                                            QStringLiteral(".png")));
    });
}
