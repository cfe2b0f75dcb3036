// R, and what R starts for the program, must not outlive the program that
// started it, even when that program is killed while R computes.
#include "LiveRSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include <unistd.h>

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

struct Process {
    qint64 pid = 0;
    QByteArray command;
};

// The live processes (not zombies) of session `session`.
QList<Process> sessionMembers(qint64 session)
{
    QList<Process> members;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the command: state, parent, process group, session.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 4 || fields[0] == "Z" || fields[3].toLongLong() != session)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        cmdline.open(QIODevice::ReadOnly);
        members.append(Process{pid, cmdline.readAll().replace('\0', ' ').trimmed()});
    }
    return members;
}

// The parent of process `pid`, or 0.
qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

// The live processes running `command` whose parent chain leads to
// `ancestor`.
QList<qint64> descendantsRunning(qint64 ancestor, const QByteArray &command)
{
    QList<qint64> found;
    for (const Process &process : sessionMembers(qint64(::getsid(0)))) {
        if (process.command != command)
            continue;
        for (qint64 up = parentOf(process.pid); up > 1; up = parentOf(up)) {
            if (up == ancestor) {
                found.append(process.pid);
                break;
            }
        }
    }
    return found;
}

// A report in `folder` whose one chunk runs `command` from the knit's
// fork, as its pandoc is run.
void writeReportRunning(const QTemporaryDir &folder, const QByteArray &command)
{
    QFile report(folder.filePath(QStringLiteral("report.Rmd")));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("---\ntitle: \"Long\"\noutput: html_document\n---\n\n```{r}\nsystem(\"" + command + "\")\n```\n");
}

std::string described(const QList<Process> &processes)
{
    std::string text;
    for (const Process &process : processes)
        text += std::to_string(process.pid) + " " + process.command.toStdString() + "\n";
    return text;
}

} // namespace
} // namespace vesk::test

// Starts R and knits a document (in a folder given in VESK_ORPHAN_DIR)
// whose chunk starts a long program from the knit's fork, as its pandoc
// is started; then waits to be killed.
VESK_TEST_STANDIN(knittingRSession)
{
    int argc = 1;
    char name[] = "knittingRSession";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QString folder = qEnvironmentVariable("VESK_ORPHAN_DIR");
    vesk::test::LiveRSession live(folder);
    if (!live.ready)
        return 2;
    live.session.enqueueExec(QStringLiteral(".vesk$knit(\"report.Rmd\")"), vesk::ExecOrigin::console(), std::nullopt,
                             1, nullptr, {});
    return app.exec();
}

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

// Nothing R started for the program outlives it: the knit's fork and
// what the fork started (pandoc; here a long sleep) end with R, which ends
// with the program, however it is killed. The program runs in a session
// of its own, whose members are all its descendants.
TEST(RSessionOrphan, AKnitsForkAndWhatItStartedEndWithTheProgram)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    writeReportRunning(folder, "sleep 300");
    QProcess owner;
    owner.setProgram(standInProgram());
    QStringList environment = standInEnvironment(QStringLiteral("knittingRSession"));
    environment << QStringLiteral("VESK_ORPHAN_DIR=") + folder.path();
    owner.setEnvironment(environment);
    owner.setChildProcessModifier([] { ::setsid(); });
    owner.start();
    ASSERT_TRUE(owner.waitForStarted(60000));
    const qint64 session = owner.processId();
    const auto sleeping = [&] {
        for (const Process &process : sessionMembers(session)) {
            if (process.command == "sleep 300")
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return sleeping() || owner.state() == QProcess::NotRunning; }, 120000))
        << owner.readAllStandardError().toStdString();
    ASSERT_TRUE(sleeping()) << owner.readAllStandardError().toStdString();
    // The program, R, the knit's fork, its shell and the sleep.
    EXPECT_GE(sessionMembers(session).size(), 4) << described(sessionMembers(session));

    ::kill(pid_t(owner.processId()), SIGKILL);
    ASSERT_TRUE(owner.waitForFinished(60000));
    const bool gone = waitUntil([&] { return sessionMembers(session).isEmpty(); }, 60000);
    const QList<Process> left = sessionMembers(session);
    for (const Process &process : left)
        ::kill(pid_t(process.pid), SIGKILL);
    EXPECT_TRUE(gone) << "still running after the program was killed:\n" << described(left);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("report.html")))) << "no report of a session gone";
}

// Stop ends a knit with what its fork started, not only the fork: the
// long program the document started is gone too.
TEST(RSessionOrphan, StoppingAKnitEndsWhatItsForkStarted)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    writeReportRunning(folder, "sleep 301");
    LiveRSession r(folder.path());
    ASSERT_TRUE(r.ready);
    const qint64 rPid = r.payloads<SessionEvent::Ready>().last().info.pid;
    std::optional<ExecResult> knit;
    r.session.enqueueExec(QStringLiteral(".vesk$knit(\"report.Rmd\")"), ExecOrigin::console(), std::nullopt, 1,
                          nullptr, [&](const ExecResult &result) { knit = result; });
    ASSERT_TRUE(waitUntil([&] { return !descendantsRunning(rPid, "sleep 301").isEmpty(); }, 120000));
    const QList<qint64> sleeping = descendantsRunning(rPid, "sleep 301");
    r.session.interrupt();
    ASSERT_TRUE(waitUntil([&] { return knit.has_value(); }, 60000));
    EXPECT_FALSE(knit->ok);
    const bool gone = waitUntil([&] { return std::all_of(sleeping.begin(), sleeping.end(), processGone); }, 30000);
    for (const qint64 pid : sleeping)
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(gone) << "the document's program still runs after Stop";
    EXPECT_TRUE(r.waitFor(RSession::Status::idle()));
}

} // namespace vesk::test
