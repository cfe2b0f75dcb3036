#include "Agents/CommandOutput.h"

#include "Pidfd.h"
#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vesk {

namespace {

// The children of the runs in progress, for stopAll(), by pidfd: a child
// reaped before its run has ended must not be taken for the process that
// gets its id next.
std::mutex runningMutex;
std::vector<int> runningChildren;

// Counts the child among the running while its run lasts.
struct RunningChild {
    int pidfd;
    explicit RunningChild(qint64 pid) : pidfd(Pidfd::open(pid))
    {
        if (pidfd < 0)
            return;
        std::lock_guard lock(runningMutex);
        runningChildren.push_back(pidfd);
    }
    ~RunningChild()
    {
        if (pidfd < 0)
            return;
        std::lock_guard lock(runningMutex);
        std::erase(runningChildren, pidfd);
        ::close(pidfd);
    }
    RunningChild(const RunningChild &) = delete;
    RunningChild &operator=(const RunningChild &) = delete;
};

} // namespace

void CommandOutput::stopAll()
{
    std::lock_guard lock(runningMutex);
    for (const int pidfd : runningChildren)
        Pidfd::kill(pidfd);
}

Result<QString> CommandOutput::run(const QString &executable, const QStringList &arguments,
                                   const std::optional<QProcessEnvironment> &environment, double timeoutSeconds)
{
    const Result<QString> created = PrivateFile::create(
        QStringLiteral("vesk-%1.out").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()), {});
    if (!created)
        return Error{QStringLiteral("no file could be made for its output: ") + created.error().message};
    const QString path = *created;
    const QByteArray nativePath = QFile::encodeName(path);
    // Read through a descriptor of our own, so the name can go as soon as
    // the child holds the file: a process that ends while the command runs
    // (a quit during a version probe) would otherwise leave it behind.
    struct Cleanup {
        QByteArray path;
        int fd = -1;
        void unlink()
        {
            if (!path.isEmpty())
                ::unlink(path.constData());
            path.clear();
        }
        ~Cleanup()
        {
            unlink();
            if (fd >= 0)
                ::close(fd);
        }
    } cleanup{nativePath, ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC)};
    if (cleanup.fd < 0)
        return Error{QStringLiteral("its output could not be read")};

    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    if (environment)
        process.setProcessEnvironment(*environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardOutputFile(path);
    process.start(QIODevice::NotOpen);
    // start() opened the file for the child before it forked.
    cleanup.unlink();
    if (!process.waitForStarted(30000))
        return Error{QStringLiteral("it could not be started (") + process.errorString() + u')'};
    const RunningChild running(process.processId());

    const int timeoutMs = int(qBound(0.0, timeoutSeconds * 1000.0, 24.0 * 3600 * 1000));
    if (!process.waitForFinished(timeoutMs)) {
        process.terminate();
        if (!process.waitForFinished(1000))
            process.kill();
        // QProcess's destructor reaps the killed child.
        return Error{QStringLiteral("it did not answer within ") + QString::number(timeoutSeconds)
                     + (timeoutSeconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"))};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return Error{QStringLiteral("it crashed")};
    if (process.exitCode() != 0)
        return Error{QStringLiteral("it ended with status ") + QString::number(process.exitCode())};

    QFile file;
    if (!file.open(cleanup.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return Error{QStringLiteral("its output could not be read")};
    return QString::fromUtf8(file.readAll());
}

} // namespace vesk
