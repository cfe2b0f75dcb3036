// A replacement's record outlives a writer killed midway and names what it
// had changed; a run that ends leaves none, and only the project a run
// searched hears of it.
#include "Documents/ReplaceJournal.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;

TEST(ReplaceJournal, ARunKilledMidwayIsToldWithTheFilesItChanged)
{
    QTemporaryDir data;
    const QString journals = data.filePath(QStringLiteral("Replacements"));
    const QString project = QStringLiteral("/work/p");
    const QStringList files{project + QStringLiteral("/a.R"), project + QStringLiteral("/R/b.R"),
                            project + QStringLiteral("/c.R")};
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        std::unique_ptr<ReplaceJournal> journal = ReplaceJournal::begin(journals, project, files);
        if (!journal)
            ::_exit(2);
        journal->changed(files[0]);
        journal->changed(files[1]);
        (void)::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // While its writer lives, a run is its own.
    EXPECT_TRUE(ReplaceJournal::takeCutShort(journals, project).isEmpty());
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    EXPECT_TRUE(ReplaceJournal::takeCutShort(journals, QStringLiteral("/work/other")).isEmpty());
    EXPECT_TRUE(ReplaceJournal::takeCutShort(journals, QStringLiteral("/work/p/R")).isEmpty())
        << "the run searched the whole project";
    const QList<ReplaceJournal::CutShort> runs = ReplaceJournal::takeCutShort(journals, QStringLiteral("/work/"));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0], (ReplaceJournal::CutShort{project, files, files.mid(0, 2)}));
    EXPECT_TRUE(ReplaceJournal::takeCutShort(journals, project).isEmpty()) << "told once";
    EXPECT_TRUE(QDir(journals).entryList(QDir::Files).isEmpty());

    // A run that ends leaves nothing behind.
    std::unique_ptr<ReplaceJournal> done = ReplaceJournal::begin(journals, project, files);
    ASSERT_TRUE(done);
    done->changed(files[2]);
    done->finish();
    EXPECT_TRUE(QDir(journals).entryList(QDir::Files).isEmpty());
}

// A run that ended while it wrote a file never said it was done with it:
// the file counts as changed when it holds its new bytes on disk, and not
// when its write never got there.
TEST(ReplaceJournal, AFileBeingWrittenWhenTheRunEndedCountsByWhatIsOnDisk)
{
    QTemporaryDir data;
    const QString journals = data.filePath(QStringLiteral("Replacements"));
    const QString project = data.filePath(QStringLiteral("p"));
    ASSERT_TRUE(QDir().mkpath(project));
    const QStringList files{project + QStringLiteral("/a.R"), project + QStringLiteral("/b.R"),
                            project + QStringLiteral("/c.R")};
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    for (const QString &file : files)
        ASSERT_TRUE(write(file, "old\n"));
    const pid_t child = ::fork();
    if (child == 0) {
        std::unique_ptr<ReplaceJournal> journal = ReplaceJournal::begin(journals, project, files);
        if (!journal)
            ::_exit(2);
        journal->writing(files[0], "new a\n");
        write(files[0], "new a\n");
        journal->changed(files[0]);
        // Ended after the write, before the record said so.
        journal->writing(files[1], "new b\n");
        write(files[1], "new b\n");
        // And one whose write never came.
        journal->writing(files[2], "new c\n");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const QList<ReplaceJournal::CutShort> runs = ReplaceJournal::takeCutShort(journals, project);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0], (ReplaceJournal::CutShort{project, files, files.mid(0, 2)}));
}
