/*
 * Renames real files in temporary folders and checks that nothing is ever replaced, above all when
 * only the case of a name changes. FileMover reaches the disk through two replaceable functions,
 * one that moves and one that tells whether a folder ignores case. RecordedMoves swaps both, so
 * the path for a case-ignoring folder runs on a case-sensitive disk and a chosen step can fail.
 */
#include "Documents/FileMover.h"

#include "ValueAssertions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vesk;

namespace {

struct Folder {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        // The marker tells a file that is gone from one that is there but empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList names() const
    {
        // Hidden entries are listed too, so an intermediate name left behind by a rename would
        // show up.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// The system's moves, recorded; the step named `failing` fails instead.
struct RecordedMoves {
    QStringList moves;
    // Compared with the bare file name, case included; while it is empty no step is made to fail.
    QString failingTarget;
    // The returned mover's move function holds a pointer to this object, so the object must
    // outlive the mover.
    FileMover mover(bool ignoresCase)
    {
        FileMover::System system;
        system.move = [this](const QString &from, const QString &to) -> Result<void> {
            // Recorded before the failure is injected, so the list holds attempted moves as well
            // as those that succeeded.
            moves.append(QFileInfo(from).fileName() + QStringLiteral(" > ") + QFileInfo(to).fileName());
            if (!failingTarget.isEmpty() && QFileInfo(to).fileName() == failingTarget)
                return Error{QStringLiteral("injected")};
            return FileMover::moveWithoutReplacing(from, to);
        };
        system.ignoresCase = [ignoresCase](const QString &) { return ignoresCase; };
        return FileMover(system);
    }
};

} // namespace

TEST(FileMover, NeverReplacesAnEntry)
{
    Folder f;
    f.write(QStringLiteral("a.R"), "a");
    f.write(QStringLiteral("b.R"), "b");
    QDir(f.dir.path()).mkdir(QStringLiteral("sub"));
    EXPECT_FALSE(FileMover::moveWithoutReplacing(f.path("a.R"), f.path("b.R")));
    EXPECT_FALSE(FileMover::moveWithoutReplacing(f.path("sub"), f.path("b.R")));
    EXPECT_FALSE(FileMover().rename(f.path("a.R"), f.path("b.R")));
    EXPECT_EQ(f.read("a.R"), "a");
    EXPECT_EQ(f.read("b.R"), "b");
    const Result<void> missing = FileMover::moveWithoutReplacing(f.path("gone.R"), f.path("c.R"));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().message.isEmpty());
    EXPECT_HAS_VALUE(FileMover().rename(f.path("sub"), f.path("renamed")));
    EXPECT_EQ(f.names(), (QStringList{"a.R", "b.R", "renamed"}));
}

TEST(FileMover, TellsACaseIgnoringFolderBySameFileUnderTheOtherCase)
{
    // The disk under the temporary folder must tell case apart: on one that does not, making the
    // link to A.R below would fail.
    Folder f;
    f.write(QStringLiteral("a.R"), "a");
    f.write(QStringLiteral("123"), "digits");
    EXPECT_FALSE(FileMover::folderIgnoresCase(f.path("a.R")));
    // Digits have no other case, so there is no second name to look up and the answer is no.
    EXPECT_FALSE(FileMover::folderIgnoresCase(f.path("123")));
    // A second link under the other case is what a case-ignoring folder
    // shows: the same device and inode.
    ASSERT_EQ(::link(QFile::encodeName(f.path("a.R")).constData(), QFile::encodeName(f.path("A.R")).constData()), 0);
    EXPECT_TRUE(FileMover::folderIgnoresCase(f.path("a.R")));
    // Here the other case exists too, but as a file of its own with its own inode, so the mere
    // presence of both names is not enough.
    f.write(QStringLiteral("b.R"), "b");
    f.write(QStringLiteral("B.R"), "other");
    EXPECT_FALSE(FileMover::folderIgnoresCase(f.path("b.R")));
}

TEST(FileMover, ChangesOfCaseOnly)
{
    {
        SCOPED_TRACE("case-sensitive folder: one move");
        Folder f;
        f.write(QStringLiteral("a.R"), "a");
        RecordedMoves moves;
        EXPECT_HAS_VALUE(moves.mover(false).rename(f.path("a.R"), f.path("A.R")));
        EXPECT_EQ(moves.moves, QStringList{"a.R > A.R"});
        EXPECT_EQ(f.names(), QStringList{"A.R"});
        EXPECT_EQ(f.read("A.R"), "a");
    }
    {
        SCOPED_TRACE("the real system beside a distinct twin");
        Folder f;
        f.write(QStringLiteral("a.R"), "a");
        // On a case-sensitive disk A.R is a different file, so a change of case must be refused
        // like a rename onto a stranger.
        f.write(QStringLiteral("A.R"), "twin");
        EXPECT_FALSE(FileMover().rename(f.path("a.R"), f.path("A.R")));
        EXPECT_EQ(f.read("a.R"), "a");
        EXPECT_EQ(f.read("A.R"), "twin");
    }
    {
        SCOPED_TRACE("case-ignoring folder: by way of a hidden sibling");
        Folder f;
        f.write(QStringLiteral("a.R"), "a");
        RecordedMoves moves;
        EXPECT_HAS_VALUE(moves.mover(true).rename(f.path("a.R"), f.path("A.R")));
        // In a case-ignoring folder A.R already leads to a.R itself, so a move that refuses to
        // replace would find its target taken. Stepping aside to a hidden name first frees it.
        ASSERT_EQ(moves.moves.size(), 2);
        EXPECT_TRUE(moves.moves[0].startsWith(QStringLiteral("a.R > .")));
        EXPECT_EQ(moves.moves[0].size(), QStringLiteral("a.R > .").size() + 36);
        EXPECT_TRUE(moves.moves[1].endsWith(QStringLiteral(" > A.R")));
        EXPECT_EQ(f.names(), QStringList{"A.R"});
    }
    {
        SCOPED_TRACE("case-ignoring folder: a failed second step comes back");
        Folder f;
        f.write(QStringLiteral("a.R"), "a");
        RecordedMoves moves;
        // The first move reaches the hidden name, the second fails here, and the third brings the
        // file back to a.R. That makes three records, and the caller gets the error of the second
        // move, not a success from the way back.
        moves.failingTarget = QStringLiteral("A.R");
        const Result<void> moved = moves.mover(true).rename(f.path("a.R"), f.path("A.R"));
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().message, QStringLiteral("injected"));
        EXPECT_EQ(moves.moves.size(), 3);
        EXPECT_EQ(f.names(), QStringList{"a.R"});
        EXPECT_EQ(f.read("a.R"), "a");
    }
}
