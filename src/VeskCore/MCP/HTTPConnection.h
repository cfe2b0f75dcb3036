#pragma once

#include "MCP/HTTPRequestParser.h"
#include "MCP/HTTPResponse.h"
#include "MCP/HTTPServerLimits.h"
#include "MCP/MCPCancellation.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace vesk {

class ContextRelay;

// Delivers the response to one request; callable from any thread, once.
using HTTPResponder = std::function<void(HTTPResponse response)>;
// Answers one request. It must not block: it returns at once and calls
// `respond` later, from any thread. `cancellation` is set when the
// connection closes or the client stops sending while the request is open.
using HTTPHandler = std::function<void(const HTTPRequest &request,
                                       const std::shared_ptr<MCPCancellation> &cancellation,
                                       HTTPResponder respond)>;
// Judges a request by its head (a request without a body) as soon as the
// head is complete, on the connection's thread, without blocking: the
// refusal to answer with, or none to read the body and go on.
using HTTPHeadCheck = std::function<std::optional<HTTPResponse>(const HTTPRequest &head)>;

// Serves one accepted TCP connection on the thread it lives on: requests are
// parsed, handed to the handler one at a time and answered in order, with
// keep-alive, back-pressure while the handler works, and a final response
// after which our side is shut down and the connection lingers briefly
// (reading and discarding) until the client closes. While no request is with
// the handler, a connection silent for the idle limit, or whose request head
// is not complete within the head limit, is closed without an answer.
//
// It works on the raw descriptor because the client may close its sending
// side while its request is with the handler, and the response must still
// reach it; QTcpSocket closes both directions at the end of stream.
class HTTPConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype receiveChunkBytes = 1048576;
    static constexpr qsizetype backPressureBytes = 1048576;
    static constexpr int lingerMs = 2000;

    struct Callbacks {
        // The connection has closed.
        std::function<void()> closed;
        // A head of it has passed the check, for the first time.
        std::function<void()> trusted;
    };

    // Takes ownership of the connected, non-blocking descriptor `fd`.
    // Only the timeouts of `limits` apply to one connection. Without a
    // check every head passes.
    HTTPConnection(int fd, HTTPHandler handler, HTTPHeadCheck check, qint64 maxBodyBytes,
                   const HTTPServerLimits &limits, Callbacks callbacks, QObject *parent = nullptr);
    ~HTTPConnection() override;

    // Before start().
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    // Begins serving; on the connection's thread.
    void start();
    // Closes the connection; on the connection's thread.
    void close();
    bool isTrusted() const { return m_trusted; }

private:
    using Clock = std::chrono::steady_clock;
    // A refusal ends the connection as soon as it is written.
    enum class Segment { Interim, KeepAlive, Final, Refusal };
    struct Pending {
        QByteArray bytes;
        Segment kind;
    };

    void onReadable();
    void onWritable();
    void process();
    void dispatch(HTTPRequest request);
    void finish(HTTPResponse response, bool requestKeepAlive, bool isHead);
    void send(QByteArray bytes, Segment kind);
    void sendFinal(QByteArray bytes);
    // Whether the held head, if any, passed; a refused one is being answered.
    bool judgeHeldHead();
    void discardReceived();
    void flush();
    void updateReading();
    void watchIdle();
    void onIdleTimer();
    Clock::time_point idleDue() const;

    int m_fd;
    HTTPHandler m_handler;
    HTTPHeadCheck m_check;
    Callbacks m_callbacks;
    HTTPRequestParser m_parser;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_idleTimer = nullptr;
    std::chrono::milliseconds m_idleTimeout;
    std::chrono::milliseconds m_headTimeout;
    Clock::time_point m_untrustedDue;
    Clock::time_point m_lastTraffic;
    std::optional<Clock::time_point> m_headSince; // the unfinished head's first byte
    std::optional<Clock::time_point> m_timerDue;  // when m_idleTimer fires, if it runs
    std::shared_ptr<ContextRelay> m_relay;
    std::deque<Pending> m_output;
    qsizetype m_outputOffset = 0;
    bool m_busy = false;
    bool m_peerClosed = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_lingering = false;
    bool m_trusted = false;
    std::shared_ptr<MCPCancellation> m_inFlight;
};

} // namespace vesk
