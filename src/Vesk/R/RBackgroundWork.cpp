/*
 * Keeps requests whose answer is still being worked on in the background, and asks the kernel for
 * it at growing intervals. A request enters through settle, rests in m_waiting until the
 * single-shot timer fires, and leaves through askAfterDue as a resume line in the host's queue.
 * Its next answer goes through settle again, and the round repeats while that answer is pending. A
 * stop or an abandoned context leads to endWork instead, which queues a line that stops the jobs.
 */
#include "R/RBackgroundWork.h"

#include "Logging.h"
#include "R/KernelLines.h"
#include "R/RSessionError.h"

#include <algorithm>

namespace vesk {

RBackgroundWork::RBackgroundWork(Host host, Clock clock, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_clock(std::move(clock))
{
    if (!m_clock) {
        m_elapsed.start();
        m_clock = [this] { return m_elapsed.elapsed(); };
    }
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &RBackgroundWork::askAfterDue);
}

std::optional<RequestLine> RBackgroundWork::settle(RequestLine request)
{
    if (request.pending && !request.reply) {
        // Taking `pending` out clears it, so that the request does not look pending when the
        // answer to its next question is settled.
        const auto [ticket, helper] = *std::exchange(request.pending, std::nullopt);
        // A resumed request may have started another; its wait goes on.
        if (request.ticket)
            request.ticket->name = ticket;
        else
            request.ticket = BackgroundTicket{ticket};
        qCDebug(logKernel) << "request" << request.id << "waits on background work";
        // Again with each answer, for the same reason.
        m_host.adoptHelper(helper);
        if (request.stopped) {
            endWork({ticket});
            return request;
        }
        wait(std::move(request));
        return std::nullopt;
    }
    // Stopped while asking after its ticket: what it waited for ends too.
    if (request.asksAfterTicket() && request.stopped && !request.reply)
        endWork({request.ticket->name});
    return request;
}

void RBackgroundWork::wait(RequestLine request)
{
    const qint64 now = m_clock();
    BackgroundTicket &ticket = *request.ticket;
    if (ticket.waitingSince < 0)
        ticket.waitingSince = now;
    // The first wait is 15 ms, as a tenth of nothing is below the minimum; after 1,000 ms the next
    // is 100 ms, and from 2,000 ms on it stays at 200 ms. `waitingSince` is set once, so the
    // interval keeps growing over repeated questions.
    ticket.nextPoll = now + std::clamp((now - ticket.waitingSince) / 10, pollMinMs, pollMaxMs);
    m_waiting.push_back(std::move(request));
    schedule();
}

void RBackgroundWork::askAfterDue()
{
    const qint64 now = m_clock();
    QStringList abandoned;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->isAbandoned()) {
            abandoned.append(it->ticket->name);
            it = m_waiting.erase(it);
        } else if (it->ticket->nextPoll <= now) {
            // Moved out before the erase, which destroys the element. The question needs an
            // identifier of its own, and the line is built from it.
            RequestLine poll = std::move(*it);
            it = m_waiting.erase(it);
            poll.id = m_host.nextIdentifier();
            poll.line = KernelLines::resume(poll.id, poll.ticket->name);
            m_host.queue(std::move(poll), false);
        } else {
            ++it;
        }
    }
    endWork(abandoned);
    schedule();
    // Comes last, when the questions and any line ending abandoned work are both in the queue.
    m_host.asked();
}

std::vector<RequestLine> RBackgroundWork::stop(std::vector<RequestLine> resumes)
{
    std::vector<RequestLine> stopped = takeAll();
    QStringList tickets;
    for (RequestLine &resume : resumes)
        stopped.push_back(std::move(resume));
    // Each of `resumes` must carry a ticket, as the waiting requests do.
    for (const RequestLine &request : stopped)
        tickets.append(request.ticket->name);
    endWork(tickets);
    return stopped;
}

std::vector<RequestLine> RBackgroundWork::takeAll()
{
    m_poll.stop();
    std::vector<RequestLine> out(std::make_move_iterator(m_waiting.begin()), std::make_move_iterator(m_waiting.end()));
    m_waiting.clear();
    return out;
}

QString RBackgroundWork::activity() const
{
    for (const RequestLine &request : m_waiting) {
        if (!request.activity.isEmpty())
            return request.activity;
    }
    return QString();
}

std::optional<qint64> RBackgroundWork::nextPollIn() const
{
    if (m_waiting.empty())
        return std::nullopt;
    qint64 due = m_waiting.front().ticket->nextPoll;
    for (const RequestLine &request : m_waiting)
        due = std::min(due, request.ticket->nextPoll);
    // An overdue ticket gives 0, so the timer fires as soon as the event loop runs again.
    return std::max<qint64>(0, due - m_clock());
}

void RBackgroundWork::schedule()
{
    if (const std::optional<qint64> in = nextPollIn())
        m_poll.start(int(*in));
    else
        m_poll.stop();
}

void RBackgroundWork::endWork(const QStringList &tickets, bool retry)
{
    if (tickets.isEmpty() || !m_host.acceptsWork())
        return;
    RequestLine end;
    end.id = m_host.nextIdentifier();
    end.line = KernelLines::stopJobs(end.id, tickets);
    if (retry) {
        // Only the error for a missing response leads to another attempt, and that one passes
        // `retry` as false: two lines at most for the same tickets.
        end.completion = [this, tickets](const Result<JSONValue> &reply) {
            if (!reply && reply.error().message == RSessionError::noResponse().message())
                endWork(tickets, false);
        };
    }
    m_host.queue(std::move(end), true);
}

} // namespace vesk
