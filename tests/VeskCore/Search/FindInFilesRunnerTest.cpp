/*
 * Starts searches from the main thread and checks how their results come back: as events on the
 * context object's thread, each tagged with the generation number that start returned. The usual
 * path is to write a tree of files holding "needle", start the runner with a recorder, and turn
 * the event loop until the last delivery is marked finished. The tests then cover what must
 * silence a search: a newer one, a cancel, or the end of its context. The recorder takes no lock,
 * so it relies on the very thread rule being tested.
 */
#include "Search/FindInFilesRunner.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;

namespace {

// The two lists grow together, so generations[i] belongs to deliveries[i].
struct Received {
    QList<FindInFiles::Progress> deliveries;
    QList<quint64> generations;
    // Sticky: one delivery on a wrong thread keeps it set, whatever follows.
    bool offThread = false;

    // Only the last delivery counts, so one arriving after the finished one would turn this false
    // again.
    bool finished() const { return !deliveries.isEmpty() && deliveries.last().finished; }
};

// The receiver keeps a reference, so `received` must outlive every delivery made to it.
FindInFilesRunner::Receiver recorder(Received &received)
{
    return [&received](const FindInFiles::Progress &progress, quint64 generation) {
        received.deliveries.append(progress);
        received.generations.append(generation);
        received.offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
    };
}

// One match per file, so the hits summed over all deliveries equal `files`, however they were
// batched. A failed ASSERT leaves only this helper, not the calling test.
void writeTree(const QString &root, int files)
{
    QDir().mkpath(root + "/sub");
    for (int i = 0; i < files; ++i) {
        QFile file(root + QString("/sub/f%1.R").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("needle\n");
    }
}

} // namespace

TEST(FindInFilesRunnerTest, DeliversOnTheContextThread)
{
    QTemporaryDir dir;
    writeTree(dir.path(), 50);
    QObject context;
    Received received;
    FindInFilesRunner runner;
    const quint64 generation =
        runner.start({dir.path(), {}, SearchOptions{"needle", true, false, false}}, &context, recorder(received));
    // No event has been handled since start, so the search must still count as running, however
    // far the worker has got.
    EXPECT_TRUE(runner.isRunning());
    ASSERT_TRUE(vesk::test::waitUntil([&] { return received.finished(); }, 60000));
    EXPECT_FALSE(runner.isRunning());
    EXPECT_FALSE(received.offThread);
    qsizetype hits = 0;
    for (const FindInFiles::Progress &p : received.deliveries)
        hits += p.hits.size();
    EXPECT_EQ(hits, 50);
    EXPECT_EQ(received.generations.first(), generation);
    EXPECT_EQ(received.generations.last(), generation);
}

TEST(FindInFilesRunnerTest, ANewSearchSilencesTheOldOne)
{
    QTemporaryDir dir;
    writeTree(dir.path(), 400);
    QObject context;
    Received first;
    Received second;
    FindInFilesRunner runner;
    const quint64 old = runner.start({dir.path(), {}, SearchOptions{"needle", true, false, false}},
                                     &context, recorder(first));
    // Without a root only the buffer is searched, which gives exactly one delivery.
    const quint64 current = runner.start({std::nullopt, {SearchBuffer{"doc", std::nullopt, "a needle"}},
                                          SearchOptions{"needle", true, false, false}},
                                         &context, recorder(second));
    EXPECT_EQ(current, old + 1);
    EXPECT_EQ(runner.generation(), current);
    ASSERT_TRUE(vesk::test::waitUntil([&] { return second.finished(); }, 60000));
    // Gives stray deliveries of the old search time to show up; without it the list could be empty
    // merely because they were late.
    vesk::test::pumpEvents(50);
    EXPECT_TRUE(first.deliveries.isEmpty());
    ASSERT_EQ(second.deliveries.size(), 1);
    EXPECT_EQ(second.deliveries[0].hits.value(0).id, "doc");
    EXPECT_EQ(second.generations, QList<quint64>{current});

    Received cancelled;
    runner.start({dir.path(), {}, SearchOptions{"needle", true, false, false}}, &context, recorder(cancelled));
    runner.cancel();
    EXPECT_FALSE(runner.isRunning());
    vesk::test::pumpEvents(200);
    EXPECT_TRUE(cancelled.deliveries.isEmpty());
}

TEST(FindInFilesRunnerTest, NothingReachesADestroyedContext)
{
    QTemporaryDir dir;
    writeTree(dir.path(), 100);
    Received received;
    FindInFilesRunner runner;
    // Held by pointer so that it can be destroyed while the runner and the recorder live on.
    auto context = std::make_unique<QObject>();
    runner.start({dir.path(), {}, SearchOptions{"needle", true, false, false}}, context.get(), recorder(received));
    context.reset();
    // A later search on a live context shows the pool has moved on.
    QObject alive;
    Received later;
    // Neither a root nor a buffer, yet the finished delivery must still come, since the wait below
    // depends on it.
    runner.start({std::nullopt, {}, SearchOptions{"x", true, false, false}}, &alive, recorder(later));
    ASSERT_TRUE(vesk::test::waitUntil([&] { return later.finished(); }, 60000));
    vesk::test::pumpEvents(50);
    EXPECT_TRUE(received.deliveries.isEmpty());
}

// Deferred deletions can be flushed ahead of other posted events (the
// tests' waits do so, and so do Qt's own loops as they end): a search whose
// worker is gone before its deliveries are handled must still deliver all
// of them, the finished one included.
TEST(FindInFilesRunnerTest, DeliveriesOutliveAFlushOfDeferredDeletions)
{
    QTemporaryDir dir;
    writeTree(dir.path(), 60);
    // A pool of its own, so that waitForDone waits for these searches alone. Declared before the
    // runner, it is destroyed after it.
    QThreadPool pool;
    QObject context;
    FindInFilesRunner runner(&pool);
    for (const bool backToBack : {false, true}) {
        SCOPED_TRACE(backToBack ? "after a cancelled search" : "alone");
        Received superseded;
        if (backToBack)
            runner.start({dir.path(), {}, SearchOptions{"needle", true, false, false}}, &context,
                         recorder(superseded));
        Received received;
        runner.start({dir.path(), {}, SearchOptions{"needle", true, false, false}}, &context, recorder(received));
        // Every delivery is posted and the workers' tasks are destroyed
        // before the main thread looks at its events.
        ASSERT_TRUE(pool.waitForDone(60000));
        // The order is the case under test: deferred deletions first, the remaining events after
        // them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(received.finished());
        qsizetype hits = 0;
        for (const FindInFiles::Progress &p : received.deliveries)
            hits += p.hits.size();
        EXPECT_EQ(hits, 60);
        EXPECT_TRUE(superseded.deliveries.isEmpty());
    }
}
