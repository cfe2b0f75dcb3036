/*
 * Tests the list of keyboard shortcuts in three layers: the static table, the search over it, and
 * the widgets that show it. The table test pins groups, order and key caps as literals, so a
 * change to the table has to be repeated here. The search test calls the filter directly on that
 * table, while the view test checks the same filtering through the widgets left visible. The
 * window tests share one window that deletes itself on closing, so each of them ends by closing it
 * and waiting until it is gone.
 */
#include "Views/Shortcuts/KeyCap.h"
#include "Views/Shortcuts/ShortcutsView.h"
#include "Views/Shortcuts/ShortcutsWindow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "../../Screens.h"

using namespace vesk;

namespace {

QStringList titles(const QList<ShortcutGroup> &groups)
{
    QStringList result;
    for (const ShortcutGroup &group : groups)
        result << group.title;
    return result;
}

QStringList actions(const ShortcutGroup &group)
{
    QStringList result;
    for (const Shortcut &shortcut : group.items)
        result << shortcut.action;
    return result;
}

// The pointer goes into the list passed in, so that list must stay alive and unchanged while the
// result is used. Null means no group has the title, which is how the search test sees that a
// group was dropped.
const ShortcutGroup *group(const QList<ShortcutGroup> &groups, const QString &title)
{
    for (const ShortcutGroup &g : groups) {
        if (g.title == title)
            return &g;
    }
    return nullptr;
}

} // namespace

TEST(ShortcutsView, TheTableInItsOrderWithTheBindingsKeys)
{
    const QList<ShortcutGroup> &groups = ShortcutsView::groups();
    EXPECT_EQ(titles(groups), (QStringList{"Run", "Editing", "Console", "Find", "View", "Debugger", "Assistant",
                                           "Files and windows"}));
    // 8 + 9 + 3 + 6 + 15 + 5 + 1 + 10 rows, in the order of the titles above, make 57. The view
    // test expects the same number of rows on screen.
    qsizetype rows = 0;
    for (const ShortcutGroup &g : groups) {
        rows += g.items.size();
        for (const Shortcut &s : g.items)
            EXPECT_FALSE(s.keys.isEmpty()) << s.action.toStdString();
    }
    EXPECT_EQ(rows, 57);

    EXPECT_EQ(actions(*group(groups, "Run")),
              (QStringList{"Run line or selection", "Run section or chunk", "Run to cursor", "Run all",
                           "Source or knit", "Interrupt R", "Restart R", "Clear console"}));
    EXPECT_EQ(actions(*group(groups, "Editing")),
              (QStringList{"Assignment arrow <-", "Pipe |>", "Complete", "Comment or uncomment lines",
                           "Shift lines right or left", "Reindent lines", "Insert chunk", "Go to line",
                           "Write or change code with the assistant"}));
    EXPECT_EQ(actions(*group(groups, "Console")),
              (QStringList{"Run the input", "New line", "Previous or next command"}));
    EXPECT_EQ(actions(*group(groups, "Find")),
              (QStringList{"Find", "Find and replace", "Find next or previous", "Use selection for find",
                           "Find in files", "Find and replace in files"}));
    EXPECT_EQ(actions(*group(groups, "View")),
              (QStringList{"Command palette", "Show assistant or navigator", "Show or hide inspector", "Show Files",
                           "Show Workspace", "Show Packages", "Show History", "Show Debugger", "Show Find",
                           "Show Plots", "Show Help", "Show Viewer", "Focus editor", "Focus console",
                           "Next or previous tab"}));
    EXPECT_EQ(actions(*group(groups, "Debugger")),
              (QStringList{"Next line", "Step into", "Finish function", "Continue", "Stop debugging"}));
    EXPECT_EQ(actions(*group(groups, "Assistant")), QStringList{"Ask the analyst"});
    EXPECT_EQ(actions(*group(groups, "Files and windows")),
              (QStringList{"New script", "New window", "Open", "Open folder", "Save", "Save as", "Save all",
                           "Close tab", "Close window", "Settings"}));

    // Key caps in the platform's text, two where a row has two shortcuts.
    const ShortcutGroup &view = *group(groups, "View");
    // The indexes follow the row order checked above, so a row inserted earlier in the group moves
    // them.
    EXPECT_EQ(view.items[8], (Shortcut{"Show Find", {"Ctrl+6"}}));
    EXPECT_EQ(view.items[11], (Shortcut{"Show Viewer", {"Ctrl+Alt+3"}}));
    EXPECT_EQ(view.items[14], (Shortcut{"Next or previous tab", {"Ctrl+Shift+]", "Ctrl+Shift+["}}));
    EXPECT_EQ(group(groups, "Run")->items[7], (Shortcut{"Clear console", {"Alt+L"}}));
    EXPECT_EQ(group(groups, "Console")->items[0], (Shortcut{"Run the input", {"Return"}}));
}

TEST(ShortcutsView, Search)
{
    const QList<ShortcutGroup> &all = ShortcutsView::groups();
    struct Case {
        const char *name;
        QString query;
        // Group title, then its rows; an empty row list means the whole group.
        QList<std::pair<QString, QStringList>> expected;
    };
    // Stands for "this group came back unfiltered", so the cases need not repeat every row of it.
    const QStringList wholeGroup;
    const Case cases[] = {
        {"blanks show everything", " \t  ", {}},
        {"a group title keeps the group whole; rows elsewhere match too", "find",
         {{"Find", wholeGroup}, {"View", {"Show Find"}}}},
        {"case does not matter", "RUN",
         {{"Run", wholeGroup}, {"Console", {"Run the input"}}}},
        {"spaces and tabs around are trimmed", "\t run  ",
         {{"Run", wholeGroup}, {"Console", {"Run the input"}}}},
        {"a line break is not trimmed", "run\n", {}},
        {"key caps match", "Ctrl+K", {{"View", {"Command palette"}}}},
        {"either of two caps matches", "ctrl+shift+g", {{"Find", {"Find next or previous"}}}},
        {"nothing", "zebra", {}},
    };
    // For "RUN" the Run group must come back with rows such as "Source or knit", which do not hold
    // the word themselves; the title alone keeps them. Console has no such title and keeps only
    // its matching row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ShortcutGroup> result = ShortcutsView::filtered(all, c.query);
        // Blank queries are compared with the full table here, so the empty expected list in their
        // case is not used. For the other cases an empty list does mean that no group is left.
        if (c.query.trimmed().isEmpty()) {
            EXPECT_EQ(result, all);
            continue;
        }
        QList<std::pair<QString, QStringList>> got;
        for (const ShortcutGroup &g : result)
            got.append({g.title, g == *group(all, g.title) ? wholeGroup : actions(g)});
        EXPECT_EQ(got, c.expected);
    }

    // A single letter finds actions and caps that hold it, in either case.
    const QList<ShortcutGroup> k = ShortcutsView::filtered(all, "k");
    // "Command palette" has no k in its text and is found through its cap Ctrl+K; the two rows
    // below match by their action.
    EXPECT_TRUE(actions(*group(k, "View")).contains("Command palette"));
    EXPECT_TRUE(actions(*group(k, "View")).contains("Show Packages"));
    EXPECT_TRUE(actions(*group(k, "Editing")).contains("Insert chunk"));
    // A group with no matching row is left out altogether, not returned empty.
    EXPECT_EQ(group(k, "Debugger"), nullptr);
}

TEST(ShortcutsView, FiltersItsRowsAndNamesAFruitlessQuery)
{
    ShortcutsView view;
    view.resize(600, 660);
    view.show();
    // Counts rows by their key caps. Only the cap at index 1 of its row's layout counts, so a row
    // with two caps is one row, not two. A change to the order of widgets in a row would change
    // this count.
    const auto shownRows = [&] {
        int count = 0;
        for (const KeyCap *cap : view.findChildren<KeyCap *>()) {
            if (cap->isVisibleTo(&view) && cap->parentWidget()->layout()->indexOf(cap) == 1)
                ++count;
        }
        return count;
    };
    EXPECT_EQ(shownRows(), 57);
    view.setQuery("find");
    // The six rows of the Find group and "Show Find" from View.
    EXPECT_EQ(shownRows(), 7);
    EXPECT_TRUE(view.noResultsText().isEmpty());
    view.setQuery("  zebra ");
    EXPECT_EQ(shownRows(), 0);
    // The message quotes the query without the blanks around it.
    EXPECT_EQ(view.noResultsText(), QStringLiteral("No Results for \u201Czebra\u201D"));
    view.setQuery("");
    EXPECT_EQ(shownRows(), 57);
}

TEST(ShortcutsWindow, OneWindowThatClosesOnCtrlW)
{
    // A QPointer, because the window is destroyed on closing and the end of the test waits for the
    // pointer to turn null.
    QPointer<ShortcutsWindow> window = ShortcutsWindow::showShared();
    EXPECT_EQ(ShortcutsWindow::showShared(), window.data());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Keyboard Shortcuts"));
    EXPECT_EQ(window->size(), QSize(600, 660));
    EXPECT_EQ(window->minimumSize(), QSize(600, 360));
    EXPECT_EQ(window->searchField()->placeholderText(), QStringLiteral("Search shortcuts"));
    // Qt matches window shortcuts against the active window, and the test ends with Ctrl+W, so it
    // does not go on before activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    test::inBothAppearances([&](const QString &suffix) {
        // The previous pass leaves "run" in the field, so each appearance starts from an empty
        // search.
        window->searchField()->clear();
        QCoreApplication::processEvents();
        // Section titles follow a switch of the appearance.
        const QLabel *run = nullptr;
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            if (label->text() == u"Run")
                run = label;
        }
        ASSERT_TRUE(run);
        // Light text is expected exactly when the appearance is dark.
        EXPECT_EQ(run->palette().color(QPalette::WindowText).lightnessF() > 0.5, suffix == u"-dark");
        test::saveScreen(*window, "shortcuts-window" + suffix);
        QTest::keyClicks(window->searchField(), "zebra");
        EXPECT_EQ(window->view()->query(), QStringLiteral("zebra"));
        test::saveScreen(*window, "shortcuts-window-no-results" + suffix);
        window->searchField()->clear();
        QTest::keyClicks(window->searchField(), "run");
        test::saveScreen(*window, "shortcuts-window-run" + suffix);
    });

    // The key goes to the search field, so this also checks that the field does not swallow Ctrl+W
    // while it has the input.
    QTest::keyClick(window->searchField(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    // With the old window gone, the next showShared() has to build a new one.
    EXPECT_EQ(ShortcutsWindow::shared(), nullptr);
}

TEST(ShortcutsWindow, OpensCentredOnTheWindowItWasAskedFrom)
{
    QWidget asking;
    asking.setGeometry(150, 120, 900, 700);
    asking.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&asking));
    QPointer<ShortcutsWindow> window = ShortcutsWindow::showShared(&asking);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The sum of the horizontal and vertical distance may be up to 10 pixels. The asking window's
    // centre is (599, 469) if the platform keeps the geometry it was given.
    EXPECT_LE((window->geometry().center() - asking.geometry().center()).manhattanLength(), 10);
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
}
