#pragma once

#include "R/RequestLine.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vesk {

// The requests whose work the kernel left to a background R (a profile, a
// sort or a filter of a big column): answered "pending" with a ticket, each
// waits until its time comes and is then queued to ask after the ticket,
// behind all other work, until the answer is whole. A ticket is asked after
// a tenth of the time it has waited, within pollMinMs and pollMaxMs: the
// wait adds at most a tenth to the work, and R is asked a few times a
// second at most once the work is long. Stop, the end of a request's
// context and R's end each end the work. Main thread only.
class RBackgroundWork : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 pollMinMs = 15;
    static constexpr qint64 pollMaxMs = 200;

    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;

    // The session's calls.
    struct Host {
        std::function<QString()> nextIdentifier;
        // Puts a line into the queue without sending it: one that asks
        // after a ticket at the back, one that ends background work at the
        // front (`first`).
        std::function<void(RequestLine line, bool first)> queue;
        // R runs: work can be ended.
        std::function<bool()> acceptsWork;
        // The process of the R that does the work, to be ended with R.
        std::function<void(qint64 pid)> adoptHelper;
        // Lines were queued to ask after tickets: they may go.
        std::function<void()> asked;
    };

    // Left empty, `clock` is the time since construction.
    explicit RBackgroundWork(Host host, Clock clock = {}, QObject *parent = nullptr);

    // The request in flight has all of R's answer (R prompted again). A
    // "pending" answer makes it wait on its ticket, unless Stop came while
    // it was in flight; returns the request when its completion is due.
    std::optional<RequestLine> settle(RequestLine request);
    // Queues the requests whose time has come to ask after their tickets,
    // and ends the work of those whose context is gone; the timer calls
    // this.
    void askAfterDue();
    // Stop: ends the work of every waiting request and of `resumes` (lines
    // taken from the queue that would ask after theirs); returns them all,
    // to fail.
    std::vector<RequestLine> stop(std::vector<RequestLine> resumes);
    // R ended, and its background work with it: every waiting request.
    std::vector<RequestLine> takeAll();

    int size() const noexcept { return int(m_waiting.size()); }
    // The work that the first waiting request naming one does.
    QString activity() const;
    // When the next ticket is due, from now; none while nothing waits.
    std::optional<qint64> nextPollIn() const;

private:
    void wait(RequestLine request);
    void schedule();
    // Tells the kernel to end the work behind `tickets`, ahead of the queue.
    // An interrupted attempt is made once more.
    void endWork(const QStringList &tickets, bool retry = true);

    Host m_host;
    Clock m_clock;
    QElapsedTimer m_elapsed;
    std::deque<RequestLine> m_waiting;
    QTimer m_poll;
};

} // namespace vesk
