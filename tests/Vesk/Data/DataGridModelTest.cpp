/*
 * Drives DataGridModel against a fake source that records each page or profile request and answers
 * it when a test says so, so the tests decide the order in which answers, failures and user
 * actions meet. A request stays in the source's list until it is answered or failed, even after
 * the model has lost interest in it, and index 0 is the oldest one. Cell texts carry the source's
 * version, the row and the column, as in "v1:p5c1", which shows which load a value came from. The
 * tests cover paging and eviction, reloads, column profiles, sorting and filtering, and finally
 * copies, which fetch rows of their own beside the grid's.
 */
#include "Data/DataGridModel.h"
#include "QtPrinters.h"

#include "FakeDataSource.h"
#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace vesk;
using vesk::test::FakeDataSource;

namespace {

using Windows = QList<std::pair<qint64, qint64>>;
using Kind = DataGridChange::Kind;

// A model and the changes it announced.
struct Grid {
    // Declared before the model, which takes it in its initializer; members are built in this
    // order and destroyed in reverse, so the source outlives the model.
    FakeDataSource source;
    DataGridModel model{QStringLiteral("df"), QStringLiteral("df"), source};
    QList<DataGridChange> changes;

    // The lambda keeps this Grid's address, so a Grid has to stay where it was built.
    Grid() { QObject::connect(&model, &DataGridModel::changed, [this](const DataGridChange &c) { changes.append(c); }); }

    // Loaded: the first page and its prefetch page answered.
    void load()
    {
        // The prefetch request goes out when page zero is answered, hence a second round of
        // answers. Clearing the changes afterwards lets a test see just what its own steps
        // announce.
        model.loadIfNeeded();
        source.answerAll();
        source.answerAll();
        changes.clear();
    }
    // No page asked for long enough for the profiles of the columns in view.
    static void rest() { test::pumpEvents(DataGridModel::profileRestMs + 100); }
    QList<Kind> kinds() const
    {
        // Drops the row ranges so that a test can compare the order of the announcements alone.
        QList<Kind> out;
        for (const DataGridChange &c : changes)
            out.append(c.kind);
        return out;
    }
};

} // namespace

TEST(DataGridModel, FirstLoadAsksForPageZeroThenPrefetches)
{
    Grid grid;
    grid.model.loadIfNeeded();
    // The second call finds the first load under way and adds no request, so one window is
    // expected, written as first row and row count.
    grid.model.loadIfNeeded();
    EXPECT_EQ(grid.source.windows(), (Windows{{0, 200}}));
    EXPECT_EQ(grid.source.pages.front().expression, "df");
    EXPECT_EQ(grid.source.pages.front().activity, "Loading df\u2026");
    EXPECT_TRUE(grid.source.profiles.isEmpty());
    EXPECT_TRUE(grid.model.isLoading());

    grid.changes.clear();
    grid.source.answer();
    EXPECT_TRUE(grid.model.hasLoaded());
    EXPECT_EQ(grid.model.filteredRows(), 10000);
    EXPECT_EQ(grid.model.columns(), grid.source.columns);
    EXPECT_EQ(grid.model.cell(5, 1), CellState::value("v1:p5c1"));
    // Labels count from one when there are no row names, so row 5 reads "6". Row 200 is the first
    // row of the page still on its way and has no label yet.
    EXPECT_EQ(grid.model.rowLabel(5), "6");
    EXPECT_EQ(grid.model.rowLabel(200), std::nullopt);
    // The prefetch page went out before the page was announced done.
    EXPECT_EQ(grid.source.windows(), (Windows{{200, 200}}));
    EXPECT_TRUE(grid.model.isLoading());
    // Then loading ends and starts again for the prefetch page.
    EXPECT_EQ(grid.kinds(), (QList<Kind>{Kind::Status, Kind::Columns, Kind::Rows, Kind::Status, Kind::Status}));
    // Entry 2 is the Rows change; it covers the page that arrived, not all 10000 rows.
    EXPECT_EQ(grid.changes.at(2).rows, (IndexRange{0, 200}));
}

TEST(DataGridModel, ScrollingKeepsTwoRequestsOfAtMostThreePages)
{
    struct Case {
        const char *name;
        IndexRange before, visible;
        Windows expected;
    };
    // Visible ranges exclude their end, and requests are widened to whole pages of 200 rows. Rows
    // 1180 to 1220 touch pages 5 and 6, giving {1000, 400} and then page 7 as prefetch. Rows 1000
    // to 1900 touch five pages: the first request takes three, the second the other two, which
    // leaves no request for a prefetch. Going backward, rows 990 to 1030 touch pages 4 and 5, and
    // the prefetch is page 3, before them.
    const Case cases[] = {
        {"forward: a page and its prefetch page", {0, 40}, {1000, 1040}, {{1000, 200}, {1200, 200}}},
        {"forward over a boundary", {0, 40}, {1180, 1220}, {{1000, 400}, {1400, 200}}},
        {"forward over more than three pages", {0, 40}, {1000, 1900}, {{1000, 600}, {1600, 400}}},
        {"backward", {2000, 2040}, {990, 1030}, {{800, 400}, {600, 200}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid;
        grid.load();
        // The earlier position is what gives the next move its direction. It is answered in full
        // first, so that the windows compared below belong to the second move alone.
        grid.model.setVisibleRows(c.before);
        grid.source.answerAll();
        grid.source.answerAll();
        grid.model.setVisibleRows(c.visible);
        EXPECT_EQ(grid.source.windows(), c.expected);
    }
}

TEST(DataGridModel, CapacityFollowsTheColumnCount)
{
    struct Case {
        qsizetype columns;
        qint64 capacity;
    };
    // Capacity counts pages. Wider tables put more cells in a page and so keep fewer: up to 10
    // columns give 40 pages, 200 columns give 37, and 1000 or more stay at 8.
    for (const Case &c : {Case{1, 40}, Case{10, 40}, Case{200, 37}, Case{1000, 8}, Case{2000, 8}}) {
        SCOPED_TRACE(c.columns);
        Grid grid;
        grid.source.columns.clear();
        for (qsizetype i = 0; i < c.columns; ++i)
            grid.source.columns.append(DataColumnInfo{QStringLiteral("x%1").arg(i), "numeric"});
        // Ten rows fit in one short page; the capacity expected here depends on the columns, not
        // on the rows.
        grid.source.rows = 10;
        grid.load();
        EXPECT_EQ(grid.model.cache().capacity(), c.capacity);
    }
}

TEST(DataGridModel, EvictsTheLeastRecentlyShownPages)
{
    Grid grid;
    grid.source.columns.clear();
    for (int i = 0; i < 2000; ++i)
        grid.source.columns.append(DataColumnInfo{QStringLiteral("x%1").arg(i), "numeric"});
    grid.source.rows = 100000;
    grid.load();
    // The page numbers below rest on room for exactly eight pages.
    ASSERT_EQ(grid.model.cache().capacity(), 8);
    // Each step shows one page and prefetches the next: page 2 brings 3, and page 6 brings 7. With
    // pages 0 and 1 from the load, that fills the cache without evicting.
    for (qint64 page = 2; page < 7; ++page) {
        grid.model.setVisibleRows({page * 200, page * 200 + 10});
        grid.source.answerAll();
    }
    EXPECT_EQ(grid.model.cache().cachedPages(), (QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Showing page 0 again makes it recently used, which is why it survives the eviction below
    // although it was loaded first.
    grid.model.setVisibleRows({0, 10});
    EXPECT_TRUE(grid.source.pages.isEmpty()) << "a page hit asks for nothing";
    // Row 2000 is on page 10, and page 11 comes as its prefetch, so two pages have to go.
    grid.model.setVisibleRows({2000, 2010});
    grid.source.answerAll();
    // Pages 10 and 11 came in; 1 and 2 were the least recently used.
    EXPECT_EQ(grid.model.cache().cachedPages(), (QList<qint64>{0, 3, 4, 5, 6, 7, 10, 11}));
}

TEST(DataGridModel, ReloadKeepsStaleValuesAndDropsCancelledAnswers)
{
    Grid grid;
    grid.model.loadIfNeeded();
    grid.source.answer();
    ASSERT_EQ(grid.source.windows(), (Windows{{200, 200}}));

    bool done = false;
    grid.source.version = 2;
    // The reload starts while the prefetch request is still out. Held cells lose their freshness
    // but not their values, so the grid does not flash empty.
    grid.model.reload(nullptr, [&done] { done = true; });
    EXPECT_EQ(grid.model.cell(5, 0), CellState::value("v1:p5c0")) << "old cells stay while reloading";
    EXPECT_FALSE(grid.model.cache().isFresh(0));
    ASSERT_EQ(grid.source.windows(), (Windows{{200, 200}, {0, 200}}));

    // The prefetch request of before the reload was cancelled.
    grid.changes.clear();
    // Index 0 is the cancelled prefetch request. Its rows must not enter the cache, so row 205
    // still reads as loading, and the model stays busy with the reload's own page.
    grid.source.answer(0);
    EXPECT_TRUE(grid.changes.isEmpty());
    EXPECT_TRUE(grid.model.isLoading());
    EXPECT_EQ(grid.model.cell(205, 0), CellState::loading());

    EXPECT_FALSE(done);
    // Answered requests leave the list, so index 0 is now the reload's page. Its arrival alone
    // completes the reload; the callback does not wait for a prefetch.
    grid.source.answer(0);
    EXPECT_EQ(grid.model.cell(5, 0), CellState::value("v2:p5c0"));
    EXPECT_TRUE(done);
}

TEST(DataGridModel, OverlappingReloadsKeepOnlyTheSecond)
{
    Grid grid;
    grid.load();
    int firstDone = 0;
    int secondDone = 0;
    grid.model.reload(nullptr, [&] { ++firstDone; });
    grid.source.version = 3;
    grid.model.reload(nullptr, [&] { ++secondDone; });
    // Both requests ask for the same window, so the model cannot tell their answers apart by rows;
    // it has to know which reload each belongs to.
    ASSERT_EQ(grid.source.windows(), (Windows{{0, 200}, {0, 200}}));

    grid.source.answer(0);
    EXPECT_EQ(grid.model.cell(0, 0), CellState::value("v1:p0c0")) << "the first call's answer is dropped";
    // A superseded reload still runs its callback, once, so whoever waits for it is not left
    // hanging.
    EXPECT_EQ(firstDone, 1);

    grid.source.answer(0);
    EXPECT_EQ(secondDone, 1);
    EXPECT_EQ(grid.model.cell(0, 0), CellState::value("v3:p0c0"));
}

// The first page goes to R before any profile; then one column at a time,
// the selected column first, then those in view, each once a reload.
TEST(DataGridModel, ProfilesFollowTheFirstPageOneColumnAtATime)
{
    Grid grid;
    grid.source.columns = {{"a", "numeric"}, {"b", "integer"}, {"c", "Date"}, {"d", "character"}};
    // The range excludes its end: columns 0, 1 and 2 are in view and column 3 is not.
    grid.model.setVisibleColumns({0, 3});
    grid.model.loadIfNeeded();
    EXPECT_TRUE(grid.source.profiles.isEmpty()) << "nothing before the first page";
    grid.source.answer();
    EXPECT_TRUE(grid.source.profiles.isEmpty()) << "nor while pages are asked for";
    EXPECT_EQ(grid.model.waitingFor(), "Loading df\u2026") << "the prefetch page is out";
    // An answered page can send out another request, so the loop goes on until none is left.
    while (!grid.source.pages.isEmpty())
        grid.source.answerAll();
    EXPECT_TRUE(grid.source.profiles.isEmpty()) << "nor until the pages rest";
    Grid::rest();
    ASSERT_EQ(grid.source.profileColumns(), (QList<qint64>{0}));
    EXPECT_EQ(grid.source.profiles.front().activity, "Profiling df$a\u2026");
    EXPECT_EQ(grid.model.waitingFor(), "Profiling df$a\u2026");
    grid.source.answerProfile();
    ASSERT_NE(grid.model.profile(0), nullptr);
    EXPECT_EQ(grid.source.profileColumns(), (QList<qint64>{1})) << "one request at a time";

    // The inspector's column goes before the other columns in view.
    grid.model.setSelectedColumn(3);
    grid.source.answerProfile();
    EXPECT_EQ(grid.source.profileColumns(), (QList<qint64>{3}));
    grid.source.answerProfile();
    EXPECT_EQ(grid.source.profileColumns(), (QList<qint64>{2}));
    grid.source.failProfile(0, QStringLiteral("R did not answer."));
    EXPECT_TRUE(grid.source.profiles.isEmpty()) << "columns out of view wait";
    EXPECT_EQ(grid.model.waitingFor(), QString());

    // A reload asks again after its first page, old profiles showing
    // meanwhile; a stopped column waits until a view needs it.
    grid.model.reload();
    EXPECT_TRUE(grid.source.profiles.isEmpty());
    EXPECT_NE(grid.model.profile(0), nullptr);
    // Page zero is enough to release the selected column's profile. Columns that are merely in
    // view wait until the pages have rested again, which is why 0 and 1 follow only after the
    // pause below.
    grid.source.answer();
    EXPECT_EQ(grid.source.profileColumns(), (QList<qint64>{3})) << "the inspector's column goes at once";
    grid.source.answerProfile();
    grid.source.answerAll();
    Grid::rest();
    ASSERT_EQ(grid.source.profileColumns(), (QList<qint64>{0}));
    grid.source.answerProfile();
    ASSERT_EQ(grid.source.profileColumns(), (QList<qint64>{1}));
    grid.source.answerProfile();
    EXPECT_TRUE(grid.source.profiles.isEmpty()) << "column 2 was stopped";
    // Asking by name sends the request at once, even though the reload passed over this column
    // after its failure.
    grid.model.needProfile(2);
    EXPECT_EQ(grid.source.profileColumns(), (QList<qint64>{2}));
}

// Stop ends the profile R works on, and the next column in view does not
// take its place until a reload; a column a view asks for still comes.
TEST(DataGridModel, AStoppedProfileHoldsTheColumnsInViewUntilAReload)
{
    Grid grid;
    grid.source.columns = {{"a", "numeric"}, {"b", "integer"}, {"c", "Date"}};
    grid.model.setVisibleColumns({0, 3});
    grid.load();
    Grid::rest();
    ASSERT_EQ(grid.source.profileColumns(), (QList<qint64>{0}));
    grid.source.failProfile(0, QStringLiteral("R did not answer."));
    // Columns 1 and 2 are in view and have no profile, yet neither is asked for.
    EXPECT_TRUE(grid.source.profiles.isEmpty());
    EXPECT_EQ(grid.model.waitingFor(), QString());
    grid.model.setSelectedColumn(2);
    EXPECT_EQ(grid.source.profileColumns(), (QList<qint64>{2})) << "the inspector asks for its column";
    grid.source.answerProfile();
    // Answering the selected column does not lift the hold: column 1 is still in view and still
    // waits.
    EXPECT_TRUE(grid.source.profiles.isEmpty());

    grid.model.reload();
    grid.source.answerAll();
    EXPECT_EQ(grid.source.profileColumns(), (QList<qint64>{2}));
    // Answers the pages that follow page zero; the pause after it then lets the columns in view
    // take their turn again.
    grid.source.answerAll();
    Grid::rest();
    // Column 2 is done, and column 0 would come next by position, but it was the one that failed,
    // so the turn passes to column 1.
    grid.source.answerProfile();
    EXPECT_EQ(grid.source.profileColumns(), (QList<qint64>{1}));
    grid.source.answerProfile();
    EXPECT_TRUE(grid.source.profiles.isEmpty()) << "the stopped column waits for a view";
}

// R ended: no old rows or counts stay as if current; the next reload
// loads from the new R.
TEST(DataGridModel, SessionEndDropsWhatWasShown)
{
    Grid grid;
    grid.load();
    ASSERT_TRUE(grid.model.hasLoaded());
    // Unlike a reload, which keeps stale cells on show, this empties the grid at once: cells,
    // counts and columns.
    grid.model.sessionEnded();
    EXPECT_EQ(grid.model.cell(0, 0), CellState::loading());
    EXPECT_EQ(grid.model.totalRows(), 0);
    EXPECT_TRUE(grid.model.columns().isEmpty());
    EXPECT_FALSE(grid.model.hasLoaded());
    EXPECT_EQ(grid.model.waitingFor(), "Waiting for R to start\u2026");
    grid.model.setVisibleRows({0, 30});
    EXPECT_TRUE(grid.source.pages.isEmpty()) << "nothing is asked of an R that is gone";

    grid.source.version = 2;
    // A reload is what gets the model going again, while scrolling just before it asked for
    // nothing.
    grid.model.reload();
    grid.source.answer();
    EXPECT_EQ(grid.model.cell(0, 0), CellState::value("v2:p0c0"));
    while (!grid.source.pages.isEmpty())
        grid.source.answerAll();
    EXPECT_EQ(grid.model.waitingFor(), QString());
}

TEST(DataGridModel, AFailedPageWaitsForAReset)
{
    Grid grid;
    grid.model.loadIfNeeded();
    // The failure ends the loading state and keeps the message as the error. Scrolling over the
    // same rows does not retry, so a source that keeps failing is not flooded with requests.
    grid.source.fail(0, QStringLiteral("R did not answer."));
    EXPECT_EQ(grid.model.error(), "R did not answer.");
    EXPECT_FALSE(grid.model.isLoading());
    grid.model.setVisibleRows({0, 30});
    EXPECT_TRUE(grid.source.pages.isEmpty()) << "a failed page is not asked for again";

    grid.model.reload();
    // The old error goes when the reload starts, before its answer is in.
    EXPECT_EQ(grid.model.error(), std::nullopt);
    EXPECT_EQ(grid.source.windows(), (Windows{{0, 200}}));
    grid.source.answer();
    // Page zero has been answered, so index 0 is now its prefetch page. A failed prefetch sets the
    // error just as a failed visible page does.
    grid.source.fail(0, QStringLiteral("R is not running."));
    EXPECT_EQ(grid.model.error(), "R is not running.");
    // Row 400 is on page 2, which has not failed, so it may be asked for.
    grid.model.setVisibleRows({400, 430});
    grid.source.answerAll();
    EXPECT_EQ(grid.model.error(), std::nullopt) << "the next applied page clears it";
}

TEST(DataGridModel, SortChangesAreCoalescedAndOldAnswersDropped)
{
    Grid grid;
    grid.load();
    grid.model.setVisibleRows({400, 440});
    ASSERT_EQ(grid.source.windows(), (Windows{{400, 200}, {600, 200}}));
    const qint64 generation = grid.model.cache().generation();
    grid.changes.clear();

    // Clicks on one header go through ascending, descending and unsorted. Each click updates the
    // header at once, while the new view is queued, so two clicks in one turn cost one generation
    // and one reset.
    grid.model.cycleSort(2);
    grid.model.cycleSort(2);
    EXPECT_EQ(grid.model.sortColumn(), 2);
    EXPECT_TRUE(grid.model.sortDescending());
    EXPECT_EQ(grid.kinds(), (QList<Kind>{Kind::Header, Kind::Header}));
    EXPECT_EQ(grid.model.cache().generation(), generation) << "the view changes on the next turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.model.cache().generation(), generation + 1);
    EXPECT_EQ(grid.model.cache().view(), DataViewKey(2, true, ""));
    EXPECT_EQ(grid.kinds().count(Kind::ViewReset), 1);
    // The view goes back to the top and keeps its height of 40 rows; positions in the old order
    // mean nothing in the new one.
    EXPECT_EQ(grid.model.visibleRows(), (IndexRange{0, 40}));

    // The two old requests answer late, one of them with a failure.
    grid.changes.clear();
    grid.source.answer(0);
    // The first old request has left the list, so index 0 is now the second. A late failure must
    // be ignored like a late answer, or it would show an error for a view that is gone.
    grid.source.fail(0, QStringLiteral("late"));
    EXPECT_TRUE(grid.changes.isEmpty());
    EXPECT_EQ(grid.model.error(), std::nullopt);
    ASSERT_EQ(grid.source.pages.size(), 2);
    // The front request is now the new view's: page zero, sorted by column 2, descending.
    EXPECT_EQ(grid.source.pages.front().query, DataQuery(0, 200, 2, true, ""));

    // The third click on column 2 removes the sort. Column 1 is then left descending, so that the
    // check on column 0 shows the direction is not carried over.
    grid.model.cycleSort(2);
    EXPECT_EQ(grid.model.sortColumn(), std::nullopt);
    EXPECT_FALSE(grid.model.sortDescending());
    grid.model.cycleSort(1);
    grid.model.cycleSort(1);
    grid.model.cycleSort(0);
    EXPECT_EQ(grid.model.sortColumn(), 0);
    EXPECT_FALSE(grid.model.sortDescending()) << "another column starts ascending";
}

TEST(DataGridModel, TheFilterWaitsForAPauseInTyping)
{
    Grid grid;
    grid.load();
    const qint64 generation = grid.model.cache().generation();
    // The event loop does not run between these calls, so the delay cannot end between two of
    // them, and the five texts lead to a single new view.
    for (const char *text : {"J", "JF", "JFK", "JFK ", "JFK 1"})
        grid.model.setFilter(text);
    EXPECT_EQ(grid.model.cache().view().filter(), "");
    ASSERT_TRUE(test::waitUntil([&] { return grid.model.appliedFilter() == "JFK 1"; }, 5000));
    EXPECT_EQ(grid.model.cache().generation(), generation + 1);
    EXPECT_EQ(grid.source.pages.back().query.filter, "JFK 1");

    // The text changes and changes back within the delay. It is compared with the applied filter
    // when the delay ends, so no new generation starts.
    grid.model.setFilter("JFK 12");
    grid.model.setFilter("JFK 1");
    test::pumpEvents(DataGridModel::filterDelayMs + 150);
    EXPECT_EQ(grid.model.cache().generation(), generation + 1) << "the same text again changes nothing";
}

TEST(DataGridModel, ChangedColumnsKeepSelectionAndSortByName)
{
    Grid grid;
    grid.model.setVisibleColumns({0, 3});
    grid.load();
    Grid::rest();
    // Each answer can release the next column's profile, so the loop runs until all columns in
    // view have one.
    while (!grid.source.profiles.isEmpty())
        grid.source.answerProfile();
    ASSERT_NE(grid.model.profile(2), nullptr);
    grid.model.setSelectedColumn(2);
    grid.model.cycleSort(1);
    QCoreApplication::processEvents();
    grid.source.answerAll();

    // A column added in front: b is now 2 and c is 3.
    grid.source.columns.prepend(DataColumnInfo{"new", "logical"});
    grid.changes.clear();
    grid.model.reload();
    grid.source.answer(0);
    EXPECT_EQ(grid.model.columns().size(), 4);
    // Selection and sort are found again by name: c moves from 2 to 3, and b from 1 to 2.
    EXPECT_EQ(grid.model.selectedColumn(), 3);
    EXPECT_EQ(grid.model.sortColumn(), 2);
    EXPECT_EQ(grid.model.profile(2), nullptr) << "profiles of the old columns are not shown";
    EXPECT_TRUE(grid.kinds().contains(Kind::Columns));
    EXPECT_TRUE(grid.kinds().contains(Kind::Header));
    // The cached view still holds the old column index. The queued update moves it to 2 and asks
    // again, so that rows are not requested with an index that now means another column.
    EXPECT_EQ(grid.model.cache().view().sort(), 1) << "until the queued view update";
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.model.cache().view().sort(), 2);
    EXPECT_EQ(grid.source.pages.back().query.sort, 2);
}

TEST(DataGridModel, RowNamesComeFromPagesWithRows)
{
    Grid grid;
    grid.source.rowNames = true;
    grid.load();
    EXPECT_TRUE(grid.model.hasRowNames());
    EXPECT_EQ(grid.model.rowLabel(3), "n3");
    // The columns stay and the rows go. With no row to carry a name, the model keeps what it
    // learned from the earlier page.
    grid.source.rows = 0;
    grid.model.reload();
    grid.source.answerAll();
    EXPECT_EQ(grid.model.filteredRows(), 0);
    EXPECT_TRUE(grid.model.hasRowNames()) << "an empty page says nothing about names";
}

// ---- Copying ---------------------------------------------------------

namespace {

struct Copy {
    // Empty until the copy ends, which lets a test tell a copy still running from one that ended
    // in any way.
    std::optional<DataCopyOutcome> outcome;
    DataGridModel::CopyCompletion completion()
    {
        // Writes into this object, so it has to outlive the copy and must not move while the copy
        // runs.
        return [this](const DataCopyOutcome &o) { outcome = o; };
    }
};

// The end is excluded: 0 and 300 give rows 0 to 299.
QList<qint64> rowsFrom(qint64 from, qint64 to)
{
    QList<qint64> rows;
    for (qint64 r = from; r < to; ++r)
        rows.append(r);
    return rows;
}

} // namespace

TEST(DataGridModel, CopiesReuseHeldPagesAndFetchTheRestInRuns)
{
    Grid grid;
    // No number column: the held pages hold the whole values.
    grid.source.columns.back().type = QStringLiteral("logical");
    grid.load();
    Copy copy;
    grid.model.tsv(rowsFrom(0, 10000), nullptr, copy.completion());
    // The 9600 missing rows go out in runs of at most 5000, one after another: 400 to 5400, then
    // the remaining 4600 up to row 10000.
    ASSERT_EQ(grid.source.windows(), (Windows{{400, 5000}})) << "pages 0 and 1 are held";
    grid.source.answer();
    ASSERT_EQ(grid.source.windows(), (Windows{{5400, 4600}}));
    EXPECT_FALSE(copy.outcome);
    grid.source.answer();
    ASSERT_HAS_VALUE(copy.outcome);
    ASSERT_EQ(copy.outcome->kind(), DataCopyOutcome::Kind::Copied);
    const QStringList lines = copy.outcome->text().split(u'\n');
    // One header line and 10000 rows, with no line break at the end.
    ASSERT_EQ(lines.size(), 10001);
    EXPECT_EQ(lines.at(0), "a\tb\tc");
    EXPECT_EQ(lines.at(1), "v1:p0c0\tv1:p0c1\tv1:p0c2");
    EXPECT_EQ(lines.at(7), "v1:p6c0\tv1:p6c1\tNA");
    EXPECT_EQ(lines.at(10000), "v1:p9999c0\tv1:p9999c1\tv1:p9999c2");
    EXPECT_EQ(grid.model.cache().cachedPages(), (QList<qint64>{0, 1})) << "the grid's cache is untouched";
    EXPECT_FALSE(grid.model.isLoading());

    Copy apart;
    // Rows are put in order and repeats dropped, so the result holds 5000 and 9999 once each.
    // Their pages, starting at 5000 and 9800, are not neighbours and need a request each. They are
    // fetched although the copy above had them, since a copy leaves nothing in the cache.
    grid.model.rVector({9999, 5000, 5000}, 1, nullptr, apart.completion());
    EXPECT_EQ(grid.source.windows(), (Windows{{5000, 200}}));
    grid.source.answer();
    EXPECT_EQ(grid.source.windows(), (Windows{{9800, 200}}));
    grid.source.answer();
    ASSERT_HAS_VALUE(apart.outcome);
    EXPECT_EQ(apart.outcome->text(), R"(c("v1:p5000c1", "v1:p9999c1"))");
}

// The grid shows R's significant digits; a copy of a number column asks R
// for every digit, also of the pages the grid holds.
TEST(DataGridModel, NumberColumnsAreCopiedExactly)
{
    Grid grid;
    grid.load();
    Copy copy;
    grid.model.tsv(rowsFrom(0, 300), nullptr, copy.completion());
    // Rows 0 to 299 touch pages 0 and 1. Both are held, but both are fetched again, as whole
    // pages.
    ASSERT_EQ(grid.source.windows(), (Windows{{0, 400}}));
    EXPECT_TRUE(grid.source.pages.front().query.exact);
    EXPECT_EQ(grid.source.pages.front().activity, "Copying from df\u2026");
    grid.source.answer();
    ASSERT_HAS_VALUE(copy.outcome);
    EXPECT_EQ(copy.outcome->kind(), DataCopyOutcome::Kind::Copied);

    Copy text;
    // Column 0 holds text, so the number column beside it does not matter: rows 3 and 250 are read
    // from the two held pages, before the call returns.
    grid.model.rVector({3, 250}, 0, nullptr, text.completion());
    ASSERT_HAS_VALUE(text.outcome) << "a text column comes from the held pages";
    EXPECT_EQ(text.outcome->text(), R"(c("v1:p3c0", "v1:p250c0"))");
}

TEST(DataGridModel, CopiesOfHeldRowsNeedNoRequest)
{
    Grid grid;
    grid.source.rowNames = true;
    grid.source.columns = {{"n", "integer"}, {"text", "character"}};
    grid.load();
    Copy copy;
    grid.model.tsv({6, 0}, nullptr, copy.completion());
    ASSERT_HAS_VALUE(copy.outcome);
    EXPECT_TRUE(grid.source.pages.isEmpty());
    // Rows come out in table order, not in the order given. With row names the header starts with
    // an empty field, so that the titles stay above their columns.
    EXPECT_EQ(copy.outcome->text(), "\tn\ttext\nn0\tv1:p0c0\tv1:p0c1\nn6\tv1:p6c0\tNA");

    struct Case {
        const char *name;
        QList<qint64> rows;
        qint64 column;
        QList<DataColumnInfo> columns;
        const char *expected;
    };
    // With nothing to copy, the result is still an R expression of the column's type, such as
    // as.Date(c()). A column out of range has no type and gives a bare c(). None of these cases
    // sends a request.
    const Case cases[] = {
        {"no rows", {}, 1, {{"n", "integer"}, {"d", "Date"}}, "as.Date(c())"},
        {"a column out of range", {0}, 5, {{"n", "integer"}}, "c()"},
        {"a negative column", {0}, -1, {{"n", "integer"}}, "c()"},
        {"no rows of a factor", {}, 0, {{"f", "factor"}}, "factor(c())"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid other;
        other.source.columns = c.columns;
        other.load();
        Copy vector;
        other.model.rVector(c.rows, c.column, nullptr, vector.completion());
        ASSERT_HAS_VALUE(vector.outcome);
        EXPECT_EQ(vector.outcome->text(), QString::fromUtf8(c.expected));
        EXPECT_TRUE(other.source.pages.isEmpty());
    }
    Copy none;
    // Without rows the header remains, and no line break follows it.
    grid.model.tsv({}, nullptr, none.completion());
    EXPECT_EQ(none.outcome->text(), "\tn\ttext");
}

TEST(DataGridModel, CopyEndsSilentlyWhenTheUserSorts)
{
    Grid grid;
    grid.load();
    Copy copy;
    grid.model.tsv(rowsFrom(0, 3000), nullptr, copy.completion());
    ASSERT_EQ(grid.source.pages.size(), 1);
    grid.model.cycleSort(0);
    QCoreApplication::processEvents();
    // The copy's request is older than those of the new view, so it is at index 0. Its rows follow
    // the old order and cannot be joined to the new one, so the copy ends as cancelled, without a
    // message to show.
    grid.source.answer(0);
    ASSERT_HAS_VALUE(copy.outcome);
    EXPECT_EQ(copy.outcome->kind(), DataCopyOutcome::Kind::Cancelled);
}

TEST(DataGridModel, CopyStartsOverOnceWhenRsDataChanges)
{
    Grid grid;
    grid.source.columns.back().type = QStringLiteral("logical");
    grid.load();
    Copy copy;
    grid.model.tsv(rowsFrom(0, 1000), nullptr, copy.completion());
    ASSERT_EQ(grid.source.windows(), (Windows{{400, 600}}));
    grid.source.version = 2;
    grid.model.reload();
    // The copy's request answers after R's state changed: it asks again,
    // now for every page, since the grid holds only stale ones.
    grid.source.answer(0);
    EXPECT_FALSE(copy.outcome);
    ASSERT_EQ(grid.source.windows(), (Windows{{0, 200}, {0, 1000}}));
    // Index 0 is the reload's own page; index 1 is the copy's second attempt, now for all 1000
    // rows.
    grid.source.answer(1);
    ASSERT_HAS_VALUE(copy.outcome);
    ASSERT_EQ(copy.outcome->kind(), DataCopyOutcome::Kind::Copied);
    EXPECT_TRUE(copy.outcome->text().endsWith("v2:p999c0\tv2:p999c1\tv2:p999c2"));

    Copy twice;
    grid.source.answerAll();
    grid.model.rVector(rowsFrom(0, 1000), 0, nullptr, twice.completion());
    grid.model.reload();
    grid.source.answer(0);
    // The data changes a second time during the same copy. One fresh start is allowed, so the copy
    // ends with a message instead of chasing the changes.
    grid.model.reload();
    grid.source.answerAll();
    ASSERT_HAS_VALUE(twice.outcome);
    EXPECT_EQ(twice.outcome->kind(), DataCopyOutcome::Kind::DataChanged);
    EXPECT_EQ(twice.outcome->text(), "The data changed while copying. Copy again.");
}

TEST(DataGridModel, AFailedFetchEndsTheCopy)
{
    Grid grid;
    grid.load();
    Copy copy;
    grid.model.rVector(rowsFrom(0, 2000), 1, nullptr, copy.completion());
    // The copy takes over the source's message as its text and does not try again.
    grid.source.fail(0, QStringLiteral("R did not answer."));
    ASSERT_HAS_VALUE(copy.outcome);
    EXPECT_EQ(copy.outcome->kind(), DataCopyOutcome::Kind::Failed);
    EXPECT_EQ(copy.outcome->text(), "R did not answer.");
    EXPECT_EQ(grid.model.error(), std::nullopt) << "the grid's own state is untouched";
}
