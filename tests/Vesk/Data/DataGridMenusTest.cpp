// The grid's column and cell menus and its copying, over a model fed by
// hand, offscreen.
#include "Data/DataGridContainerView.h"
#include "QtPrinters.h"
#include "Data/DataGridController.h"
#include "Data/DataGridModel.h"
#include "Data/DataTableView.h"

#include "FakeDataSource.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <memory>

using namespace vesk;
using vesk::test::FakeDataSource;

namespace {

// Fixture for the menu tests: the window is shown and the first load answered before the
// constructor returns, so tests start from a filled grid. The source's own pages are used, whose
// cell texts name their place: "p4c1" is row 4, data column 1. Methods that take a table column
// count the row labels as 0, so data column 1 is table column 2.
struct MenuGrid {
    FakeDataSource source;
    DataGridModel model{QStringLiteral("df"), QStringLiteral("df"), source};
    DataGridController *grid = nullptr;
    std::unique_ptr<QWidget> container;

    explicit MenuGrid(qint64 rows = 1000)
    {
        source.rows = rows;
        grid = new DataGridController(&model);
        container.reset(grid->containerView());
        container->resize(700, 400);
        container->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(container.get()));
        answer();
    }
    DataTableView &table() const { return *grid->tableView(); }
    void answer()
    {
        // Copies and reloads ask the source in their turn, and an answer may bring further asks,
        // so events and answers alternate for a fixed number of turns.
        for (int turn = 0; turn < 10; ++turn) {
            QCoreApplication::processEvents();
            source.answerAll();
        }
    }
    void select(std::initializer_list<qint64> rows)
    {
        // Starts from nothing, since the Control-clicks below add to whatever is selected. The
        // rows must be in view, because each click lands on the middle of a drawn cell.
        table().clearSelection();
        for (qint64 row : rows) {
            const QRect cell = table().cellRect(row, 1);
            QTest::mouseClick(table().viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        }
    }
    // The cell menu as a right-click at the table column and row opens it.
    std::unique_ptr<QMenu> cellMenu(int column, qint64 row)
    {
        // Goes through the click before the menu is built, as a right-click does. The caller owns
        // the menu, and the pointer is null where there is none.
        grid->tableClicked(column, row);
        return std::unique_ptr<QMenu>(grid->cellMenu(column, row));
    }
};

QAction *item(QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    // A missing title fails the test but still gives an action that can be used, so callers may
    // dereference the result without a check. The title must match in full.
    ADD_FAILURE() << "no item " << title.toStdString();
    static QAction none;
    return &none;
}

QStringList titles(QMenu &menu)
{
    QStringList out;
    for (QAction *action : menu.actions())
        out.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

// The clipboard owns the data and replaces it at the next copy, so the tests call this afresh for
// each check instead of keeping the pointer.
const QMimeData *clipboard()
{
    return QGuiApplication::clipboard()->mimeData();
}

} // namespace

TEST(DataGridMenus, CellMenuRowsAndColumn)
{
    const struct Case {
        const char *name;
        QList<qint64> selected;
        std::optional<qint64> selectedColumn;
        // A table column: 0 is the row labels, 1 to 3 are data and 9 lies past the last one.
        // `selectedColumn` above counts data columns from 0.
        int column;
        // -1 stands for the space below the last row.
        qint64 row;
        // Empty for no menu.
        QList<qint64> rows;
        // Whether "Copy as R vector" is enabled. It needs a data column: the one clicked or, over
        // the row labels, the selected one.
        bool vector;
    } cases[] = {
        {"below the last row, nothing selected", {}, std::nullopt, 1, -1, {}, false},
        {"a row, nothing selected", {}, std::nullopt, 2, 4, {4}, true},
        {"an unselected row", {1, 2}, std::nullopt, 1, 5, {5}, true},
        {"a selected row", {1, 2}, std::nullopt, 1, 2, {1, 2}, true},
        {"below the last row, rows selected", {1, 2}, std::nullopt, 1, -1, {1, 2}, true},
        {"row labels, no column selected", {}, std::nullopt, 0, 3, {3}, false},
        {"row labels, a column selected", {}, 1, 0, 3, {3}, true},
        {"past the last column", {}, std::nullopt, 9, 3, {3}, false},
    };
    MenuGrid g(8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g.table().clearSelection();
        g.model.setSelectedColumn(std::nullopt);
        for (qint64 row : c.selected)
            QTest::mouseClick(g.table().viewport(), Qt::LeftButton, Qt::ControlModifier, g.table().cellRect(row, 1).center());
        // Set after the row clicks, because a click on a cell may select its column as well.
        g.model.setSelectedColumn(c.selectedColumn);
        // Asked before the menu is opened, since opening it passes through tableClicked(), which
        // could change the selection. A click inside the selection, or below the last row, takes
        // all selected rows; a click on another row takes that row alone.
        EXPECT_EQ(g.grid->contextRows(c.row), c.rows);
        const std::unique_ptr<QMenu> menu = g.cellMenu(c.column, c.row);
        // No rows means no menu, and the item checks below would have nothing to look at.
        if (c.rows.isEmpty()) {
            EXPECT_EQ(menu, nullptr);
            continue;
        }
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(titles(*menu), (QStringList{"Copy", "Copy as R vector"}));
        EXPECT_EQ(item(*menu, "Copy")->shortcut(), QKeySequence(QKeySequence::Copy));
        EXPECT_EQ(item(*menu, "Copy as R vector")->isEnabled(), c.vector);
    }
}

TEST(DataGridMenus, CellMenuItemsActOnTheRowsCapturedWhenItOpened)
{
    MenuGrid g(8);
    const std::unique_ptr<QMenu> menu = g.cellMenu(2, 4);
    // The selection moves on before the item is chosen.
    g.select({1, 2});
    item(*menu, "Copy")->trigger();
    // The copy gets its rows from the source, so the clipboard is filled only once the asks are
    // answered.
    g.answer();
    ASSERT_TRUE(clipboard());
    // Row 4 alone, although rows 1 and 2 are selected by now. The first line holds the column
    // names, and tabs part the cells.
    EXPECT_EQ(clipboard()->text(), QStringLiteral("a\tb\tc\nv1:p4c0\tv1:p4c1\tv1:p4c2"));
    EXPECT_EQ(QString::fromUtf8(clipboard()->data(QStringLiteral("text/tab-separated-values"))), clipboard()->text());

    // The menu was opened on table column 2, so the vector holds data column 1 of row 4. It goes
    // out as plain text only, without the tab-separated format.
    item(*menu, "Copy as R vector")->trigger();
    g.answer();
    EXPECT_EQ(clipboard()->text(), QStringLiteral("c(\"v1:p4c1\")"));
    EXPECT_EQ(clipboard()->formats(), QStringList{"text/plain"});

    // The Copy command copies the selection.
    g.table().setFocus();
    g.table().copy();
    g.answer();
    EXPECT_EQ(clipboard()->text(), QStringLiteral("a\tb\tc\nv1:p1c0\tv1:p1c1\tv1:p1c2\nv1:p2c0\tv1:p2c1\tv1:p2c2"));
    EXPECT_TRUE(clipboard()->hasFormat(QStringLiteral("text/tab-separated-values")));
    // A known text, so that a copy with nothing selected can be seen to leave the clipboard as it
    // was.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    g.table().clearSelection();
    g.table().copy();
    g.answer();
    EXPECT_EQ(clipboard()->text(), QStringLiteral("before"));
}

TEST(DataGridMenus, HeaderMenuSortsCopiesTheNameAndShowsTheSummary)
{
    MenuGrid g(8);
    // With three data columns the header menus exist for 1 to 3, so 0 and 4 are the first places
    // outside on either side.
    EXPECT_EQ(g.grid->headerMenu(0), nullptr) << "the row labels have no menu";
    EXPECT_EQ(g.grid->headerMenu(4), nullptr) << "nor the space past the last column";

    // `sortColumn` counts data columns and `menuColumn` header sections, so 0 and 1 are the same
    // column. Clearing is offered whenever some column is sorted, even from another column's menu,
    // as the last case shows.
    const struct Case {
        const char *name;
        std::optional<qint64> sortColumn;
        bool descending;
        int menuColumn;
        bool ascendingChecked;
        bool descendingChecked;
        bool clearEnabled;
    } cases[] = {
        {"unsorted", std::nullopt, false, 1, false, false, false},
        {"the sorted column, ascending", 0, false, 1, true, false, true},
        {"the sorted column, descending", 0, true, 1, false, true, true},
        {"another column", 0, true, 2, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The sort is set before the menu is made, because its check marks and enabled items come
        // from the state at opening.
        g.model.setSortColumn(c.sortColumn);
        g.model.setSortDescending(c.descending);
        const std::unique_ptr<QMenu> menu(g.grid->headerMenu(c.menuColumn));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(titles(*menu), (QStringList{"Sort ascending", "Sort descending", "Clear sort", "-", "Copy column name",
                                              "Show column summary"}));
        EXPECT_EQ(item(*menu, "Sort ascending")->isChecked(), c.ascendingChecked);
        EXPECT_EQ(item(*menu, "Sort descending")->isChecked(), c.descendingChecked);
        EXPECT_EQ(item(*menu, "Clear sort")->isEnabled(), c.clearEnabled);
    }

    g.model.setSortColumn(std::nullopt);
    std::unique_ptr<QMenu> menu(g.grid->headerMenu(2));
    item(*menu, "Sort descending")->trigger();
    EXPECT_EQ(g.model.sortColumn(), 1);
    EXPECT_TRUE(g.model.sortDescending());
    item(*menu, "Sort ascending")->trigger();
    EXPECT_FALSE(g.model.sortDescending());
    // This menu was opened unsorted, so the item is still disabled, and triggering a disabled
    // action does nothing. The menu opened next sees the sort and can clear it.
    item(*menu, "Clear sort")->trigger();
    EXPECT_EQ(g.model.sortColumn(), 1) << "disabled in the menu opened unsorted";
    menu.reset(g.grid->headerMenu(2));
    item(*menu, "Clear sort")->trigger();
    EXPECT_EQ(g.model.sortColumn(), std::nullopt);
    item(*menu, "Copy column name")->trigger();
    EXPECT_EQ(clipboard()->text(), QStringLiteral("b"));
    EXPECT_EQ(clipboard()->formats(), QStringList{"text/plain"});
    // Does two things: it selects the menu's column, section 2 and so data column 1, and opens the
    // inspector.
    item(*menu, "Show column summary")->trigger();
    EXPECT_EQ(g.model.selectedColumn(), 1);
    EXPECT_TRUE(g.model.isInspectorPresented());
}

TEST(DataGridMenus, FailedCopiesPassAsANoteAndTheGridStays)
{
    MenuGrid g(1000);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Two state changes during one copy.
    g.grid->copyRows({0, 999});
    g.model.reload();
    // One answer between the two reloads lets the copy carry on after the first change, so that
    // the second one meets it still under way.
    g.source.answer(0);
    g.model.reload();
    g.answer();
    EXPECT_EQ(g.grid->containerView()->note(), QStringLiteral("The data changed while copying. Copy again."));
    // A failed copy is told in the note alone. An error in the model would stand for a failed
    // load, and the clipboard must keep what it held.
    EXPECT_EQ(g.model.error(), std::nullopt);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("before"));

    g.grid->copyVector({0, 999}, 1);
    // The copy must have asked for its rows by now, or there would be nothing at index 0 to fail.
    ASSERT_FALSE(g.source.pages.isEmpty());
    g.source.fail(0, QStringLiteral("R is busy."));
    EXPECT_EQ(g.grid->containerView()->note(), QStringLiteral("Couldn\u2019t copy the values: R is busy."));
    g.grid->copyRows({0, 999});
    g.source.fail(0, QStringLiteral("R is busy."));
    EXPECT_EQ(g.grid->containerView()->note(), QStringLiteral("Couldn\u2019t copy the rows: R is busy."));
    EXPECT_EQ(g.model.error(), std::nullopt);
    // Also clears the way for the last check, where an empty note has to mean that the cancelled
    // copy wrote none.
    EXPECT_TRUE(test::waitUntil([&] { return g.grid->containerView()->note().isEmpty(); }, 20000)) << "the note passes";

    // A copy the user's sort cancels says nothing.
    g.grid->copyRows({0, 999});
    // Unlike the reloads above, a new sort is the user's own doing, so the copy ends without a
    // note and without touching the clipboard.
    g.model.setSortColumn(0);
    g.answer();
    EXPECT_EQ(g.grid->containerView()->note(), QString());
    EXPECT_EQ(clipboard()->text(), QStringLiteral("before"));
}
