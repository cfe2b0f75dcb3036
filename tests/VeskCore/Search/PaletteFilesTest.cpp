#include "Search/PaletteFiles.h"

#include "QtPrinters.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vesk;

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QSet<QString> relative(const QString &root, const QStringList &paths)
{
    QSet<QString> result;
    for (const QString &path : paths)
        result.insert(QDir(root).relativeFilePath(path));
    return result;
}

} // namespace

TEST(PaletteFiles, KeepsToTheDepthAndSkipsHiddenAndNamedEntries)
{
    QTemporaryDir dir;
    const QString r = dir.path();
    touch(r + "/a.R");
    touch(r + "/1/2/3/4/five.R");     // level 5: listed
    touch(r + "/1/2/3/4/5/six.R");    // level 6: never seen
    touch(r + "/.hidden.R");
    touch(r + "/.git/config");
    touch(r + "/.Rproj.user/state");
    touch(r + "/node_modules/pkg/index.js");
    touch(r + "/deep/node_modules");  // a file of a skipped name
    touch(r + "/renv/library/x.R");
    touch(r + "/src/renv.lock");
    QFile::link(r + "/a.R", r + "/link-to-file.R");
    QFile::link(r + "/src", r + "/link-to-folder");
    QFile::link(r + "/nowhere", r + "/dangling");

    const QSet<QString> expected{"a.R", "1/2/3/4/five.R", "src/renv.lock"};
    EXPECT_EQ(relative(r, PaletteFiles::list(r).paths), expected);
    EXPECT_TRUE(PaletteFiles::list(r + "/missing").paths.isEmpty());
    EXPECT_TRUE(PaletteFiles::list(r + "/a.R").paths.isEmpty());
}

TEST(PaletteFiles, ListsNothingForTheHomeFolder)
{
    QTemporaryDir dir;
    touch(dir.path() + "/a.R");
    int opened = 0;
    PaletteFiles::Tuning tuning;
    tuning.beforeOpening = [&](const QString &) { ++opened; };
    EXPECT_TRUE(PaletteFiles::projectFiles(dir.path(), dir.path() + "/", tuning).paths.isEmpty());
    EXPECT_TRUE(PaletteFiles::projectFiles(dir.path() + "/./", dir.path(), tuning).paths.isEmpty());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(PaletteFiles::projectFiles(dir.path(), dir.path() + "/elsewhere").paths.size(), 1);
}

// 20,000 files, a folder that cannot be read, a folder that turns into a
// file under the walk, and link loops. The walk is cut at 2000 files, passes
// over what it cannot open and keeps going, follows no link, and runs on a
// worker thread.
TEST(PaletteFiles, BigTreeWithUnreadableFoldersAndLinkLoops)
{
    QTemporaryDir dir;
    const QString r = dir.path();
    for (int folder = 0; folder < 20; ++folder) {
        const QString path = r + QStringLiteral("/f%1").arg(folder, 2, 10, QLatin1Char('0'));
        QDir().mkpath(path);
        for (int file = 0; file < 1000; ++file)
            touch(path + QStringLiteral("/x%1.R").arg(file));
    }
    touch(r + "/locked/secret.R");
    touch(r + "/vanishing/gone.R");
    QFile::link(r, r + "/f00/loop");
    QFile::link(r + "/f01", r + "/f01/self");
    QFile::link(r + "/cycle-b", r + "/cycle-a");
    QFile::link(r + "/cycle-a", r + "/cycle-b");

    // As root a folder without permissions can still be read; where that
    // holds, the folder that turns into a file covers the same ground.
    QFile::setPermissions(r + "/locked", QFileDevice::Permissions());
    const bool lockedIsUnreadable = ::geteuid() != 0;

    QStringList opened;
    PaletteFiles::Tuning tuning;
    tuning.fileCap = 1'000'000;
    tuning.beforeOpening = [&](const QString &folder) {
        opened.append(folder);
        if (folder.endsWith(u"/vanishing")) {
            QDir(folder).removeRecursively();
            touch(folder);
        }
    };
    const QStringList all = PaletteFiles::list(r, tuning).paths;
    QFile::setPermissions(r + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_TRUE(opened.contains(r + "/vanishing"));
    EXPECT_FALSE(all.contains(r + "/vanishing/gone.R"));
    EXPECT_EQ(all.contains(r + "/locked/secret.R"), !lockedIsUnreadable);
    EXPECT_EQ(all.size(), 20'000 + (lockedIsUnreadable ? 0 : 1));
    EXPECT_EQ(QSet<QString>(all.cbegin(), all.cend()).size(), all.size());
    for (const QString &folder : opened)
        EXPECT_FALSE(folder.contains(u"loop") || folder.contains(u"self") || folder.contains(u"cycle"))
            << folder.toStdString();

    // Cut at the cap, off the main thread, delivered on the main thread.
    QThread *walkThread = nullptr;
    std::optional<PaletteFiles::Listing> delivered;
    QThread *deliveryThread = nullptr;
    PaletteFiles::Tuning watch;
    watch.beforeOpening = [&](const QString &) { walkThread = QThread::currentThread(); };
    QObject context;
    PaletteFiles::projectFilesInBackground(r, QDir::homePath(), &context, [&](const PaletteFiles::Listing &files) {
        delivered = files;
        deliveryThread = QThread::currentThread();
    }, watch);
    ASSERT_TRUE(test::waitUntil([&] { return delivered.has_value(); }, 60000));
    EXPECT_TRUE(delivered->capped);
    EXPECT_EQ(delivered->paths.size(), PaletteFiles::fileCap);
    EXPECT_EQ(QSet<QString>(delivered->paths.cbegin(), delivered->paths.cend()).size(), PaletteFiles::fileCap);
    const QSet<QString> listed(all.cbegin(), all.cend());
    for (const QString &path : std::as_const(delivered->paths))
        // The folder that turned into a file is one now, and a root file
        // comes first.
        EXPECT_TRUE(listed.contains(path) || path == r + "/locked/secret.R" || path == r + "/vanishing")
            << path.toStdString();
    // Exactly the first files of the walk, in its order.
    PaletteFiles::Tuning uncapped;
    uncapped.fileCap = 1'000'000;
    EXPECT_EQ(delivered->paths, PaletteFiles::list(r, uncapped).paths.mid(0, PaletteFiles::fileCap));
    EXPECT_NE(walkThread, nullptr);
    EXPECT_NE(walkThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(deliveryThread, QCoreApplication::instance()->thread());
}

TEST(PaletteFiles, NoDeliveryAfterTheContextIsGone)
{
    QTemporaryDir dir;
    touch(dir.path() + "/a.R");
    bool called = false;
    std::atomic<bool> walked = false;
    PaletteFiles::Tuning tuning;
    tuning.beforeOpening = [&](const QString &) { walked = true; };
    {
        QObject context;
        PaletteFiles::projectFilesInBackground(dir.path(), QDir::homePath(), &context,
                                               [&](const PaletteFiles::Listing &) { called = true; }, tuning);
    }
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    EXPECT_TRUE(walked.load());
    test::pumpEvents(100);
    EXPECT_FALSE(called);
}

// A project far over the cap: the top-level files come first whatever
// order the file system keeps them in, then each level in name order.
TEST(PaletteFiles, TheTopOfABigProjectComesFirstInNameOrder)
{
    QTemporaryDir dir;
    const QString r = dir.path();
    for (int folder = 0; folder < 5; ++folder) {
        for (int file = 0; file < 1000; ++file)
            touch(r + QStringLiteral("/data%1/part%2.csv").arg(folder).arg(file, 4, 10, QLatin1Char('0')));
    }
    touch(r + "/main.R");
    touch(r + "/README.md");
    touch(r + "/R/utils.R");
    touch(r + "/R/deep/a/b/c.R");    // level 5

    const PaletteFiles::Listing listing = PaletteFiles::list(r);
    EXPECT_TRUE(listing.capped);
    const QStringList &files = listing.paths;
    ASSERT_EQ(files.size(), PaletteFiles::fileCap);
    EXPECT_EQ(files.mid(0, 2), (QStringList{r + "/README.md", r + "/main.R"}));
    EXPECT_EQ(files[2], r + "/R/utils.R");
    EXPECT_EQ(files[3], r + "/data0/part0000.csv");
    EXPECT_EQ(files.last(), r + "/data1/part0996.csv");

    PaletteFiles::Tuning uncapped;
    uncapped.fileCap = 1'000'000;
    const PaletteFiles::Listing all = PaletteFiles::list(r, uncapped);
    EXPECT_FALSE(all.capped);
    EXPECT_EQ(all.paths.size(), 5004);
    EXPECT_EQ(all.paths.last(), r + "/R/deep/a/b/c.R");

    // A walk that ends with exactly the cap's files was not cut.
    PaletteFiles::Tuning exact;
    exact.fileCap = 5004;
    EXPECT_FALSE(PaletteFiles::list(r, exact).capped);
    exact.fileCap = 5003;
    EXPECT_TRUE(PaletteFiles::list(r, exact).capped);
}
