// The folder watcher over real folders: what it reports, a folder removed
// under it, and two paths to one folder.
#include "Panes/FolderWatcher.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vesk;
using test::waitUntil;

namespace {

// Looks through everything the spy has gathered so far, so an old event still counts until the spy
// is cleared. Argument 0 of the signal is the folder's path as text, and it must equal the path
// that was added.
bool reported(const QSignalSpy &spy, const QString &folder)
{
    for (const QList<QVariant> &event : spy) {
        if (event.at(0).toString() == folder)
            return true;
    }
    return false;
}

} // namespace

TEST(FolderWatcher, ReportsEntriesAndAFolderRemovedEndsItsWatch)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a");
    const QString b = dir.filePath("b");
    ASSERT_TRUE(QDir().mkpath(a));
    ASSERT_TRUE(QDir().mkpath(b));
    FolderWatcher watcher;
    EXPECT_FALSE(watcher.addPath(dir.filePath("missing")));
    EXPECT_FALSE(watcher.addPath(QString()));
    ASSERT_TRUE(watcher.addPath(a));
    // A path added twice succeeds both times but is one entry: a, a and b make a count of 2.
    ASSERT_TRUE(watcher.addPath(a));
    ASSERT_TRUE(watcher.addPath(b));
    EXPECT_EQ(watcher.count(), 2);
    QSignalSpy changes(&watcher, &FolderWatcher::directoryChanged);

    QFile(a + "/new.R").open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil([&] { return reported(changes, a); }));
    EXPECT_FALSE(reported(changes, b));

    ASSERT_TRUE(QDir(b).removeRecursively());
    // Waits for the report and for the end of the watch together, because the count checked next
    // is 1 only once b is no longer watched.
    ASSERT_TRUE(waitUntil([&] { return reported(changes, b) && !watcher.isWatching(b); }));
    EXPECT_EQ(watcher.count(), 1);
    // Its end leaves nothing to remove.
    watcher.removePath(b);
    watcher.removePath(a);
    EXPECT_EQ(watcher.count(), 0);
}

TEST(FolderWatcher, TwoPathsToOneFolderShareItsWatch)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("target");
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::link(target, link));
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.addPath(target));
    ASSERT_TRUE(watcher.addPath(link));
    QSignalSpy changes(&watcher, &FolderWatcher::directoryChanged);
    QFile(target + "/x.R").open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil([&] { return reported(changes, target) && reported(changes, link); }));

    // Releasing one path keeps the other one's events coming.
    watcher.removePath(target);
    // Without this the events from x.R would still be in the spy: link's would end the next wait
    // at once, and target's would fail the last check.
    changes.clear();
    QFile(target + "/y.R").open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil([&] { return reported(changes, link); }));
    // Checked after link's report has come, so y.R's change has certainly been noticed by then.
    EXPECT_FALSE(reported(changes, target));
}
