// Data tabs over the real R: View() and the other ways in, reloading after
// each command, closing, sorting from the header, and the screens.
#include "LiveWorkspace.h"
#include "QtPrinters.h"
#include "../Vesk/Screens.h"

#include "Console/WorkspaceChange.h"
#include "Data/DataGridContainerView.h"
#include "Data/DataGridController.h"
#include "Data/DataGridModel.h"
#include "Data/DataHeaderView.h"
#include "Data/DataTableView.h"
#include "Panes/DocumentStore.h"
#include "R/RLiteral.h"
#include "R/RSession.h"
#include "Views/Console/WorkspaceChangeChips.h"
#include "Views/DataScreen/DataScreen.h"

#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace vesk;
using vesk::test::LiveWorkspace;

namespace {

// A running R and short ways to reach its tabs. Most tests work on the models alone, without a
// window; those that need one add Shown further down.
struct LiveTabs : LiveWorkspace {
    LiveTabs()
    {
        workspace->startR(false);
        EXPECT_TRUE(idle());
        // Views read names from the global environment only.
        run(QStringLiteral("mtcars <- mtcars"));
    }
    DocumentStore &documents() { return workspace->documents(); }
    // Finds a tab by the exact text of its expression, so "mtcars" and "mtcars " are different
    // tabs. Returns null if there is none, which lets a test use it as the condition of a wait.
    std::shared_ptr<DataDocument> tab(const QString &expr)
    {
        for (const OpenItem &item : documents().items()) {
            if (item.data() && item.data()->expr() == expr)
                return item.data();
        }
        return nullptr;
    }
    // Null both when nothing is selected and when the selected item is not a data tab.
    std::shared_ptr<DataDocument> selectedData()
    {
        const std::optional<OpenItem> selected = documents().selected();
        return selected ? selected->data() : nullptr;
    }
    // Asks for the load itself, because without a screen nothing else in the test may have started
    // it, then waits for its end. It says nothing about single cells; settled() below also waits
    // for the first one.
    static bool loaded(DataGridModel &model)
    {
        model.loadIfNeeded();
        return test::waitUntil([&] { return model.hasLoaded() && !model.isLoading(); }, 60000);
    }
    QString printed(const QString &code)
    {
        const ExecResult result = run(code);
        EXPECT_TRUE(result.ok) << code.toStdString();
        return result.output.trimmed();
    }
    // A row without a label yet gives "?", so a comparison fails with a readable list instead of
    // reading an empty optional.
    QStringList rowLabels(DataGridModel &model, qint64 count)
    {
        QStringList labels;
        for (qint64 row = 0; row < count; ++row)
            labels.append(model.rowLabel(row).value_or(QStringLiteral("?")));
        return labels;
    }
};

} // namespace

// Follows a tab from View() to closing: which calls make a new tab, which return to an old one,
// and what R still holds for a tab before and after it is closed.
TEST(DataTabs, ViewOpensTabsOncePerExpressionAndClosingDropsThem)
{
    LiveTabs t;
    ASSERT_TRUE(t.run(QStringLiteral("View(mtcars)")).ok);
    // The command can finish before its tab exists, since the request to open one reaches the
    // workspace separately. That is why each View() here is followed by a wait.
    ASSERT_TRUE(test::waitUntil([&] { return t.selectedData() != nullptr; }));
    const std::shared_ptr<DataDocument> cars = t.selectedData();
    EXPECT_EQ(cars->title(), QStringLiteral("mtcars"));
    EXPECT_EQ(cars->expr(), QStringLiteral("mtcars"));
    ASSERT_TRUE(LiveTabs::loaded(cars->model()));
    EXPECT_EQ(cars->model().totalRows(), 32);
    EXPECT_TRUE(cars->model().hasRowNames());
    EXPECT_EQ(cars->model().rowLabel(0), QStringLiteral("Mazda RX4"));

    ASSERT_TRUE(t.run(QStringLiteral("View(head(iris, 20))")).ok);
    ASSERT_TRUE(test::waitUntil([&] { return t.documents().items().size() == 2; }));
    const std::shared_ptr<DataDocument> snapshot = t.selectedData();
    // head(iris, 20) is a call and not a name, so View() keeps its result in .vesk$views and the
    // tab's expression points there. Later reloads read that stored copy.
    EXPECT_TRUE(snapshot->expr().startsWith(QStringLiteral(".vesk$views[[\"view"))) << snapshot->expr().toStdString();
    ASSERT_TRUE(LiveTabs::loaded(snapshot->model()));
    EXPECT_EQ(snapshot->model().totalRows(), 20);

    // The same expression selects its tab and reloads it; its title stays.
    QSignalSpy loading(&cars->model(), &DataGridModel::loadingChanged);
    t.documents().openData(QStringLiteral("mtcars"), QStringLiteral("another title"));
    EXPECT_EQ(t.documents().items().size(), 2);
    EXPECT_EQ(t.selectedData(), cars);
    EXPECT_EQ(cars->title(), QStringLiteral("mtcars"));
    // A small frame's reload can start and end within one turn of the loop.
    EXPECT_TRUE(test::waitUntil([&] { return !loading.isEmpty(); }));
    // A trailing space makes a different expression, even though R would evaluate both to the same
    // frame, so this opens a third tab.
    t.documents().openData(QStringLiteral("mtcars "), QStringLiteral("mtcars"));
    EXPECT_EQ(t.documents().items().size(), 3);
    ASSERT_TRUE(LiveTabs::loaded(t.tab(QStringLiteral("mtcars "))->model()));

    // Prints whether R holds view state for each of the two tabs, then how many snapshots are
    // stored. The plain tab has state but no snapshot, hence "TRUE TRUE 1" while both are open.
    // The snapshot's expression contains quotes of its own, so RLiteral writes it as an R string.
    const QString kept = QStringLiteral("cat(exists(%1, envir = .vesk$state$dataViews), exists(%2, envir = .vesk$state$dataViews), "
                                        "length(ls(.vesk$views)))")
                             .arg(RLiteral::string(QStringLiteral("mtcars")), RLiteral::string(snapshot->expr()));
    EXPECT_EQ(t.printed(kept), QStringLiteral("TRUE TRUE 1"));
    // Both a View() snapshot and a plain tab let R forget what it kept.
    t.documents().close(OpenItem(snapshot));
    t.documents().close(OpenItem(cars));
    // Nothing waits between the closing and this query, so R must have been told to let go before
    // it runs the next command.
    EXPECT_EQ(t.printed(kept), QStringLiteral("FALSE FALSE 0"));

    t.documents().putAway(false);
    EXPECT_TRUE(t.documents().items().isEmpty());
}

TEST(DataTabs, StateEventsReloadEveryTabWithoutPlaceholders)
{
    LiveTabs t;
    t.run(QStringLiteral("df <- data.frame(a = 1:3, b = c('x', 'y', 'z'))"));
    t.documents().openData(QStringLiteral("df"), QStringLiteral("df"));
    DataGridModel &model = t.tab(QStringLiteral("df"))->model();
    ASSERT_TRUE(LiveTabs::loaded(model));
    int placeholders = 0;
    // Looks at the first cell each time the model reports a change and counts the times it is a
    // placeholder; the comparison adds 1 or 0. A reload that emptied the grid before filling it
    // again would be counted here, even if the final value were right.
    QObject::connect(&model, &DataGridModel::changed, [&] {
        placeholders += model.cell(0, 0).kind() == CellState::Kind::Loading;
    });
    // No reload is asked for: the end of the command alone has to bring the 99 into the open tab.
    t.run(QStringLiteral("df$a[1] <- 99L"));
    EXPECT_TRUE(test::waitUntil([&] { return model.cell(0, 0) == CellState::value(QStringLiteral("99")); }));
    EXPECT_EQ(placeholders, 0);
}

TEST(DataTabs, ImportDataAndTheChipsOpenTabs)
{
    LiveTabs t;
    // The name starts with a digit and has a space, neither of which a plain R name allows. The
    // import has to make a usable name of it, here d2024_sales. The header line is not a row, so
    // two rows are expected.
    QFile csv(t.folder.filePath(QStringLiteral("2024 sales.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("region,amount\nnorth,10\nsouth,20\n");
    csv.close();
    t.workspace->importData(QUrl::fromLocalFile(csv.fileName()));
    ASSERT_TRUE(test::waitUntil([&] { return t.tab(QStringLiteral("d2024_sales")) != nullptr; }, 60000));
    ASSERT_TRUE(LiveTabs::loaded(t.tab(QStringLiteral("d2024_sales"))->model()));
    EXPECT_EQ(t.tab(QStringLiteral("d2024_sales"))->model().totalRows(), 2);

    // A name with a space needs backticks to be an expression, while the title shows it bare. The
    // tab is therefore found under the quoted form.
    t.run(QStringLiteral("`my df` <- data.frame(x = 1)"));
    const WorkspaceChange change{WorkspaceChange::Kind::Changed, QStringLiteral("my df"), QString(), true};
    WorkspaceChangeChips::open(*t.workspace, change);
    ASSERT_TRUE(t.tab(QStringLiteral("`my df`")));
    EXPECT_EQ(t.selectedData()->title(), QStringLiteral("my df"));
    // Moves to the other tab first, so the second opening has to select the existing one again.
    // The count of two then shows that no third tab was made.
    t.documents().setSelectedID(t.tab(QStringLiteral("d2024_sales"))->id());
    WorkspaceChangeChips::open(*t.workspace, change);
    EXPECT_EQ(t.selectedData(), t.tab(QStringLiteral("`my df`")));
    EXPECT_EQ(t.documents().items().size(), 2);
}

// Measures R's memory before, during and after a tab on a large frame. Both the tab and the
// variable have to go before the memory can be freed, since either one alone would keep the
// vectors alive.
TEST(DataTabs, AClosedTabLetsRFreeItsData)
{
    LiveTabs t;
    // gc() collects first and then reports, and its second column is the megabytes in use, so the
    // sum leaves out garbage that merely had not been collected yet.
    const QString used = QStringLiteral("cat(round(sum(gc()[, 2])))");
    const double before = t.printed(used).toDouble();
    // Two columns of five million doubles take 80 million bytes, about 76 MB as R counts. That is
    // why the check below can ask for growth of more than 60.
    t.run(QStringLiteral("big <- data.frame(x = runif(5e6), y = runif(5e6))"));
    t.documents().openData(QStringLiteral("big"), QStringLiteral("big"));
    DataGridModel &model = t.tab(QStringLiteral("big"))->model();
    ASSERT_TRUE(LiveTabs::loaded(model));
    model.cycleSort(0);
    // A row number for the first row shows that the sorted page has arrived, so R has really done
    // the sort by the time its memory is measured.
    ASSERT_TRUE(test::waitUntil([&] { return !model.isLoading() && model.cache().rowNumber(0); }, 60000));
    EXPECT_GT(t.printed(used).toDouble(), before + 60);
    t.documents().close(OpenItem(t.tab(QStringLiteral("big"))));
    t.run(QStringLiteral("rm(big)"));
    // The margin of 10 allows for small things that stay behind. It is tight enough to catch a
    // leftover order of the rows: five million integers of four bytes are about 19 MB.
    EXPECT_LT(t.printed(used).toDouble(), before + 10);
}

// The order a user meets: viewed, sorted and filtered, removed with its tab
// open, then the tab closed.
TEST(DataTabs, ClosingARemovedFramesTabLetsRFreeEverything)
{
    LiveTabs t;
    const QString used = QStringLiteral("cat(round(sum(gc()[, 2])))");
    const double before = t.printed(used).toDouble();
    // Three columns of three million entries at eight bytes each come to about 69 MB, again above
    // the 60 checked below. They cover numbers, text and dates.
    t.run(QStringLiteral("big <- data.frame(x = runif(3e6), g = sample(letters, 3e6, TRUE), d = Sys.Date() + 1:3e6)"));
    ASSERT_TRUE(t.run(QStringLiteral("View(big)")).ok);
    ASSERT_TRUE(test::waitUntil([&] { return t.tab(QStringLiteral("big")) != nullptr; }));
    DataGridModel &model = t.tab(QStringLiteral("big"))->model();
    // There is no screen to report which columns are in view, so the test sets them itself. The
    // profile awaited below is for one of these columns.
    model.setVisibleColumns({0, 3});
    ASSERT_TRUE(LiveTabs::loaded(model));
    model.cycleSort(0);
    model.setFilter(QStringLiteral("q"));
    // The sort and the filter are requested back to back. Waiting for appliedFilter() makes sure
    // that the rows held are those for "q", and not the sorted rows from just before the filter.
    ASSERT_TRUE(test::waitUntil([&] { return model.appliedFilter() == QStringLiteral("q") && !model.isLoading() &&
                                             model.cache().rowNumber(0); },
                                120000));
    ASSERT_TRUE(test::waitUntil([&] { return model.profile(2) != nullptr; }, 120000));
    EXPECT_GT(t.printed(used).toDouble(), before + 60);

    t.run(QStringLiteral("rm(big)"));
    // The tab must have noticed that its frame is gone before it is closed. This puts the failed
    // reload between the removal and the closing, unlike the test above.
    ASSERT_TRUE(test::waitUntil([&] { return model.error().has_value(); }, 60000));
    EXPECT_EQ(*model.error(), QStringLiteral("There is no \u201cbig\u201d in the global environment."));
    t.documents().close(OpenItem(t.tab(QStringLiteral("big"))));
    EXPECT_LT(t.printed(used).toDouble(), before + 10);
}

// After R restarts, a data tab shows none of the old session's rows and
// loads from the new R; a name gone with the old session says so, and is
// never looked up in a package (df is also stats::df).
TEST(DataTabs, ATabFollowsARestart)
{
    LiveTabs t;
    t.run(QStringLiteral("df <- data.frame(a = 1:3)"));
    t.documents().openData(QStringLiteral("df"), QStringLiteral("df"));
    t.documents().openData(QStringLiteral("mtcars"), QStringLiteral("mtcars"));
    DataGridModel &df = t.tab(QStringLiteral("df"))->model();
    DataGridModel &cars = t.tab(QStringLiteral("mtcars"))->model();
    ASSERT_TRUE(LiveTabs::loaded(df));
    ASSERT_TRUE(LiveTabs::loaded(cars));
    // Adds a tab that opens straight into an error, because NULL has no table form. It is still
    // open when R restarts below.
    ASSERT_TRUE(t.run(QStringLiteral("View(NULL)")).ok);
    ASSERT_TRUE(test::waitUntil([&] { return t.selectedData() && t.selectedData()->title() == QStringLiteral("NULL"); }));
    DataGridModel &nothing = t.selectedData()->model();
    ASSERT_TRUE(test::waitUntil([&] { return nothing.error().has_value(); }, 60000));
    EXPECT_EQ(*nothing.error(), QStringLiteral("NULL can\u2019t be shown as a table."));

    t.workspace->restartR();
    // These checks run right after restartR() returns, before any wait, so the old rows must be
    // dropped within that call and not when the new R answers.
    EXPECT_EQ(df.cell(0, 0), CellState::loading()) << "no old row shows as current";
    EXPECT_EQ(df.totalRows(), 0);
    EXPECT_EQ(df.waitingFor(), QStringLiteral("Waiting for R to start\u2026"));
    ASSERT_TRUE(t.idle());
    ASSERT_TRUE(test::waitUntil([&] { return df.error().has_value(); }, 60000));
    EXPECT_EQ(*df.error(), QStringLiteral("There is no \u201cdf\u201d in the global environment."));

    // The new session has no global mtcars, so the name on the right is found in R's own data sets
    // and the assignment creates a global copy. Five rows in place of 32 prove that the tab shows
    // the new one.
    t.run(QStringLiteral("mtcars <- head(mtcars, 5)"));
    ASSERT_TRUE(test::waitUntil([&] { return cars.hasLoaded() && !cars.isLoading() && cars.totalRows() == 5; }, 60000));
    EXPECT_EQ(cars.error(), std::nullopt);
    // A tab that ended in an error recovers by itself once its name exists again, with no
    // reopening. The reference taken before the restart still serves, since the tab kept its
    // model.
    t.run(QStringLiteral("df <- data.frame(a = 7:9)"));
    ASSERT_TRUE(test::waitUntil([&] { return df.cell(0, 0) == CellState::value(QStringLiteral("7")); }, 60000));
}

namespace {

// A DataScreen in a window of its own over a document that is already open. The size is fixed by
// default, which keeps column widths comparable between two of them.
struct Shown {
    std::unique_ptr<DataScreen> screen;
    explicit Shown(LiveTabs &t, const std::shared_ptr<DataDocument> &document, QSize size = QSize(760, 420))
        : screen(std::make_unique<DataScreen>(*t.workspace, document))
    {
        screen->resize(size);
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }
    DataGridController &grid() const { return screen->grid(); }
    // Clicks the middle of a header section, 20 pixels down. Sections count the row numbers as 0,
    // so section 1 is data column 0. The position is relative to the viewport, where the click is
    // sent: a section that starts at 60 and is 100 wide is clicked at 110.
    void clickHeader(int column) const
    {
        DataHeaderView &header = *grid().headerView();
        const QPoint at(header.sectionViewportPosition(column) + header.sectionSize(column) / 2, 20);
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, at);
    }
};

// Like loaded(), but for a model that a screen is already driving: it starts no load, and it also
// waits for the first cell to be real.
bool settled(DataGridModel &model)
{
    return test::waitUntil([&] { return model.hasLoaded() && !model.isLoading() && model.cell(0, 0).kind() != CellState::Kind::Loading; },
                           60000);
}

} // namespace

// R's work for a view shows in the toolbar's terms and in the tab, and Stop
// ends it; the summary says what the tab waits for.
TEST(DataTabs, ViewWorkIsVisibleAndStoppable)
{
    LiveTabs t;
    // sample.int draws without replacement, so this is a million different texts. Sorting them
    // takes R long enough for the activity to be seen and then stopped.
    t.run(QStringLiteral("set.seed(4); slow <- data.frame(s = sprintf('item%d', sample.int(1e8, 1e6)), n = runif(1e6))"));
    t.documents().openData(QStringLiteral("slow"), QStringLiteral("slow"));
    const std::shared_ptr<DataDocument> slow = t.tab(QStringLiteral("slow"));
    Shown shown(t, slow);
    ASSERT_TRUE(settled(slow->model()));
    RSession &session = t.workspace->session();
    slow->model().cycleSort(0);
    // Profiles of the columns in view may come first.
    ASSERT_TRUE(test::waitUntil([&] { return session.requestActivity() == QStringLiteral("Sorting slow by s\u2026"); }, 60000));
    // Only the end of the line is compared, since the row and column counts come before the
    // activity.
    EXPECT_TRUE(shown.screen->summaryLabel()->text().endsWith(QStringLiteral("Sorting slow by s\u2026")))
        << shown.screen->summaryLabel()->text().toStdString();
    test::saveScreen(*shown.screen, QStringLiteral("data-waiting"));
    session.interrupt();
    // Stopping has to clear both sides: the session's activity and the model's loading state. A
    // model left loading would wait for an answer that never comes.
    ASSERT_TRUE(test::waitUntil([&] { return session.requestActivity().isEmpty() && !slow->model().isLoading(); }, 60000));
    EXPECT_TRUE(t.idle());
    EXPECT_EQ(t.printed(QStringLiteral("cat(1 + 1)")), QStringLiteral("2")) << "R goes on after the stop";
}

TEST(DataTabs, AHeaderClickSortsAsROrders)
{
    LiveTabs t;
    t.documents().openData(QStringLiteral("mtcars"), QStringLiteral("mtcars"));
    Shown shown(t, t.tab(QStringLiteral("mtcars")));
    DataGridModel &model = t.tab(QStringLiteral("mtcars"))->model();
    ASSERT_TRUE(settled(model));
    // The first click on an unsorted column sorts it upward, which is the order that R's order()
    // gives by default.
    shown.clickHeader(1);
    EXPECT_EQ(model.sortColumn(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !model.isLoading() && model.rowLabel(0); }));
    ASSERT_TRUE(settled(model));
    // The two lowest mpg values are equal, 10.4 each, and order() keeps such rows in their
    // original order. Comparing labels therefore also checks that ties are not swapped.
    const QStringList expected =
        t.printed(QStringLiteral("cat(rownames(mtcars)[order(mtcars$mpg)][1:6], sep = '|')")).split(u'|');
    EXPECT_EQ(t.rowLabels(model, 6), expected);
}

// A tab opened behind another (View(a); View(b) on one line) loads before
// it is first shown; shown, it fits its columns as a tab shown at once does.
TEST(DataTabs, ATabLoadedBeforeItIsShownFitsItsColumns)
{
    LiveTabs t;
    t.run(QStringLiteral("behind <- data.frame(text = paste('a text wider than its name', 1:50), n = 1:50, "
                         "when = as.Date('2024-01-01') + 0:49)"));
    // Leaves out section 0, the row numbers, and gathers the widths of the data columns only.
    const auto widths = [](DataGridController &grid) {
        QList<int> out;
        for (int column = 1; column < grid.headerView()->count(); ++column)
            out << grid.headerView()->sectionSize(column);
        return out;
    };
    QList<int> atOnce;
    {
        t.documents().openData(QStringLiteral("behind"), QStringLiteral("behind"));
        const std::shared_ptr<DataDocument> tab = t.tab(QStringLiteral("behind"));
        Shown shown(t, tab);
        ASSERT_TRUE(settled(tab->model()));
        ASSERT_TRUE(test::waitUntil([&] { return !shown.grid().needsContentSizing(); }));
        atOnce = widths(shown.grid());
        // Closes the tab so that the View() below opens a new one. Its fitted columns could
        // otherwise carry over and hide a missing fit.
        t.documents().close(OpenItem(tab));
    }
    ASSERT_TRUE(t.run(QStringLiteral("View(behind); View(mtcars)")).ok);
    ASSERT_TRUE(test::waitUntil([&] { return t.documents().items().size() == 2; }));
    const std::shared_ptr<DataDocument> tab = t.tab(QStringLiteral("behind"));
    ASSERT_TRUE(tab);
    // The second View() has taken the selection, so the first tab loads here with no screen over
    // it, which is the case under test.
    EXPECT_NE(t.selectedData(), tab);
    ASSERT_TRUE(LiveTabs::loaded(tab->model()));
    Shown shown(t, tab);
    EXPECT_TRUE(test::waitUntil([&] { return !shown.grid().needsContentSizing(); }));
    EXPECT_EQ(widths(shown.grid()), atOnce);
    // Guards the comparison above: if neither tab had been fitted, both would have the same
    // unfitted widths and still match. The text column has to be wider than its header needs.
    EXPECT_GT(atOnce.value(0), shown.grid().headerWidth(tab->model().columns().value(0))) << "fitted to its texts";
    test::saveScreen(*shown.screen, QStringLiteral("data-tab-shown-after-loading"));
}

TEST(DataTabs, Screens)
{
    LiveTabs t;
    // The seed keeps the pictures the same from run to run. The second frame holds what is hard to
    // fit: very small and very large numbers, and a date ten million days on, which is about
    // 27,379 years and lands in the year 29403.
    t.run(QStringLiteral("set.seed(3); wide <- as.data.frame(matrix(round(runif(3000 * 50, -100, 1e4), 2), 3000, 50)); "
                         "wide$V2 <- sample(c('alpha', 'beta', NA), 3000, TRUE); "
                         "wide$V3 <- paste('a long text that does not fit its column', seq_len(3000)); "
                         "narrow <- data.frame(x = c(2.731103450059891e-07, -1.5e-300, 4.2e+12, 86.48), "
                         "  d = as.Date('2024-01-01') + c(0, 1e7, 2e6, NA))"));
    test::inBothAppearances([&](const QString &suffix) {
        {
            t.documents().openData(QStringLiteral("mtcars"), QStringLiteral("mtcars"));
            const std::shared_ptr<DataDocument> cars = t.tab(QStringLiteral("mtcars"));
            Shown shown(t, cars);
            ASSERT_TRUE(settled(cars->model()));
            // The tab stays open between the two appearances and keeps its sort. The setters name
            // the wanted state outright, where cycleSort() would depend on the state left by the
            // first pass.
            if (cars->model().sortColumn() != 0 || !cars->model().sortDescending()) {
                cars->model().setSortColumn(0);
                cars->model().setSortDescending(true);
            }
            cars->model().setSelectedColumn(2);
            ASSERT_TRUE(test::waitUntil([&] { return !cars->model().profiles().isEmpty(); }));
            // The highest mpg first.
            ASSERT_TRUE(test::waitUntil(
                [&] { return cars->model().rowLabel(0) == QStringLiteral("Toyota Corolla") && !cars->model().isLoading(); }));
            shown.grid().tableView()->selectAll();
            test::saveScreen(*shown.screen, QStringLiteral("data-mtcars-sorted") + suffix);
        }
        {
            t.documents().openData(QStringLiteral("wide"), QStringLiteral("wide"));
            const std::shared_ptr<DataDocument> wide = t.tab(QStringLiteral("wide"));
            Shown shown(t, wide);
            ASSERT_TRUE(settled(wide->model()));
            test::saveScreen(*shown.screen, QStringLiteral("data-wide") + suffix);
            QScrollBar *sideways = shown.grid().tableView()->horizontalScrollBar();
            sideways->setValue(sideways->maximum() / 2);
            shown.grid().tableView()->verticalScrollBar()->setValue(1500);
            // Reads the section ten pixels from the left edge after scrolling sideways. An
            // ordinary column would have moved out of view by then.
            EXPECT_EQ(shown.grid().tableView()->columnAt(10), 0) << "the row numbers stay at the left edge";
            // The jump goes to rows that may not have been fetched yet, so the picture has to wait
            // for one of them to hold a value.
            ASSERT_TRUE(test::waitUntil([&] { return wide->model().cell(1500, 0).kind() != CellState::Kind::Loading; }));
            test::saveScreen(*shown.screen, QStringLiteral("data-wide-scrolled") + suffix);
        }
        {
            // Cells too narrow: exponents stay; five-digit years fit.
            t.documents().openData(QStringLiteral("narrow"), QStringLiteral("narrow"));
            const std::shared_ptr<DataDocument> narrow = t.tab(QStringLiteral("narrow"));
            Shown shown(t, narrow, QSize(520, 260));
            ASSERT_TRUE(settled(narrow->model()));
            // Narrows the numbers by hand after the load, so the picture shows how an exponent is
            // kept when the digits do not fit.
            shown.grid().headerView()->resizeSection(1, 78);
            test::saveScreen(*shown.screen, QStringLiteral("data-narrow-exponents") + suffix);
        }
        {
            t.documents().openData(QStringLiteral("no_such_frame"), QStringLiteral("no_such_frame"));
            const std::shared_ptr<DataDocument> missing = t.tab(QStringLiteral("no_such_frame"));
            Shown shown(t, missing);
            ASSERT_TRUE(test::waitUntil([&] { return missing->model().error().has_value(); }));
            EXPECT_FALSE(shown.grid().message().isEmpty());
            test::saveScreen(*shown.screen, QStringLiteral("data-error") + suffix);
        }
    });
}
