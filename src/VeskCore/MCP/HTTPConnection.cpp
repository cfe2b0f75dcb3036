/*
 * Serves HTTP requests from one socket, with socket notifiers driving it and one request at the
 * handler at a time. Received bytes go into the parser's buffer, and process() holds a request at
 * its head until that is judged, then hands it to the handler. The answer may come from another
 * thread: a relay queues it back to finish(), and flush() drains the output queue. A completed
 * keep-alive response calls process() again for requests already buffered. The busy, closing and
 * closed flags gate these steps; start() has to run first, and close() is the common end.
 */
#include "MCP/HTTPConnection.h"
#include "MCP/ContextRelay.h"
#include "GuardedContinuation.h"

#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk {

namespace {

// Makes a dropped responder answer 500, so a request never hangs on it.
class ResponderOnce {
public:
    explicit ResponderOnce(std::function<void(HTTPResponse)> sink) : m_sink(std::move(sink)) {}
    ~ResponderOnce()
    {
        if (!m_fired.exchange(true))
            m_sink(HTTPResponse{500, {{QStringLiteral("Content-Type"), QStringLiteral("text/plain; charset=utf-8")}},
                                "Internal Server Error.\n", true});
    }
    void fire(HTTPResponse response)
    {
        // The exchange returns the old value: the first call sees false and sends, while a second
        // answer, from whichever thread, sees true and is dropped.
        if (!m_fired.exchange(true))
            m_sink(std::move(response));
    }

private:
    std::atomic<bool> m_fired{false};
    std::function<void(HTTPResponse)> m_sink;
};

} // namespace

HTTPConnection::HTTPConnection(int fd, HTTPHandler handler, HTTPHeadCheck check, qint64 maxBodyBytes,
                               const HTTPServerLimits &limits, Callbacks callbacks, QObject *parent)
    : QObject(parent), m_fd(fd), m_handler(std::move(handler)), m_check(std::move(check)),
      m_callbacks(std::move(callbacks)), m_parser(maxBodyBytes), m_idleTimeout(limits.idleTimeout),
      m_headTimeout(limits.headTimeout), m_untrustedDue(Clock::now() + limits.untrustedTimeout)
{
    // Makes next() stop at a complete head, so that judgeHeldHead() can refuse it before its body
    // is parsed.
    m_parser.setHoldsHeads(true);
}

HTTPConnection::~HTTPConnection()
{
    close();
}

// Has to run on the connection's own thread, since the relay, notifiers and timer are tied to it.
void HTTPConnection::start()
{
    m_relay = ContextRelay::create(this);
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &HTTPConnection::onReadable);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &HTTPConnection::onWritable);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, &HTTPConnection::onIdleTimer);
    m_lastTraffic = Clock::now();
    updateReading();
    watchIdle();
}

// Takes the nearest deadline. New bytes push back the idle one but not the head one, so a head
// sent a byte at a time still runs out; the untrusted one counts from construction and lapses once
// a head is accepted.
HTTPConnection::Clock::time_point HTTPConnection::idleDue() const
{
    Clock::time_point due = m_lastTraffic + m_idleTimeout;
    if (m_headSince)
        due = std::min(due, *m_headSince + m_headTimeout);
    return m_trusted ? due : std::min(due, m_untrustedDue);
}

// The timer is moved only when a deadline comes nearer; traffic merely moves
// the deadline, and a timer that fires early is set again for the rest, so a
// connection in steady use costs one clock reading per read or write.
void HTTPConnection::watchIdle()
{
    if (m_closed || m_closing || m_busy)
        return;
    const Clock::time_point now = Clock::now();
    if (m_parser.readingHead() && m_parser.unparsedBytes() > 0) {
        if (!m_headSince)
            m_headSince = now;
    } else {
        m_headSince.reset();
    }
    const Clock::time_point due = idleDue();
    // With a 30 s idle timeout, a timer set for 30 s stays put when traffic at 20 s moves the
    // deadline to 50 s; on firing it is set for the remaining 20 s.
    if (m_timerDue && *m_timerDue <= due)
        return;
    m_timerDue = due;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
    m_idleTimer->start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void HTTPConnection::onIdleTimer()
{
    m_timerDue.reset();
    // A request with the handler is never timed out; finish() watches again.
    if (m_closed || m_closing || m_busy)
        return;
    if (Clock::now() >= idleDue()) {
        close();
        return;
    }
    watchIdle();
}

void HTTPConnection::updateReading()
{
    if (!m_readNotifier)
        return;
    // An ended stream stays readable, so an enabled notifier would keep firing after the peer has
    // closed.
    bool want = !m_closed && !m_peerClosed;
    // While a handler runs, reading stops once backPressureBytes lie unparsed, leaving the rest in
    // the socket. A closing connection ignores the limit because its input is thrown away.
    if (want && m_busy && !m_closing && m_parser.unparsedBytes() >= backPressureBytes)
        want = false;
    m_readNotifier->setEnabled(want);
}

void HTTPConnection::onReadable()
{
    if (m_closed)
        return;
    QByteArray &buffer = m_parser.buffer();
    if (m_closing) {
        // Lingering after the final response: read and discard.
        char scratch[16384];
        const ssize_t got = ::recv(m_fd, scratch, sizeof scratch, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            m_peerClosed = true;
            close();
        }
        return;
    }
    // Shifts the buffer once at least half is consumed, so no more bytes move than were used up:
    // of 1000 bytes, a cursor of 500 triggers it and 499 does not.
    if (m_parser.cursor() > 0 && m_parser.cursor() * 2 >= buffer.size())
        m_parser.discardConsumed();
    // Grow the buffer only by what is waiting (at most one receive's worth):
    // reserving the full receive size every time would reallocate a large
    // block per request.
    int waiting = 0;
    // At end of stream nothing is waiting, yet recv() must still be called to report it, hence the
    // fallback size.
    if (::ioctl(m_fd, FIONREAD, &waiting) != 0 || waiting <= 0)
        waiting = 4096;
    // Until a head has passed the check, no more than a head is taken in.
    const qsizetype want =
        std::min<qsizetype>(waiting, m_trusted ? receiveChunkBytes : HTTPRequestParser::maxHeadBytes + 1);
    const qsizetype oldSize = buffer.size();
    buffer.resize(oldSize + want);
    const ssize_t got = ::recv(m_fd, buffer.data() + oldSize, size_t(want), 0);
    buffer.resize(oldSize + std::max<qsizetype>(got, 0));
    if (got >= 0)
        m_lastTraffic = Clock::now();
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        m_peerClosed = true;
    } else if (got == 0) {
        m_peerClosed = true;
    }
    process();
}

void HTTPConnection::process()
{
    if (m_closed || m_closing)
        return;
    if (!m_busy) {
        HTTPRequestParser::Outcome outcome = m_parser.next();
        // An empty outcome with a held head means the parser waits for a verdict; once released,
        // the second next() carries on from there.
        if (std::holds_alternative<std::monostate>(outcome) && m_parser.holdsHead()) {
            if (!judgeHeldHead())
                return;
            outcome = m_parser.next();
        }
        if (auto *failure = std::get_if<HTTPParseError>(&outcome)) {
            const HTTPResponse response{failure->status,
                                        {{QStringLiteral("Content-Type"), QStringLiteral("text/plain; charset=utf-8")}},
                                        failure->message.toUtf8() + '\n', false};
            sendFinal(response.serialized(false, true));
            return;
        }
        if (auto *request = std::get_if<HTTPRequest>(&outcome)) {
            dispatch(std::move(*request));
            if (m_closed || m_closing)
                return;
        } else if (m_parser.takeContinuePending()) {
            // Comes after the head was accepted, so a refused client is not invited to send its
            // body.
            send(HTTPResponse::continueLine(), Segment::Interim);
            if (m_closed)
                return;
        }
    }
    if (m_peerClosed) {
        // A running request is cancelled, but the connection stays until its answer reaches
        // finish(), which then makes it the final response.
        if (m_busy) {
            if (m_inFlight)
                m_inFlight->cancel();
        } else {
            close();
            return;
        }
    }
    updateReading();
    watchIdle();
}

bool HTTPConnection::judgeHeldHead()
{
    const std::optional<HTTPRequest> head = m_parser.heldHead();
    if (m_check && head) {
        if (std::optional<HTTPResponse> refusal = m_check(*head)) {
            m_closing = true;
            send(refusal->serialized(false, head->method != QLatin1String("HEAD")), Segment::Refusal);
            return false;
        }
    }
    m_parser.releaseHead();
    if (!m_trusted) {
        m_trusted = true;
        if (m_callbacks.trusted)
            m_callbacks.trusted();
    }
    return true;
}

// What the client sent after its refused head: read and dropped, so that
// closing sends it our end of stream after the refusal rather than a reset
// that may overtake it. Later bytes may still reset the connection; the
// refusal is on its way by then.
void HTTPConnection::discardReceived()
{
    char scratch[16384];
    // Bounded at 64 rounds of 16384 bytes, 1 MiB, so a client that keeps sending cannot hold the
    // thread; MSG_DONTWAIT ends the loop when the socket is empty.
    for (int round = 0; round < 64; ++round) {
        const ssize_t got = ::recv(m_fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got <= 0)
            return;
    }
}

void HTTPConnection::dispatch(HTTPRequest request)
{
    // Stays set until finish(), so pipelined requests wait in the buffer and answers leave in
    // request order.
    m_busy = true;
    m_headSince.reset();
    auto cancellation = MCPCancellation::create();
    m_inFlight = cancellation;
    const bool keepAlive = request.keepAlive();
    const bool isHead = request.method == QLatin1String("HEAD");
    std::weak_ptr<ContextRelay> relay = m_relay;
    const auto finishHere = guarded(this, [this, keepAlive, isHead](HTTPResponse response) {
        finish(std::move(response), keepAlive, isHead);
    });
    // Holds the relay weakly, so an answer given after the connection is gone is dropped. Posting
    // also means a handler that answers at once reaches finish() after dispatch() has returned,
    // not inside it.
    auto once = std::make_shared<ResponderOnce>([relay, finishHere](HTTPResponse response) {
        if (auto strong = relay.lock())
            strong->post([finishHere, response = std::move(response)]() mutable { finishHere(std::move(response)); });
    });
    m_handler(request, cancellation, [once](HTTPResponse response) { once->fire(std::move(response)); });
}

void HTTPConnection::finish(HTTPResponse response, bool requestKeepAlive, bool isHead)
{
    m_busy = false;
    m_inFlight.reset();
    if (m_closed || m_closing)
        return;
    const bool keepAlive = requestKeepAlive && !response.closeConnection && !m_peerClosed;
    QByteArray bytes = response.serialized(keepAlive, !isHead);
    m_lastTraffic = Clock::now();
    if (keepAlive)
        send(std::move(bytes), Segment::KeepAlive);
    else
        sendFinal(std::move(bytes));
    // A response the client does not read counts as idle from here.
    watchIdle();
}

void HTTPConnection::sendFinal(QByteArray bytes)
{
    if (m_closed || m_closing)
        return;
    m_closing = true;
    send(std::move(bytes), Segment::Final);
}

void HTTPConnection::send(QByteArray bytes, Segment kind)
{
    if (m_closed)
        return;
    m_output.push_back(Pending{std::move(bytes), kind});
    flush();
}

void HTTPConnection::onWritable()
{
    flush();
}

void HTTPConnection::flush()
{
    while (!m_closed && !m_output.empty()) {
        Pending &front = m_output.front();
        const qsizetype remaining = front.bytes.size() - m_outputOffset;
        ssize_t sent = 0;
        if (remaining > 0) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would by
            // default end the process.
            sent = ::send(m_fd, front.bytes.constData() + m_outputOffset, size_t(remaining), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                    m_writeNotifier->setEnabled(true);
                    return;
                }
                const Segment kind = front.kind;
                m_output.pop_front();
                m_outputOffset = 0;
                // The interim response ignores send errors; a real one ends
                // the connection.
                if (kind != Segment::Interim) {
                    close();
                    return;
                }
                continue;
            }
        }
        if (sent > 0)
            m_lastTraffic = Clock::now();
        m_outputOffset += sent;
        // A partial send goes round again: if 600 of 1000 bytes were accepted, the next call
        // offers the other 400.
        if (m_outputOffset < front.bytes.size())
            continue;
        const Segment kind = front.kind;
        m_output.pop_front();
        m_outputOffset = 0;
        if (kind == Segment::KeepAlive) {
            // Requests already buffered cause no new read event, so they are picked up here. This
            // may re-enter flush() or close the connection, so the loop tests m_closed and the
            // queue afresh.
            process();
        } else if (kind == Segment::Refusal) {
            ::shutdown(m_fd, SHUT_WR);
            discardReceived();
            close();
            return;
        } else if (kind == Segment::Final) {
            ::shutdown(m_fd, SHUT_WR);
            if (m_peerClosed) {
                close();
                return;
            }
            // Closing with unread input could reset the connection and lose the response, so input
            // is drained until the client closes or lingerMs passes.
            m_lingering = true;
            QTimer::singleShot(lingerMs, this, &HTTPConnection::close);
            updateReading();
        }
    }
    if (m_writeNotifier && !m_closed)
        m_writeNotifier->setEnabled(false);
}

void HTTPConnection::close()
{
    if (m_closed)
        return;
    // Set first, so a cancellation or callback that comes back into close() returns at once.
    m_closed = true;
    m_closing = true;
    if (m_inFlight) {
        m_inFlight->cancel();
        m_inFlight.reset();
    }
    // The notifiers go before the descriptor, whose number the system may reuse once it is closed.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_idleTimer)
        m_idleTimer->stop();
    m_output.clear();
    ::close(m_fd);
    m_fd = -1;
    m_callbacks.trusted = nullptr;
    if (auto closed = std::move(m_callbacks.closed))
        closed();
    // Deferred, because process() and flush() may be further up the stack and read m_closed after
    // this returns.
    deleteLater();
}

} // namespace vesk
