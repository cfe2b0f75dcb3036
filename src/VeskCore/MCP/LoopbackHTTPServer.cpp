#include "MCP/LoopbackHTTPServer.h"

#include "Logging.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk {

namespace {

// Connections taken per readiness of the listening socket, so a flood of
// them cannot hold up the connections already open on this thread.
constexpr int acceptBatch = 64;

bool isLoopbackPeer(const sockaddr_in &peer)
{
    return peer.sin_family == AF_INET && (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
}

} // namespace

// Accepts on a listening socket of its own rather than through QTcpServer:
// when accepting fails for lack of descriptors, QTcpServer keeps polling the
// socket, the client still pending wakes it at once, and it spins.
class LoopbackHTTPServer::Listener : public QObject {
public:
    Listener(qint64 maxBodyBytes, HTTPHandler handler, HTTPHeadCheck check, HTTPServerLimits limits,
             std::shared_ptr<std::atomic<int>> connections, std::shared_ptr<std::atomic<bool>> stopped)
        : m_maxBodyBytes(maxBodyBytes), m_handler(std::move(handler)), m_check(std::move(check)), m_limits(limits),
          m_connections(std::move(connections)), m_stopped(std::move(stopped)), m_backoff(m_limits.acceptBackoff)
    {
    }

    // Connections are children: they close, and report it, while the
    // listener is still whole.
    ~Listener() override { closeAll(); }

    // Binds 127.0.0.1 at `port` (0: any) and listens; the bound port, or the
    // platform's description of the failure.
    std::variant<quint16, QString> listen(quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return qt_error_string(errno);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            const int error = errno;
            ::close(fd);
            return qt_error_string(error);
        }
        m_fd = fd;
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &Listener::acceptPending);
        m_resumeTimer = new QTimer(this);
        m_resumeTimer->setSingleShot(true);
        connect(m_resumeTimer, &QTimer::timeout, this, &Listener::resume);
        return quint16(ntohs(address.sin_port));
    }

    void closeAll()
    {
        delete m_notifier;
        m_notifier = nullptr;
        delete m_resumeTimer;
        m_resumeTimer = nullptr;
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        const auto children = findChildren<HTTPConnection *>(Qt::FindDirectChildrenOnly);
        for (HTTPConnection *connection : children)
            connection->close();
    }

private:
    void acceptPending()
    {
        for (int taken = 0; taken < acceptBatch && m_fd >= 0; ++taken) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                m_backoff = m_limits.acceptBackoff;
                admit(fd, peer);
                continue;
            }
            switch (errno) {
            case EAGAIN:
#if EWOULDBLOCK != EAGAIN
            case EWOULDBLOCK:
#endif
                return;
            // This client's own failure (it went away, or a network error
            // passed on by accept): the next one may be fine.
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
            case EPERM:
            case ENETDOWN:
            case ENOPROTOOPT:
            case EHOSTDOWN:
            case ENONET:
            case EHOSTUNREACH:
            case EOPNOTSUPP:
            case ENETUNREACH:
                continue;
            // Out of descriptors or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM),
            // or a listener that no longer works: the client stays pending,
            // so polling again at once would only spin.
            default:
                pauseAccepting(errno);
                return;
            }
        }
    }

    void admit(int fd, const sockaddr_in &peer)
    {
        if (m_stopped->load() || !isLoopbackPeer(peer)) {
            ::close(fd);
            return;
        }
        // Any local process may connect: the connections that have not
        // shown the token make room for a new one, so they can never keep
        // the token's holder out.
        while (!m_untrusted.empty()
               && (int(m_untrusted.size()) >= m_limits.maxUntrustedConnections
                   || m_connections->load() >= m_limits.maxConnections)) {
            HTTPConnection *oldest = m_untrusted.front();
            m_untrusted.pop_front();
            qCDebug(logMCP) << "closing the oldest connection without the token to make room";
            oldest->close();
        }
        // Past the cap the connection is refused at once, so it cannot take
        // descriptors the rest of the application needs.
        if (m_connections->load() >= m_limits.maxConnections) {
            qCDebug(logMCP) << "refusing a connection past the cap of" << m_limits.maxConnections;
            ::close(fd);
            return;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_connections->fetch_add(1);
        auto *connection = new HTTPConnection(fd, m_handler, m_check, m_maxBodyBytes, m_limits, {}, this);
        HTTPConnection::Callbacks callbacks;
        callbacks.closed = [this, connection, counter = m_connections] {
            forget(connection);
            counter->fetch_sub(1);
            connectionClosed();
        };
        callbacks.trusted = [this, connection] { forget(connection); };
        connection->setCallbacks(std::move(callbacks));
        m_untrusted.push_back(connection);
        connection->start();
    }

    void forget(HTTPConnection *connection)
    {
        const auto it = std::find(m_untrusted.begin(), m_untrusted.end(), connection);
        if (it != m_untrusted.end())
            m_untrusted.erase(it);
    }

    void pauseAccepting(int error)
    {
        if (m_backoff == m_limits.acceptBackoff)
            qCWarning(logMCP, "accepting paused: %s", qPrintable(qt_error_string(error)));
        m_notifier->setEnabled(false);
        m_resumeTimer->start(m_backoff);
        m_backoff = std::min(m_backoff * 2, std::max(m_limits.maxAcceptBackoff, m_limits.acceptBackoff));
    }

    void resume()
    {
        if (m_fd < 0)
            return;
        m_notifier->setEnabled(true);
        acceptPending();
    }

    // One of our descriptors came free: while accepting is paused, try at once.
    void connectionClosed()
    {
        if (m_fd >= 0 && m_notifier && !m_notifier->isEnabled())
            m_resumeTimer->start(0);
    }

    const qint64 m_maxBodyBytes;
    const HTTPHandler m_handler;
    const HTTPHeadCheck m_check;
    const HTTPServerLimits m_limits;
    // Open connections no head of which has passed the check, oldest first.
    std::deque<HTTPConnection *> m_untrusted;
    std::shared_ptr<std::atomic<int>> m_connections;
    std::shared_ptr<std::atomic<bool>> m_stopped;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_resumeTimer = nullptr;
    std::chrono::milliseconds m_backoff;
};

LoopbackHTTPServer::LoopbackHTTPServer(qint64 maxBodyBytes, HTTPHandler handler, HTTPServerLimits limits,
                                       HTTPHeadCheck check)
    : m_thread(new QThread), m_connections(std::make_shared<std::atomic<int>>(0)),
      m_stopped(std::make_shared<std::atomic<bool>>(false))
{
    m_thread->setObjectName(QStringLiteral("vesk.mcp.listener"));
    m_listener = new Listener(maxBodyBytes, std::move(handler), std::move(check), limits, m_connections, m_stopped);
    m_listener->moveToThread(m_thread);
}
LoopbackHTTPServer::~LoopbackHTTPServer()
{
    stop();
    if (QThread::currentThread() == m_thread) {
        // Released by a callback on the worker thread itself: it cannot be
        // joined here, so it finishes on its own and is deleted afterwards.
        m_listener->closeAll();
        Listener *listener = m_listener;
        QThread *thread = m_thread;
        QObject::connect(thread, &QThread::finished, thread, [listener, thread] {
            delete listener;
            thread->deleteLater();
        });
        thread->quit();
        return;
    }
    m_thread->wait();
    delete m_listener;
    delete m_thread;
}

void LoopbackHTTPServer::start(quint16 port, std::function<void(StartOutcome)> done)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_started || m_stopped->load()) {
            done(MCPServerError::stopped());
            return;
        }
        m_started = true;
    }
    m_thread->start();
    QMetaObject::invokeMethod(
        m_listener,
        [listener = m_listener, stopped = m_stopped, port, done = std::move(done)] {
            if (stopped->load()) {
                done(MCPServerError::stopped());
                return;
            }
            const std::variant<quint16, QString> bound = listener->listen(port);
            if (const auto *failure = std::get_if<QString>(&bound)) {
                done(MCPServerError::listenFailed(*failure));
                return;
            }
            if (std::get<quint16>(bound) == 0) {
                listener->closeAll();
                done(MCPServerError::listenFailed(QStringLiteral("No port was bound.")));
                return;
            }
            done(std::get<quint16>(bound));
        },
        Qt::QueuedConnection);
}

void LoopbackHTTPServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped->exchange(true))
            return;
    }
    if (!m_thread->isRunning() && !m_started)
        return;
    // The listener and the connections are closed on their own thread, in
    // order after anything already queued there (a start among them).
    QMetaObject::invokeMethod(
        m_listener,
        [listener = m_listener] {
            listener->closeAll();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
}

} // namespace vesk
