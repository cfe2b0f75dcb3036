#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

namespace vesk {

// What the workers of our child processes share. A worker lives on a
// thread of its own (a ChildProcessThread, held by its owner) and makes,
// owns and reads its child there. The child dies with that thread: Linux
// kills it when the thread that forked it ends, so it never outlives us,
// not even a killed us with the child busy.
class ChildProcessWorker : public QObject {
    Q_OBJECT
public:
    // `killDelayMs`: how long a child has after SIGTERM before SIGKILL;
    // `endWaitMs`: how long the owner's end waits for the killed child.
    ChildProcessWorker(int killDelayMs, int endWaitMs) : m_killDelayMs(killDelayMs), m_endWaitMs(endWaitMs) {}

    // The owner is going away: no more signals from the child, which is
    // killed and waited for. Runs on the worker's thread.
    virtual void shutDown();

protected:
    // The child, owned by this worker, set up to die with this thread;
    // the caller connects to it and starts it.
    QProcess *makeProcess(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                          const QProcessEnvironment &environment);
    // Null until made and after shutDown().
    QProcess *process() const { return m_process; }
    // SIGTERM to a child that runs, SIGKILL `killDelayMs` later if it still
    // does, and its standard input closed.
    void terminateChild();

private:
    QProcess *m_process = nullptr;
    int m_killDelayMs;
    int m_endWaitMs;
};

} // namespace vesk
