#pragma once

#include <QString>
#include <QThread>

namespace vesk {

class ChildProcessWorker;

// The thread a child process's worker lives on, held by the worker's
// owner on the owner's thread.
class ChildProcessThread {
public:
    // `name` names the thread, for debuggers and logs.
    explicit ChildProcessThread(const QString &name);
    // Stops.
    ~ChildProcessThread();
    ChildProcessThread(const ChildProcessThread &) = delete;
    ChildProcessThread &operator=(const ChildProcessThread &) = delete;

    // Moves `worker` (taken over) to the thread and starts it; once.
    void start(ChildProcessWorker *worker);
    // Shuts the worker down on its thread and waits for that, so the child
    // is killed and gone, then ends the thread and deletes the worker. An
    // owner calls it first thing in its destructor, while the state the
    // worker touches is still whole; later calls do nothing.
    void stop();

private:
    QThread m_thread;
    ChildProcessWorker *m_worker = nullptr;
};

} // namespace vesk
