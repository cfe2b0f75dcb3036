#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>

namespace vesk {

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
