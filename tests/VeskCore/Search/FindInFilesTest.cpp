/*
 * Runs FindInFiles::run directly on a temporary tree and on open buffers, and checks which texts
 * hit, in what order, and how hits are grouped into deliveries. The fixture's search() gathers the
 * deliveries, and hitIDs() reduces them to short names to compare. Its clock stands still, so
 * batches depend on the count alone until a test replaces tuning.now. The tests also pin down how
 * a run reports its limits: the match budget, the file cap, lines too complex to match, and
 * cancellation.
 */
#include "Search/FindInFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "QtPrinters.h"
#include "TemporaryTree.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// std::get throws when make returns its other alternative, so a query that gives no matcher ends
// the test here.
TextMatcher matcherFor(const QString &query, bool matchCase = true, bool regex = false)
{
    return std::get<TextMatcher>(TextMatcher::make(SearchOptions{query, matchCase, false, regex}));
}

class FindInFilesTest : public vesk::test::TemporaryTree {
protected:

    // Runs a search and keeps every delivery.
    QList<FindInFiles::Progress> search(const TextMatcher &matcher, qint64 limit = FindInFiles::resultLimit,
                                        const QList<SearchBuffer> &buffers = {}, bool withRoot = true,
                                        const std::function<bool()> &isCancelled = {})
    {
        QList<FindInFiles::Progress> deliveries;
        // The deliveries are made before run returns, which is why a local list can be captured by
        // reference.
        FindInFiles::run(withRoot ? std::optional(m_dir.path()) : std::nullopt, buffers, matcher, limit,
                         [&](FindInFiles::Progress p) { deliveries.append(std::move(p)); },
                         isCancelled, tuning);
        return deliveries;
    }

    static QList<SearchFileHit> allHits(const QList<FindInFiles::Progress> &deliveries)
    {
        QList<SearchFileHit> hits;
        for (const FindInFiles::Progress &p : deliveries)
            hits += p.hits;
        return hits;
    }

    // File hits become paths relative to the root, the +1 dropping the slash: under "/tmp/t",
    // "/tmp/t/sub/c.R" gives "sub/c.R". Buffer hits keep the id they were given.
    QStringList hitIDs(const QList<FindInFiles::Progress> &deliveries) const
    {
        QStringList ids;
        for (const SearchFileHit &hit : allHits(deliveries))
            ids << (hit.isBuffer ? hit.id : hit.id.mid(m_dir.path().size() + 1));
        return ids;
    }

    // A clock that stands still unless a test moves it.
    FindInFiles::Clock::time_point m_time{};
    FindInFiles::Tuning tuning{.now = [this] { return m_time; }};
};

} // namespace

// Files of a folder come before those of its subfolders, so sub/c.R is last. A.R has no match and
// leaves no hit.
TEST_F(FindInFilesTest, SearchesFilesInListingOrderWithTheirMatches)
{
    write("b.R", "x <- needle\n");
    write("A.R", "y <- 1\n");
    write("sub/c.R", "needle; needle\n");
    write("latin1.txt", "needle caf\xe9\n");
    // Two bytes of byte order mark and six letters of two bytes make 14. The length is spelled out
    // because the literal contains NULs, which would otherwise end it early.
    write("utf16.txt", QByteArray("\xFF\xFE" "n\0e\0e\0d\0l\0e\0", 14));
    // The word is there, but so is a NUL without a byte order mark, and the file is expected to be
    // left out.
    write("binary.txt", QByteArray("needle\0", 7));
    const auto deliveries = search(matcherFor("needle"));
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_TRUE(deliveries[0].finished);
    EXPECT_FALSE(deliveries[0].truncated);
    EXPECT_EQ(hitIDs(deliveries), (QStringList{"b.R", "latin1.txt", "utf16.txt", "sub/c.R"}));
    const SearchFileHit &c = deliveries[0].hits[3];
    EXPECT_EQ(c.path, path("sub/c.R"));
    EXPECT_FALSE(c.isBuffer);
    ASSERT_EQ(c.matches.size(), 2);
    EXPECT_EQ(c.matches[1], (SearchMatch{{8, 6}, 1, 9, "needle; needle", {8, 6}}));
}

TEST_F(FindInFilesTest, OpenDocumentsStandInForTheirFiles)
{
    write("a.R", "old needle\n");
    write("b.R", "needle\n");
    // The first buffer's path names a.R in a roundabout way and must still replace it. The second
    // has no match and must hide the one in b.R on disk. The last two belong to no file under the
    // root.
    const QList<SearchBuffer> buffers{
        {"doc-a", path("sub/../a.R"), "new text, needle, needle"},
        {"doc-b", path("b.R"), "nothing here"},
        {"untitled", std::nullopt, "needle in an unsaved script"},
        {"outside", "/nonexistent/x.R", "needle outside the root"},
    };
    auto deliveries = search(matcherFor("needle"), 100, buffers);
    EXPECT_EQ(hitIDs(deliveries), QStringList{"doc-a"});
    const SearchFileHit hit = allHits(deliveries).value(0);
    EXPECT_TRUE(hit.isBuffer);
    EXPECT_EQ(hit.path, path("sub/../a.R"));
    // Two matches can only come from the buffer, as the file on disk has one.
    EXPECT_EQ(hit.matches.size(), 2);

    // Without a root the paths no longer matter: each buffer is searched, in the order of the
    // list, and doc-b still has no match.
    deliveries = search(matcherFor("needle"), 100, buffers, false);
    EXPECT_EQ(hitIDs(deliveries), (QStringList{"doc-a", "untitled", "outside"}));
}

TEST_F(FindInFilesTest, BatchesByCountAndTime)
{
    for (int i = 0; i < 45; ++i)
        write(QString("f%1.R").arg(i, 2, 10, QChar('0')), "hit\n");
    auto deliveries = search(matcherFor("hit"));
    // With the clock still, only the count sends a batch: 40 hits, then the remaining 5 with the
    // finish.
    ASSERT_EQ(deliveries.size(), 2);
    EXPECT_EQ(deliveries[0].hits.size(), 40);
    EXPECT_FALSE(deliveries[0].finished);
    EXPECT_EQ(deliveries[1].hits.size(), 5);
    EXPECT_TRUE(deliveries[1].finished);

    // Late hits go out at once, alone; a delivery restarts the interval.
    int reads = 0;
    // The first read gives 0 ms, the second 242, the third 363, so any two reads are at least 121
    // ms apart.
    tuning.now = [&] { return m_time + (reads++ == 0 ? 0ms : 121ms * reads); };
    deliveries = search(matcherFor("hit"));
    // 45 hits sent singly, then an empty delivery that only marks the finish.
    ASSERT_EQ(deliveries.size(), 46);
    EXPECT_EQ(deliveries[0].hits.size(), 1);
    EXPECT_TRUE(deliveries[45].finished);
    EXPECT_TRUE(deliveries[45].hits.isEmpty());
}

// Files without a match trigger no delivery, so the one hit arrives together with the finish.
TEST_F(FindInFilesTest, AHitWaitsForTheNextOne)
{
    write("a.R", "hit\n");
    for (int i = 0; i < 50; ++i)
        write(QString("b%1.R").arg(i), "miss\n");
    const auto deliveries = search(matcherFor("hit"));
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries[0].hits.size(), 1);
    EXPECT_TRUE(deliveries[0].finished);
}

TEST_F(FindInFilesTest, BudgetBoundsTheMatches)
{
    QByteArray many;
    for (int i = 0; i < 6000; ++i)
        many += "x\n";
    write("a.R", many);
    auto deliveries = search(matcherFor("x"), 5000);
    EXPECT_EQ(allHits(deliveries).size(), 1);
    EXPECT_EQ(allHits(deliveries).value(0).matches.size(), 5000);
    EXPECT_TRUE(deliveries.last().truncated);

    // The budget ends exactly on the last text: nothing was left out.
    write("a.R", "x x x\n");
    // Three matches in a.R and two here use up the budget of 5 exactly.
    write("b.R", "x x\n");
    deliveries = search(matcherFor("x"), 5);
    EXPECT_EQ(hitIDs(deliveries), (QStringList{"a.R", "b.R"}));
    EXPECT_FALSE(deliveries.last().truncated);

    // A further text after the budget is used up is not searched.
    write("c.R", "x\n");
    deliveries = search(matcherFor("x"), 5);
    EXPECT_EQ(hitIDs(deliveries), (QStringList{"a.R", "b.R"}));
    EXPECT_TRUE(deliveries.last().truncated);

    // A budget of 0 still gives one finished delivery, marked truncated because texts were left
    // unsearched.
    deliveries = search(matcherFor("x"), 0);
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_TRUE(deliveries[0].hits.isEmpty());
    EXPECT_TRUE(deliveries[0].truncated);
}

// The file cap is told apart from the match budget: a capped walk with few
// matches is not truncated.
TEST_F(FindInFilesTest, FileCapIsToldApartFromTheBudget)
{
    for (const char *name : {"a.R", "b.R", "c.R", "d.R"})
        write(name, "x\n");
    // Four files under a cap of 4: reaching the cap with no file left over is not reported.
    tuning.fileCap = 4;
    EXPECT_EQ(search(matcherFor("x")).last().cappedAt, std::nullopt);
    tuning.fileCap = 3;
    const auto deliveries = search(matcherFor("x"));
    EXPECT_EQ(hitIDs(deliveries), (QStringList{"a.R", "b.R", "c.R"}));
    EXPECT_EQ(deliveries.last().cappedAt, 3);
    EXPECT_FALSE(deliveries.last().truncated);
    // Both at once.
    const auto both = search(matcherFor("x"), 2);
    EXPECT_EQ(both.last().cappedAt, 3);
    EXPECT_TRUE(both.last().truncated);
}

TEST_F(FindInFilesTest, LinesTheMatcherGivesUpOnAreCountedOverTheRun)
{
    // A run of 'a' can be split by (a|aa)+ in a vast number of ways, which makes the matcher give
    // up on a line this long.
    const QByteArray monster(100'000, 'a');
    write("a.R", "aa\n" + monster + "\nbaa\n");
    write("b.R", monster + "\n" + monster);
    write("c.R", "aaa\n");
    const auto deliveries = search(matcherFor("(a|aa)+$", true, true));
    EXPECT_EQ(hitIDs(deliveries), (QStringList{"a.R", "c.R"}));
    // Giving up on the middle line does not end the file: "aa" before it and "baa" after it both
    // match.
    EXPECT_EQ(allHits(deliveries).at(0).matches.size(), 2);
    // One such line in a.R and two in b.R. The count includes b.R although it has no hit.
    EXPECT_EQ(deliveries.last().tooComplexLines, 3);
    EXPECT_FALSE(deliveries.last().truncated);
}

// A root that does not exist is no error to the receiver: it gets exactly one delivery, finished
// and empty.
TEST_F(FindInFilesTest, MissingRootGivesAnEmptyFinish)
{
    FindInFiles::Progress last;
    int count = 0;
    FindInFiles::run(path("missing"), {}, matcherFor("x"), 10, [&](FindInFiles::Progress p) {
        last = p;
        ++count;
    });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(last, (FindInFiles::Progress{{}, true, false, std::nullopt, 0}));
}

TEST_F(FindInFilesTest, CancelledRunsNeverFinish)
{
    for (int i = 0; i < 60; ++i)
        write(QString("f%1.R").arg(i, 2, 10, QChar('0')), "hit\n");
    // Far larger than the 64 KiB read chunk set below, with the match at the very end, so that
    // cancellation is also asked for in the middle of a file.
    write("zz/big.txt", QByteArray(1'500'000, 'a') + "hit");
    // Cancelled at every kind of check: folders, texts, chunks, matches.
    for (int after : {0, 1, 2, 10, 45, 80, 120}) {
        SCOPED_TRACE(after);
        int asked = 0;
        tuning.readChunk = 64 * 1024;
        // The first `after` questions are answered no and all later ones yes; with 0 the run is
        // cancelled at its first check.
        const auto deliveries = search(matcherFor("hit"), 5000, {}, true, [&] { return ++asked > after; });
        // Batches sent before the cancellation are allowed; only a finished one is not.
        for (const FindInFiles::Progress &p : deliveries)
            EXPECT_FALSE(p.finished);
    }
}

TEST_F(FindInFilesTest, BytePrefilterMissesNothing)
{
    // Files that only decode to a match: the Kelvin sign and the long s
    // fold to k and s; Windows-1252 and UTF-16 spell the word otherwise.
    write("kelvin.txt", "\xe2\x84\xaa" "elvin\n");
    write("longs.txt", "\xc5\xbfum\n");
    write("cp1252.txt", "\x93quoted\x94 sum\n");
    write("utf16.txt", QByteArray("\xFE\xFF\0S\0U\0M", 8));
    write("crlf.txt", "su\r\nm\n");
    write("none.txt", "nothing\n");
    EXPECT_EQ(hitIDs(search(matcherFor("kelvin", false))), QStringList{"kelvin.txt"});
    // crlf.txt is absent because a line break separates "su" from "m".
    EXPECT_EQ(hitIDs(search(matcherFor("sum", false))),
              (QStringList{"cp1252.txt", "longs.txt", "utf16.txt"}));
    // The curly quote is the single byte 0x93 in this file, so the query's UTF-8 bytes do not
    // occur in it.
    EXPECT_EQ(hitIDs(search(matcherFor("\u201cquoted", true))), QStringList{"cp1252.txt"});
    // A line feed in the query matches the file's CR LF.
    EXPECT_EQ(hitIDs(search(matcherFor("su\nm", true))), QStringList{"crlf.txt"});
    // Only utf16.txt has the word in capitals, and this search respects case.
    EXPECT_EQ(hitIDs(search(matcherFor("S.M", true, true))), QStringList{"utf16.txt"});
}
