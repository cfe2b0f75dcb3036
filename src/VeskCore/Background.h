#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>

namespace vesk {

// A pool of threads of its own, for work that waits (on a child process, a
// tool, the disk) and must hold up nothing else; `maxThreads` 0 is one a
// core, and idle threads end after 30 s. Never destroyed: its work may
// still run when the application quits. Keep it in a function-local
// static.
inline QThreadPool *separatePool(int maxThreads)
{
    auto *pool = new QThreadPool;
    if (maxThreads > 0)
        pool->setMaxThreadCount(maxThreads);
    pool->setExpiryTimeout(30000);
    return pool;
}

// Runs `work` on a thread of `pool` and hands its value to `deliver` on the
// main thread, once, unless `context` is gone by then. The application
// object carries the delivery: it outlives every context, and the context
// is checked on the main thread, where it would be deleted.
template <typename T>
void runInBackground(QThreadPool *pool, QObject *context, std::function<T()> work,
                     std::function<void(const T &)> deliver)
{
    const QPointer<QObject> guard(context);
    pool->start([guard, work = std::move(work), deliver = std::move(deliver)] {
        T value = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, deliver, value = std::move(value)] {
                if (guard)
                    deliver(value);
            },
            Qt::QueuedConnection);
    });
}

} // namespace vesk
