#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace vesk::bench {

// Runs the event loop until `done` holds, sleeping between events: the
// processEvents overload with a time limit drops WaitForMoreEvents and
// spins, and a spinning benchmark takes a core from the R it measures (and
// counts its spinning as the main thread's work).
inline void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The same, giving up after `timeoutMs`: whether `done` held. A timer wakes
// the wait at the limit, so it still sleeps between events.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(timeoutMs);
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace vesk::bench
