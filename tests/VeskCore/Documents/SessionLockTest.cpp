// One process owns a session key among the processes of one data folder:
// a second process of the test (a stand-in) holds a key while the test
// tries it, then is killed, and its lock is stale at once.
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

// arguments: the lock folder, the key. Says "held" once it owns the key, or
// "refused" when another process does, and waits to be killed.
VESK_TEST_STANDIN(session_lock_holder)
{
    const std::optional<SessionLock::Holder> other = SessionLock::acquire(arguments.value(0), arguments.value(1));
    std::fputs(other ? "refused\n" : "held\n", stdout);
    std::fflush(stdout);
    ::pause();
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
    EXPECT_EQ(SessionLock::acquire(folder, key), SessionLock::Holder{other.pid()});
    // Refused, this process owns nothing: asking again asks the other.
    EXPECT_EQ(SessionLock::holder(folder, key), SessionLock::Holder{other.pid()});
    // Other keys are free.
    EXPECT_EQ(SessionLock::acquire(folder, key + QStringLiteral("~2")), std::nullopt);
    SessionLock::release(folder, key + QStringLiteral("~2"));

    // A kill leaves the file with the dead process's id; its lock went with
    // it.
    other.process.kill();
    ASSERT_TRUE(other.process.waitForFinished(5000));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(SessionLock::holder(folder, key), std::nullopt);
    EXPECT_EQ(SessionLock::acquire(folder, key), std::nullopt);
    EXPECT_EQ(test::fileBytes(file), QByteArray::number(qint64(::getpid())) + '\n');
    // This process's windows share its keys; another process is refused.
    EXPECT_EQ(SessionLock::acquire(folder, key), std::nullopt);
    EXPECT_EQ(SessionLock::holder(folder, key), std::nullopt);
    OtherProcess refused(folder, key);
    EXPECT_EQ(refused.answer(), QByteArray("refused"));

    // Given up, the file goes and the next process takes it.
    SessionLock::release(folder, key);
    EXPECT_FALSE(QFileInfo::exists(file));
    OtherProcess next(folder, key);
    EXPECT_EQ(next.answer(), QByteArray("held"));
}

// A data folder that cannot hold a lock file keeps nobody from the key.
TEST(SessionLock, AFolderThatCannotBeMadeHoldsNoOtherOwner)
{
    QTemporaryDir data;
    const QString blocker = data.filePath(QStringLiteral("file"));
    QFile in(blocker);
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.close();
    const QString folder = blocker + QStringLiteral("/Locks");
    EXPECT_EQ(SessionLock::acquire(folder, QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(SessionLock::holder(folder, QStringLiteral("k")), std::nullopt);
    SessionLock::release(folder, QStringLiteral("k"));
}
