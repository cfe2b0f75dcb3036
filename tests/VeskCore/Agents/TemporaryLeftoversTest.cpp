/*
 * Checks the names of temporary files that carry the id of the process that made them, and the
 * sweep that removes entries whose process is gone. One test builds a name and reads its owner
 * back. The other fills a folder with entries of a dead process, of this one and of other forms,
 * sweeps it, and compares both the returned names and what is left on disk. It needs fork() and
 * waitpid(), so it runs on POSIX systems only.
 */
#include "TemporaryLeftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;

namespace {

// The id of a process that has ended and been reaped.
qint64 deadProcess()
{
    const pid_t child = ::fork();
    // _exit() ends the child without running exit handlers or flushing buffers copied from the
    // test process, which could otherwise print output twice.
    if (child == 0)
        ::_exit(0);
    // Until it is waited for, an ended child remains as a zombie and its id still exists, so the
    // sweep could take it for a live process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// ASSERT_TRUE returns from the enclosing function, so this one has to return void. A failure ends
// touch() but not the test that called it.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("token");
}

} // namespace

TEST(TemporaryLeftovers, NamesCarryTheirOwner)
{
    const qint64 me = QCoreApplication::applicationPid();
    const QString uuid = QStringLiteral("0D4AFEAB-9CFC-4B2B-AE0F-C49659F752AF");
    const QString mcp = TemporaryLeftovers::name("mcp", uuid + ".json");
    EXPECT_EQ(mcp, QStringLiteral("vesk-mcp-%1-%2.json").arg(me).arg(uuid));
    EXPECT_EQ(TemporaryLeftovers::owner(mcp), me);
    EXPECT_EQ(TemporaryLeftovers::owner("vesk-kernel-42-a1B2c3.R"), 42);
    EXPECT_EQ(TemporaryLeftovers::owner("vesk-inputrc-7-Xy12Zq"), 7);
    EXPECT_EQ(TemporaryLeftovers::owner("vesk-rtmp-9-Xy12Zq"), 9);
    // Each name breaks the pattern in its own way: no process id, a tail that is no UUID,
    // something after the ".R", no kind, a letter for the id, and a foreign prefix.
    for (const char *other : {"vesk-mcp-" "0D4AFEAB-9CFC-4B2B-AE0F-C49659F752AF.json", "vesk-mcp-12-short.json",
                              "vesk-kernel-12-abc.R.bak", "vesk-12-abc.R", "vesk-inputrc-x-abc", "other-mcp-1-a.json"})
        EXPECT_EQ(TemporaryLeftovers::owner(other), std::nullopt) << other;
}

// Only a dead run's files go: this process's stay, as do names of any
// other form, links, and files of a process id that exists.
TEST(TemporaryLeftovers, TheSweepRemovesOnlyADeadRunsFiles)
{
    QTemporaryDir folder;
    const qint64 dead = deadProcess();
    const qint64 me = QCoreApplication::applicationPid();
    const QString uuid = QStringLiteral("0D4AFEAB-9CFC-4B2B-AE0F-C49659F752AF");
    const QStringList gone{
        QStringLiteral("vesk-mcp-%1-%2.json").arg(dead).arg(uuid),
        QStringLiteral("vesk-kernel-%1-Ab12Cd.R").arg(dead),
        QStringLiteral("vesk-inputrc-%1-Ab12Cd").arg(dead),
    };
    const QStringList kept{
        QStringLiteral("vesk-mcp-%1-%2.json").arg(me).arg(uuid),
        QStringLiteral("vesk-kernel-%1-Ab12Cd.R").arg(me),
        QStringLiteral("vesk-kernel-1-Ab12Cd.R"), // init: alive, and not ours
        QStringLiteral("vesk-mcp-%1.json").arg(uuid),
        QStringLiteral("vesk-%1.R").arg(uuid),
        QStringLiteral("notes.txt"),
    };
    for (const QString &name : gone + kept)
        touch(folder.filePath(name));
    const QString target = folder.filePath("target");
    touch(target);
    // The name alone would make this a dead run's file; it stays because it is a link.
    const QString link = QStringLiteral("vesk-inputrc-%1-Link12").arg(dead);
    ASSERT_TRUE(QFile::link(target, folder.filePath(link)));

    // R's folder goes whole, with what R left in it; a link in it is
    // removed, never followed.
    const QString rFolder = QStringLiteral("vesk-rtmp-%1-Ab12Cd").arg(dead);
    ASSERT_TRUE(QDir().mkpath(folder.filePath(rFolder + "/RtmpAb12/deeper")));
    touch(folder.filePath(rFolder + "/RtmpAb12/deeper/data.rds"));
    ASSERT_TRUE(QFile::link(target, folder.filePath(rFolder + "/RtmpAb12/link")));
    const QString liveFolder = QStringLiteral("vesk-rtmp-%1-Ab12Cd").arg(me);
    ASSERT_TRUE(QDir().mkpath(folder.filePath(liveFolder + "/RtmpAb12")));
    // A file under a folder's name, or a folder under a file's, stays.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("vesk-inputrc-%1-Folder").arg(dead))));

    QStringList removed = TemporaryLeftovers::sweep(folder.path());
    removed.sort();
    // The folder is reported once under its own name, without its contents. Both lists are sorted
    // so that the test does not depend on the order of the sweep.
    QStringList expected = gone + QStringList{rFolder};
    expected.sort();
    EXPECT_EQ(removed, expected);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(rFolder)));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(liveFolder + "/RtmpAb12")));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("vesk-inputrc-%1-Folder").arg(dead))));
    // Folders are not listed here, hence the separate checks above. That "target" is still present
    // shows that neither link was followed.
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::System);
    left.sort();
    QStringList stays = kept + QStringList{link, "target"};
    stays.sort();
    EXPECT_EQ(left, stays);
    EXPECT_TRUE(TemporaryLeftovers::sweep(folder.path()).isEmpty());
}
