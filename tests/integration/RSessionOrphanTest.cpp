// R must not outlive the program that started it, even when that program
// is killed while R computes.
#include "LiveRSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <cstdio>

namespace vesk::test {
namespace {

// True once the process is gone or only a zombie waiting to be reaped.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace
} // namespace vesk::test

// Starts R, sets it computing and prints R's process id; then waits to be
// killed.
VESK_TEST_STANDIN(busyRSession)
{
    int argc = 1;
    char name[] = "busyRSession";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    vesk::test::LiveRSession live;
    if (!live.ready)
        return 2;
    live.session.enqueueExec(QStringLiteral("while (TRUE) {}"), vesk::ExecOrigin::console(), std::nullopt, 1,
                             nullptr, {});
    if (!vesk::test::waitUntil([&] { return live.session.isExecuting(); }, 60000))
        return 3;
    const auto pid = live.payloads<vesk::SessionEvent::Ready>();
    if (pid.isEmpty())
        return 4;
    std::printf("%lld\n", static_cast<long long>(pid.last().info.pid));
    std::fflush(stdout);
    return app.exec();
}

namespace vesk::test {

TEST(RSessionOrphan, BusyRDiesWithTheProgramThatStartedIt)
{
    QProcess owner;
    owner.setProgram(standInProgram());
    owner.setEnvironment(standInEnvironment(QStringLiteral("busyRSession")));
    owner.start();
    ASSERT_TRUE(owner.waitForStarted(60000));
    QByteArray output;
    ASSERT_TRUE(waitUntil(
        [&] {
            output += owner.readAllStandardOutput();
            return output.contains('\n') || owner.state() == QProcess::NotRunning;
        },
        120000));
    bool ok = false;
    const qint64 rPid = output.trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok && rPid > 0) << output.toStdString() << owner.readAllStandardError().toStdString();
    ASSERT_FALSE(processGone(rPid));

    ::kill(pid_t(owner.processId()), SIGKILL);
    ASSERT_TRUE(owner.waitForFinished(60000));
    const bool gone = waitUntil([&] { return processGone(rPid); }, 60000);
    if (!gone)
        ::kill(pid_t(rPid), SIGKILL);
    EXPECT_TRUE(gone) << "R " << rPid << " still runs after its owner was killed";
}

} // namespace vesk::test
