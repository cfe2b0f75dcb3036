// The one writer of the user's data: whole or not at all, and told why.
#include "AtomicFile.h"
#include "ValueAssertions.h"
#include "TemporaryLeftovers.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;
using AtomicFile::Step;

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every entry of the folder, hidden ones included: a temporary file left
// behind shows here.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

struct SeamGuard {
    explicit SeamGuard(AtomicFile::Seam seam) { AtomicFile::setSeam(std::move(seam)); }
    ~SeamGuard() { AtomicFile::setSeam({}); }
};

struct UmaskGuard {
    mode_t old;
    explicit UmaskGuard(mode_t mask) : old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old); }
};

} // namespace

// A failure at any step leaves the old bytes, no temporary file, and says
// why in words.
TEST(AtomicFile, AFailureAtAnyStepLeavesTheOldFile)
{
    const Step steps[] = {Step::create, Step::write, Step::sync, Step::close, Step::rename};
    const struct {
        int error;
        const char *cause;
    } errors[] = {
        {ENOSPC, "the disk is full"},
        {EDQUOT, "your disk quota is used up"},
        {EFBIG, "the file would be larger than the system allows"},
        {EIO, "the disk reported an error"},
    };
    for (const Step step : steps) {
        for (const auto &e : errors) {
            SCOPED_TRACE(testing::Message() << "step " << int(step) << ", " << e.cause);
            QTemporaryDir folder;
            const QString target = folder.filePath("full.R");
            put(target, "x <- 1\n");
            ::chmod(QFile::encodeName(target).constData(), 0640);
            const SeamGuard seam([&](Step at, const QString &) { return at == step ? e.error : 0; });
            const Result<void> written = AtomicFile::write(target, "x <- 2\n# more\n");
            ASSERT_FALSE(written.has_value());
            EXPECT_EQ(written.error().message, QString::fromUtf8(e.cause));
            EXPECT_EQ(AtomicFile::couldNotSave("full.R", written.error()),
                      QStringLiteral("\u201Cfull.R\u201D couldn\u2019t be saved: ") + QString::fromUtf8(e.cause) + ".");
            EXPECT_EQ(test::fileBytes(target), QByteArray("x <- 1\n"));
            EXPECT_EQ(modeOf(target), 0640);
            EXPECT_EQ(entries(folder.path()), QStringList{"full.R"});
        }
    }
    // A new file that fails is not there at all.
    QTemporaryDir folder;
    const SeamGuard seam([](Step at, const QString &) { return at == Step::sync ? ENOSPC : 0; });
    EXPECT_FALSE(AtomicFile::write(folder.filePath("new.R"), "x").has_value());
    EXPECT_TRUE(entries(folder.path()).isEmpty());
}

// The kernel's own refusals, without a seam: a file-size limit (EFBIG, as
// on a file system that cannot hold the file), a file the user made
// read-only, a missing folder.
TEST(AtomicFile, RealFailuresAreToldByCause)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("big.csv");
    const QByteArray old(1000, 'o');
    put(target, old);
    const pid_t child = ::fork();
    if (child == 0) {
        // Past the limit a write fails with EFBIG instead of killing us.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(10);
        const Result<void> small = AtomicFile::write(folder.filePath("small.csv"), QByteArray(100, 's'));
        if (!small)
            ::_exit(11);
        const Result<void> written = AtomicFile::write(target, QByteArray(64 * 1024, 'n'));
        if (written)
            ::_exit(12);
        if (written.error().message != QStringLiteral("the file would be larger than the system allows"))
            ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::fileBytes(target), old);
    EXPECT_EQ(entries(folder.path()), (QStringList{"big.csv", "small.csv"}));

    const QString locked = folder.filePath("locked.R");
    put(locked, "keep\n");
    ::chmod(QFile::encodeName(locked).constData(), 0444);
    if (::geteuid() != 0) {
        const Result<void> refused = AtomicFile::write(locked, "new\n");
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message, QStringLiteral("the file isn\u2019t writable"));
        EXPECT_EQ(test::fileBytes(locked), QByteArray("keep\n"));
    }
    const Result<void> nowhere = AtomicFile::write(folder.filePath("missing/a.R"), "x");
    ASSERT_FALSE(nowhere.has_value());
    EXPECT_EQ(nowhere.error().message, QStringLiteral("its folder doesn\u2019t exist"));
}

// Under a umask that takes nothing away: a plain new file gets the usual
// 0666, an existing one keeps its mode, and a private one is 0600 in
// folders 0700, older permissive ones closed too.
TEST(AtomicFile, PermissionsWhateverTheUmask)
{
    const UmaskGuard mask(0);
    QTemporaryDir folder;
    const QString plain = folder.filePath("plain.R");
    ASSERT_HAS_VALUE(AtomicFile::write(plain, "a"));
    EXPECT_EQ(modeOf(plain), 0666);
    ::chmod(QFile::encodeName(plain).constData(), 0750);
    ASSERT_HAS_VALUE(AtomicFile::write(plain, "b"));
    EXPECT_EQ(modeOf(plain), 0750);
    EXPECT_EQ(test::fileBytes(plain), QByteArray("b"));

    const QString nested = folder.filePath("Vesk/Conversations/key/c.json");
    ASSERT_HAS_VALUE(AtomicFile::write(nested, "{}", AtomicFile::Access::privateToUser));
    EXPECT_EQ(modeOf(nested), 0600);
    for (const char *part : {"Vesk", "Vesk/Conversations", "Vesk/Conversations/key"})
        EXPECT_EQ(modeOf(folder.filePath(part)), 0700) << part;

    ASSERT_TRUE(QDir().mkpath(folder.filePath("open")));
    ::chmod(QFile::encodeName(folder.filePath("open")).constData(), 0755);
    const QString older = folder.filePath("open/history.json");
    put(older, "[]");
    ::chmod(QFile::encodeName(older).constData(), 0644);
    ASSERT_HAS_VALUE(AtomicFile::write(older, "[1]", AtomicFile::Access::privateToUser));
    EXPECT_EQ(modeOf(older), 0600);
    EXPECT_EQ(modeOf(folder.filePath("open")), 0700);
}

// A batch writes each file as a single write would, each result in its
// place: a failure keeps only its own file as it was, and the private
// folders are made 0700 as for one file. Folders synced in the background
// leave every file whole when the call returns.
TEST(AtomicFile, ABatchWritesEachFileAsOneWriteWould)
{
    const UmaskGuard mask(0);
    for (const AtomicFile::FolderSync sync : {AtomicFile::FolderSync::waited, AtomicFile::FolderSync::background}) {
        SCOPED_TRACE(sync == AtomicFile::FolderSync::waited ? "waited" : "background");
        QTemporaryDir folder;
        const QString a = folder.filePath("one/a.json"), b = folder.filePath("one/b.json"),
                      c = folder.filePath("two/c.json");
        ASSERT_TRUE(QDir().mkpath(folder.filePath("one")));
        put(b, "old");
        const SeamGuard failing([&b](Step step, const QString &target) { return step == Step::sync && target == b ? EIO : 0; });
        const QList<Result<void>> results = AtomicFile::write(
            {{a, "[1]"}, {b, "[2]"}, {c, "[3]"}}, AtomicFile::Access::privateToUser, sync);
        ASSERT_EQ(results.size(), 3);
        EXPECT_TRUE(results.at(0).has_value());
        EXPECT_EQ(results.at(1), Result<void>(Error{"the disk reported an error"}));
        EXPECT_TRUE(results.at(2).has_value());
        EXPECT_EQ(test::fileBytes(a), QByteArray("[1]"));
        EXPECT_EQ(test::fileBytes(b), QByteArray("old"));
        EXPECT_EQ(test::fileBytes(c), QByteArray("[3]"));
        EXPECT_EQ(entries(folder.filePath("one")), (QStringList{"a.json", "b.json"}));
        for (const QString &file : {a, c})
            EXPECT_EQ(modeOf(file), 0600);
        for (const char *part : {"one", "two"})
            EXPECT_EQ(modeOf(folder.filePath(part)), 0700) << part;
    }
}

// A writer killed between its temporary write and its rename leaves the
// target as it was and a temporary file named with its process id; the
// next write into that folder removes it, and only it: a live writer's
// file stays, and so does a young one of the older form without an id,
// while one of that form a day old goes.
TEST(AtomicFile, WhatAKilledWriterLeftGoesWithTheNextWrite)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("r0248.R");
    put(target, "old <- 1\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        AtomicFile::setSeam([&](Step step, const QString &) {
            if (step == Step::rename) {
                (void)::write(ready[1], "r", 1);
                ::pause();
            }
            return 0;
        });
        (void)AtomicFile::write(target, "new <- 2\n");
        ::_exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    const QString left = QStringLiteral(".r0248.R.vesk-%1-").arg(child);
    const QStringList before = entries(folder.path());
    ASSERT_EQ(before.size(), 2) << before.join(u' ').toStdString();
    ASSERT_TRUE(before.first().startsWith(left)) << before.first().toStdString();
    EXPECT_EQ(test::fileBytes(folder.filePath(before.first())), QByteArray("new <- 2\n"));
    EXPECT_EQ(test::fileBytes(target), QByteArray("old <- 1\n"));

    const QString live = QStringLiteral(".a.R.vesk-%1-Ab12Cd").arg(::getpid());
    const QString young = QStringLiteral(".b.R.vesk-Ab12Cd");
    const QString aged = QStringLiteral(".c.R.vesk-Zz98Yy");
    for (const QString &name : {live, young, aged})
        put(folder.filePath(name), "partial");
    const struct timeval dayAndMore[2] = {{::time(nullptr) - 25 * 3600, 0}, {::time(nullptr) - 25 * 3600, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(folder.filePath(aged)).constData(), dayAndMore), 0);

    ASSERT_TRUE(AtomicFile::write(folder.filePath("other.R"), "x\n").has_value());
    EXPECT_EQ(entries(folder.path()), (QStringList{live, young, "other.R", "r0248.R"}));
    EXPECT_EQ(test::fileBytes(target), QByteArray("old <- 1\n"));
}

// A project opened after a kill is swept below its root, links not
// followed; a knit's work folder goes whole once its R is gone.
TEST(AtomicFile, TheSweepBelowAProjectReachesItsSubfolders)
{
    QTemporaryDir project;
    QTemporaryDir outside;
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const QString name = QStringLiteral(".s.R.vesk-%1-Ab12Cd").arg(gone);
    ASSERT_TRUE(QDir().mkpath(project.filePath("R/deeper")));
    for (const QString &folder : {project.path(), project.filePath("R/deeper"), outside.path()})
        put(QDir(folder).filePath(name), "partial");
    put(project.filePath("R/deeper/s.R"), "kept\n");
    ASSERT_TRUE(QFile::link(outside.path(), project.filePath("R/linked")));
    // A knit killed mid-render, and one whose R still renders.
    const QString knit = QStringLiteral("R/.report.Rmd-knit-%1-1f2e3d").arg(gone);
    const QString rendering = QStringLiteral("R/.report.Rmd-knit-%1-4c5b6a").arg(::getpid());
    for (const QString &folder : {knit, rendering}) {
        ASSERT_TRUE(QDir().mkpath(project.filePath(folder + "/report_files")));
        put(project.filePath(folder + "/report.html"), "<html>");
    }
    ASSERT_TRUE(QFile::link(outside.path(), project.filePath(knit + "/report_files/linked")));

    QStringList removed = TemporaryLeftovers::sweepWritesBelow(project.path());
    removed.sort();
    EXPECT_EQ(removed, (QStringList{project.filePath(name), project.filePath(knit), project.filePath("R/deeper/" + name)}));
    EXPECT_EQ(entries(project.filePath("R/deeper")), QStringList{"s.R"});
    EXPECT_EQ(entries(outside.path()), QStringList{name});
    EXPECT_FALSE(QFileInfo::exists(project.filePath(knit)));
    EXPECT_TRUE(QFileInfo::exists(project.filePath(rendering + "/report.html")));
}
