#pragma once

#include <QString>

namespace vesk {

// The kernel's ticket for work it left to a background R, and when the
// session asks after it. Times are milliseconds of the session's clock.
struct BackgroundTicket {
    QString name;
    // Since the request first waited on background work: the polls space
    // out with the wait, across the tickets a resumed request starts.
    qint64 waitingSince = -1;
    qint64 nextPoll = 0;

    friend bool operator==(const BackgroundTicket &, const BackgroundTicket &) = default;
};

} // namespace vesk
