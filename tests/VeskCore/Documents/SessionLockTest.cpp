// One process owns a session key among the processes of one data folder:
// a second process of the test (a stand-in) holds a key while the test
// tries it, then is killed, and its lock is stale at once. A lock whose
// file cannot be made is refused with its cause, never taken blind.
#include "Documents/SessionLock.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace vesk;

namespace {

// "held", "held by <pid>" or "refused: <cause>".
QByteArray outcome(const Result<std::optional<SessionLock::Holder>> &taken)
{
    if (!taken)
        return "refused: " + taken.error().message.toUtf8();
    return *taken ? "held by " + QByteArray::number((*taken)->pid) : QByteArray("held");
}

} // namespace

// arguments: the lock folder, the key. Says "held" once it owns the key, or
// "refused" when another process does, and waits to be killed.
VESK_TEST_STANDIN(session_lock_holder)
{
    const Result<std::optional<SessionLock::Holder>> taken = SessionLock::acquire(arguments.value(0), arguments.value(1));
    std::fputs(taken && !*taken ? "held\n" : "refused\n", stdout);
    std::fflush(stdout);
    ::pause();
    return 0;
}

// arguments: the lock folder, the key. Tries the key once as a user who may
// not write in the folder (as root: the user nobody), says the outcome and
// ends.
VESK_TEST_STANDIN(session_lock_unprivileged)
{
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 3;
    std::puts(outcome(SessionLock::acquire(arguments.value(0), arguments.value(1))).constData());
    return 0;
}

namespace {

struct OtherProcess {
    QProcess process;
    OtherProcess(const QString &folder, const QString &key)
    {
        process.setEnvironment(test::standInEnvironment(QStringLiteral("session_lock_holder")));
        process.start(test::standInProgram(), {folder, key});
    }
    ~OtherProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QByteArray answer()
    {
        return process.waitForReadyRead(10000) ? process.readLine().trimmed() : QByteArray("<no answer>");
    }
    qint64 pid() const { return process.processId(); }
};

} // namespace

TEST(SessionLock, AKeyIsOneLiveProcesssAndStaleOnceItEnds)
{
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("Locks"));
    const QString key = QStringLiteral("pfull-1b2c3d");
    const QString file = QDir(folder).filePath(key + QStringLiteral(".lock"));

    OtherProcess other(folder, key);
    ASSERT_EQ(other.answer(), QByteArray("held"));
    EXPECT_EQ(test::fileBytes(file), QByteArray::number(other.pid()) + '\n');
    EXPECT_EQ(SessionLock::holder(folder, key), SessionLock::Holder{other.pid()});
    EXPECT_EQ(outcome(SessionLock::acquire(folder, key)), "held by " + QByteArray::number(other.pid()));
    // Refused, this process owns nothing: asking again asks the other.
    EXPECT_EQ(SessionLock::holder(folder, key), SessionLock::Holder{other.pid()});
    // Other keys are free.
    EXPECT_EQ(outcome(SessionLock::acquire(folder, key + QStringLiteral("~2"))), "held");
    SessionLock::release(folder, key + QStringLiteral("~2"));

    // A kill leaves the file with the dead process's id; its lock went with
    // it.
    other.process.kill();
    ASSERT_TRUE(other.process.waitForFinished(5000));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(SessionLock::holder(folder, key), std::nullopt);
    EXPECT_EQ(outcome(SessionLock::acquire(folder, key)), "held");
    EXPECT_EQ(test::fileBytes(file), QByteArray::number(qint64(::getpid())) + '\n');
    // This process's windows share its keys; another process is refused.
    EXPECT_EQ(outcome(SessionLock::acquire(folder, key)), "held");
    EXPECT_EQ(SessionLock::holder(folder, key), std::nullopt);
    OtherProcess refused(folder, key);
    EXPECT_EQ(refused.answer(), QByteArray("refused"));

    // Given up, the file goes and the next process takes it.
    SessionLock::release(folder, key);
    EXPECT_FALSE(QFileInfo::exists(file));
    OtherProcess next(folder, key);
    EXPECT_EQ(next.answer(), QByteArray("held"));
}

// Where no lock file can be made or opened, the key is nobody's for sure:
// acquiring it is refused with the cause, and this process owns nothing.
// A lock file that does exist there may still be another process's.
TEST(SessionLock, ALockThatCannotBeMadeIsRefusedWithItsCause)
{
    QTemporaryDir data;
    const QString blocker = data.filePath(QStringLiteral("file"));
    QFile in(blocker);
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.close();
    const QString locks = data.filePath(QStringLiteral("Locks"));
    ASSERT_TRUE(QDir().mkpath(QDir(locks).filePath(QStringLiteral("k.lock"))));
    struct Case {
        const char *name;
        QString folder;
        QByteArray expected;
    };
    const Case cases[] = {
        {"the folder's name is a file's", blocker + QStringLiteral("/Locks"),
         "refused: part of its path isn\u2019t a folder"},
        {"the lock's name is a folder's", locks, "refused: a folder has that name"},
        {"no data folder", QString(), "refused: there is no folder for application data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(SessionLock::acquire(c.folder, QStringLiteral("k"))), QByteArray(c.expected));
        EXPECT_EQ(SessionLock::holder(c.folder, QStringLiteral("k")), std::nullopt);
        // Owned by nobody, so nothing to give up.
        SessionLock::release(c.folder, QStringLiteral("k"));
        EXPECT_EQ(outcome(SessionLock::acquire(c.folder, QStringLiteral("k"))), QByteArray(c.expected));
    }
}

TEST(SessionLock, AFolderThatCannotBeWrittenRefusesAllButAnotherHoldersLock)
{
    QTemporaryDir home;
    // Open to the user who tries, closed for writing.
    const QString data = home.filePath(QStringLiteral("data"));
    const QString locks = QDir(data).filePath(QStringLiteral("Locks"));
    ASSERT_TRUE(QDir().mkpath(data));
    const auto tryAs = [](const QString &folder, const QString &key) {
        QProcess child;
        child.setEnvironment(test::standInEnvironment(QStringLiteral("session_lock_unprivileged")));
        child.start(test::standInProgram(), {folder, key});
        child.waitForFinished(10000);
        return child.readAllStandardOutput().trimmed();
    };
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(home.path(), open));
    if (::geteuid() == 0) {
        // Root's folders, which the user nobody may read and not write.
        ASSERT_TRUE(QFile::setPermissions(data, open));
    } else {
        ASSERT_TRUE(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    EXPECT_EQ(tryAs(locks, QStringLiteral("k")),
              QByteArray("refused: you don\u2019t have permission to write in its folder"));

    if (::geteuid() != 0)
        return; // the holder's half needs a folder the test may write and the other user may not
    // A lock that this process holds in a folder the other user may only
    // read: not made there, but held.
    ASSERT_EQ(outcome(SessionLock::acquire(locks, QStringLiteral("held"))), "held");
    ASSERT_TRUE(QFile::setPermissions(locks, open));
    ASSERT_TRUE(QFile::setPermissions(SessionLock::path(locks, QStringLiteral("held")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    EXPECT_EQ(tryAs(locks, QStringLiteral("held")), "held by " + QByteArray::number(qint64(::getpid())));
    EXPECT_EQ(tryAs(locks, QStringLiteral("other")),
              QByteArray("refused: you don\u2019t have permission to write in its folder"));
    SessionLock::release(locks, QStringLiteral("held"));
}
