/*
 * Drives the page cache through its cycle: a planned request marks its pages pending, and a reply,
 * failure or cancellation settles them. Pages are 200 rows by default and ranges are half-open. A
 * reset or a changed view makes earlier requests obsolete, so their late replies must leave the
 * cache alone. The tests cover planning, cell lookup, staleness and eviction one by one, and a
 * long random run then mixes these operations.
 */
#include "Data/DataPageCache.h"

#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <random>

using namespace vesk;

namespace {

constexpr auto forward = DataScrollDirection::Forward;
constexpr auto backward = DataScrollDirection::Backward;

// A reply of `rows` rows from `offset`, one column whose cells name their
// row; every fourth cell is NA.
DataPage pageOf(qint64 offset, qint64 rows, bool names = false)
{
    QList<qint64> numbers;
    QStringList rowNames;
    QList<std::optional<QString>> cells;
    for (qint64 i = 0; i < rows; ++i) {
        // Row numbers count from 1 while offsets count from 0, so row 201 carries number 202.
        numbers.append(offset + i + 1);
        rowNames.append(QStringLiteral("n%1").arg(offset + i));
        cells.append((offset + i) % 4 == 3 ? std::nullopt : std::optional<QString>(QStringLiteral("r%1").arg(offset + i)));
    }
    // The totals stay at 10000 whatever the reply's size, as for a short window into a larger
    // table.
    return DataPage(10000, 10000, offset, numbers, names ? std::optional<QStringList>(rowNames) : std::nullopt,
                    {DataColumnInfo{"x", "character"}}, {cells});
}

// Plans one request and answers it in full.
DataPageRequest fill(DataPageCache &cache, IndexRange pages)
{
    // The request must come first, because receive() matches a reply to a request that is still
    // current. Its limit covers whole pages, so the reply leaves none of them short.
    const DataPageRequest request = cache.request(pages);
    cache.receive(pageOf(request.query.offset, request.query.limit), request);
    return request;
}

} // namespace

TEST(DataPageCache, ArithmeticAndConstruction)
{
    // A page size of 0 would mean dividing by zero when a row is mapped to its page; both odd
    // arguments are raised to 1.
    const DataPageCache odd(0, -5);
    EXPECT_EQ(odd.pageSize(), 1);
    EXPECT_EQ(odd.capacity(), 1);
    const DataPageCache cache;
    EXPECT_EQ(cache.page(-7), 0);
    EXPECT_EQ(cache.page(199), 0);
    EXPECT_EQ(cache.page(200), 1);
    EXPECT_EQ(cache.pages({0, 0}), (IndexRange{0, 0}));
    // The end is exclusive: the last row is 249, on page 1, so the page range ends at 2. In the
    // next check the last row is 399, still on page 1.
    EXPECT_EQ(cache.pages({150, 250}), (IndexRange{0, 2}));
    EXPECT_EQ(cache.pages({200, 400}), (IndexRange{1, 2}));
    EXPECT_EQ(cache.rowsOfPage(3), (IndexRange{600, 800}));
}

TEST(DataPageCache, PlansVisiblePagesThenOnePrefetchPage)
{
    struct Case {
        const char *name;
        IndexRange visible;
        qint64 total;
        DataScrollDirection direction;
        QList<qint64> missing;
        QList<IndexRange> requests;
    };
    // Rows 150 to 899 lie on pages 0 to 4. Going forward, page 5 is added as prefetch and
    // requested alone, after runs of at most three pages. Going backward there is no page before
    // 0, so nothing is prefetched, and runs are taken from the high end: pages 4, 3, 2, then 1, 0.
    // With a total of 0 page 0 is still requested, since a reply is what brings the total.
    const Case cases[] = {
        {"nothing known yet", {0, 0}, 0, forward, {0}, {{0, 1}}},
        {"one visible page and its prefetch", {450, 500}, 10000, forward, {2, 3}, {{2, 3}, {3, 4}}},
        {"runs of three, prefetch alone", {150, 900}, 10000, forward, {0, 1, 2, 3, 4, 5}, {{0, 3}, {3, 5}, {5, 6}}},
        {"backward runs grow at their start", {150, 900}, 10000, backward, {4, 3, 2, 1, 0}, {{2, 5}, {0, 2}}},
        {"clamped to the total", {0, 50}, 30, forward, {0}, {{0, 1}}},
        {"past the end", {20000, 20050}, 10000, forward, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DataPageCache cache;
        // This must be checked before the loop below, whose requests make the pages pending and so
        // no longer missing.
        EXPECT_EQ(cache.missingPages(c.visible, c.total, c.direction), c.missing);
        QList<IndexRange> requests;
        // The loop ends because nextRequest() marks its pages pending, so the next call plans the
        // remaining ones.
        while (const std::optional<DataPageRequest> request = cache.nextRequest(c.visible, c.total, c.direction, 3)) {
            requests.append(request->pages);
            EXPECT_EQ(request->query.offset, request->pages.lower * 200);
            EXPECT_EQ(request->query.limit, request->pages.size() * 200);
        }
        EXPECT_EQ(requests, c.requests);
        EXPECT_TRUE(cache.missingPages(c.visible, c.total, c.direction).isEmpty()) << "all pending now";
    }
}

TEST(DataPageCache, ARunNeverJumpsAPendingPage)
{
    DataPageCache cache;
    cache.request({3, 4});
    // Visible are pages 2 to 4. A request is one unbroken row range, so joining 2 and 4 would
    // fetch the pending page 3 twice.
    const auto request = cache.nextRequest({400, 1000}, 10000, forward, 3);
    ASSERT_HAS_VALUE(request);
    EXPECT_EQ(request->pages, (IndexRange{2, 3}));
}

TEST(DataPageCache, ReceivesShortRepliesAndAnswersCells)
{
    DataPageCache cache;
    const DataPageRequest request = cache.request({0, 3});
    EXPECT_EQ(cache.pendingPages(), (QSet<qint64>{0, 1, 2}));
    // 450 rows answer a request for 600, so page 2 holds just rows 400 to 449. The reply still
    // settles the three pages.
    DataPage reply = pageOf(0, 450, true);
    EXPECT_EQ(cache.receive(reply, request), (IndexRange{0, 600}));
    EXPECT_TRUE(cache.pendingPages().isEmpty());
    EXPECT_EQ(cache.cachedPages(), (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(cache.cell(449, 0), CellState::value("r449"));
    EXPECT_EQ(cache.cell(3, 0), CellState::na());
    // A fresh page is the authority on its rows, so a row it lacks is blank; showing it as loading
    // would wait for a reply that is not coming.
    EXPECT_EQ(cache.cell(460, 0), CellState::value("")) << "beyond a fresh page's rows";
    EXPECT_EQ(cache.cell(10, 1), CellState::value("")) << "beyond its columns";
    EXPECT_EQ(cache.cell(600, 0), CellState::loading());
    EXPECT_EQ(cache.cell(-1, 0), CellState::loading());
    EXPECT_EQ(cache.rowNumber(201), 202);
    EXPECT_EQ(cache.rowName(201), "n201");
    EXPECT_EQ(cache.rowNumber(460), std::nullopt);
    EXPECT_EQ(cache.rowName(-1), std::nullopt);

    cache.reset(true);
    EXPECT_EQ(cache.cell(449, 0), CellState::value("r449")) << "stale values stay visible";
    EXPECT_FALSE(cache.isFresh(0));
    EXPECT_TRUE(cache.isCached(0));
    // A stale page cannot vouch for the rows it lacks, since the new data may have them, so the
    // cell is loading again.
    EXPECT_EQ(cache.cell(460, 0), CellState::loading()) << "beyond a stale page's rows";
    // Stale pages count as missing even though they are still shown: page 0 is visible and page 1
    // is the prefetch.
    EXPECT_EQ(cache.missingPages({0, 50}, 10000, forward), (QList<qint64>{0, 1}));
    cache.removeStalePages();
    EXPECT_EQ(cache.count(), 0);
}

TEST(DataPageCache, LateRepliesFailuresAndCancellations)
{
    DataPageCache cache;
    const DataPageRequest early = cache.request({0, 1});
    // The reset moves the cache to a new generation, so the request made before it is no longer
    // current.
    cache.reset(false);
    EXPECT_FALSE(cache.isCurrent(early));
    EXPECT_EQ(cache.receive(pageOf(0, 200), early), std::nullopt);
    EXPECT_EQ(cache.count(), 0);

    const DataPageRequest sorted = cache.request({0, 1});
    EXPECT_TRUE(cache.setView(DataViewKey(1, false, "")));
    EXPECT_EQ(cache.receive(pageOf(0, 200), sorted), std::nullopt);
    EXPECT_FALSE(cache.setView(DataViewKey(1, false, ""))) << "an equal key changes nothing";

    const DataPageRequest failing = cache.request({4, 6});
    cache.fail(failing);
    // Failed pages 4 and 5 are not planned again, which keeps a failing request from being
    // repeated endlessly; only prefetch page 6 is left. The reset below lifts that block.
    EXPECT_EQ(cache.missingPages({800, 1200}, 10000, forward), (QList<qint64>{6}));
    const qint64 generation = cache.generation();
    cache.reset(true);
    EXPECT_EQ(cache.generation(), generation + 1);
    EXPECT_EQ(cache.missingPages({800, 1200}, 10000, forward), (QList<qint64>{4, 5, 6}));

    const DataPageRequest cancelled = cache.request({4, 5});
    // Unlike a failure, a cancellation makes the page available for planning again at once.
    cache.cancel(cancelled);
    EXPECT_EQ(cache.missingPages({800, 1000}, 10000, forward), (QList<qint64>{4, 5}));
    // A cancellation or failure of an old request does nothing.
    const DataPageRequest pending = cache.request({4, 5});
    cache.fail(early);
    cache.cancel(sorted);
    EXPECT_TRUE(cache.pendingPages().contains(4));
    EXPECT_TRUE(cache.isCurrent(pending));
}

TEST(DataPageCache, EvictsTheLeastRecentlyUsedPage)
{
    DataPageCache cache(200, 3);
    fill(cache, {0, 1});
    fill(cache, {1, 2});
    fill(cache, {2, 3});
    // Touching rows 10 to 19 makes page 0 recent, which leaves page 1 as the oldest when page 5
    // needs room.
    cache.touch({10, 20});
    fill(cache, {5, 6});
    EXPECT_EQ(cache.cachedPages(), (QList<qint64>{0, 2, 5}));

    DataPageCache small(200, 1);
    fill(small, {7, 8});
    // Three pages arrive in a cache for one: page 7 goes, but the reply's own pages stay above
    // capacity until the capacity is next set.
    fill(small, {0, 3});
    EXPECT_EQ(small.cachedPages(), (QList<qint64>{0, 1, 2})) << "a reply never evicts its own pages";
    small.setCapacity(2);
    EXPECT_EQ(small.cachedPages(), (QList<qint64>{1, 2}));
    small.setCapacity(0);
    EXPECT_EQ(small.count(), 0);
}

// Random sequences of the owner's operations keep the bookkeeping sound.
TEST(DataPageCache, RandomOperationsKeepInvariants)
{
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    DataPageCache cache(200, 6);
    QList<DataPageRequest> outstanding;
    for (int step = 0; step < 4000; ++step) {
        // First rows reach 59 * 37 = 2183, past the total of 2000, so windows beyond the end occur
        // as well.
        const qint64 first = qint64(random() % 60) * 37;
        const IndexRange visible{first, first + qint64(random() % 700)};
        switch (random() % 7) {
        case 0:
        case 1:
            if (auto request = cache.nextRequest(visible, 2000, random() % 2 ? forward : backward, 3))
                outstanding.append(*request);
            break;
        case 2:
        case 3:
            if (!outstanding.isEmpty()) {
                // Picking at random delivers replies out of order, some of them after a reset or
                // view change.
                const DataPageRequest request = outstanding.takeAt(qsizetype(random() % outstanding.size()));
                // Both states must be read before receive(), which changes them.
                const bool current = cache.isCurrent(request);
                const QList<qint64> before = cache.cachedPages();
                // The reply has 0 to 699 rows whatever was asked, so empty, short and overlong
                // replies are covered.
                const auto rows = cache.receive(pageOf(request.query.offset, qint64(random() % 700)), request);
                EXPECT_EQ(rows.has_value(), current);
                if (!current)
                    EXPECT_EQ(cache.cachedPages(), before);
                else
                    EXPECT_LE(cache.count(), qMax(cache.capacity(), request.pages.size()));
            }
            break;
        case 4:
            if (!outstanding.isEmpty())
                cache.fail(outstanding.takeFirst());
            break;
        case 5:
            if (!outstanding.isEmpty())
                cache.cancel(outstanding.takeLast());
            break;
        // Outstanding requests are kept on purpose here, so that later steps answer, fail or
        // cancel obsolete ones.
        case 6:
            if (random() % 3 == 0)
                cache.setView(DataViewKey(qint64(random() % 2), false, ""));
            else
                cache.reset(random() % 2);
            cache.touch(visible);
            break;
        }
        // A pending page must not be planned a second time. The total of 100000 is far above the
        // 2000 used for planning, so a page cannot drop out of the list merely for lying past the
        // end.
        for (qint64 page : cache.pendingPages())
            ASSERT_FALSE(cache.missingPages({page * 200, page * 200 + 1}, 100000, forward).contains(page));
    }
}
