/*
 * Starts a worker on its own thread and takes both down again in a fixed order.
 */
#include "ChildProcessThread.h"

#include "ChildProcessWorker.h"

namespace vesk {

ChildProcessThread::ChildProcessThread(const QString &name)
{
    m_thread.setObjectName(name);
}

ChildProcessThread::~ChildProcessThread()
{
    stop();
}

void ChildProcessThread::start(ChildProcessWorker *worker)
{
    m_worker = worker;
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

void ChildProcessThread::stop()
{
    if (!m_worker)
        return;
    // Blocks until shutDown() has run there, so stop() called on the worker's own thread would
    // deadlock.
    QMetaObject::invokeMethod(m_worker, &ChildProcessWorker::shutDown, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
    m_worker = nullptr;
}

} // namespace vesk
