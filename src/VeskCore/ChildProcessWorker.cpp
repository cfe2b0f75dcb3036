#include "ChildProcessWorker.h"

#include <QProcess>
#include <QTimer>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace vesk {

QProcess *ChildProcessWorker::makeProcess(const QString &program, const QStringList &arguments,
                                          const QString &workingDirectory, const QProcessEnvironment &environment)
{
    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setWorkingDirectory(workingDirectory);
    m_process->setProcessEnvironment(environment);
    // The death signal follows the thread that forks, which is this one: it
    // lives as long as the process object. A parent already gone before
    // the call is noticed here.
    const pid_t parent = ::getpid();
    m_process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
    return m_process;
}

void ChildProcessWorker::terminateChild()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // Only our own child, while it still runs: a bare process id could
        // by now belong to another process.
        QTimer::singleShot(m_killDelayMs, m_process, [process = m_process] {
            if (process->state() != QProcess::NotRunning)
                process->kill();
        });
    }
    m_process->closeWriteChannel();
}

void ChildProcessWorker::shutDown()
{
    if (!m_process)
        return;
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(m_endWaitMs);
    }
    delete m_process;
    m_process = nullptr;
}

} // namespace vesk
