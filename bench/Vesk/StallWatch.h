#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace vesk::bench {

// The longest gap between the ticks of a 5 ms timer while it lives, less
// the interval: the longest the event loop was kept from its events.
struct StallWatch {
    QTimer ticker;
    QElapsedTimer since;
    double longest = 0;
    StallWatch()
    {
        ticker.setInterval(5);
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            longest = std::max(longest, since.nsecsElapsed() / 1e6 - 5);
            since.restart();
        });
        since.start();
        ticker.start();
    }
    // The longest so far, the turn that is running now counted too.
    double untilNow() const { return std::max(longest, since.nsecsElapsed() / 1e6 - 5); }
};

} // namespace vesk::bench
