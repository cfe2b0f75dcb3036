#include "MCP/LoopbackHTTPServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk {

class LoopbackHTTPServer::Listener : public QTcpServer {
public:
    Listener(qint64 maxBodyBytes, HTTPHandler handler, std::shared_ptr<std::atomic<int>> connections,
             std::shared_ptr<std::atomic<bool>> stopped)
        : m_maxBodyBytes(maxBodyBytes), m_handler(std::move(handler)), m_connections(std::move(connections)),
          m_stopped(std::move(stopped))
    {
    }

    void closeAll()
    {
        close();
        const auto children = findChildren<HTTPConnection *>(Qt::FindDirectChildrenOnly);
        for (HTTPConnection *connection : children)
            connection->close();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        const int fd = int(descriptor);
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const bool local = ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0
            && peer.sin_family == AF_INET && (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
        if (m_stopped->load() || !local) {
            ::close(fd);
            return;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_connections->fetch_add(1);
        auto *connection = new HTTPConnection(fd, m_handler, m_maxBodyBytes,
                                              [counter = m_connections] { counter->fetch_sub(1); }, this);
        connection->start();
    }

private:
    qint64 m_maxBodyBytes;
    HTTPHandler m_handler;
    std::shared_ptr<std::atomic<int>> m_connections;
    std::shared_ptr<std::atomic<bool>> m_stopped;
};

LoopbackHTTPServer::LoopbackHTTPServer(qint64 maxBodyBytes, HTTPHandler handler)
    : m_maxBodyBytes(maxBodyBytes), m_handler(std::move(handler)), m_thread(new QThread),
      m_connections(std::make_shared<std::atomic<int>>(0)), m_stopped(std::make_shared<std::atomic<bool>>(false))
{
    m_thread->setObjectName(QStringLiteral("vesk.mcp.listener"));
    m_listener = new Listener(m_maxBodyBytes, m_handler, m_connections, m_stopped);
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
            if (!listener->listen(QHostAddress(QHostAddress::LocalHost), port)) {
                done(MCPServerError::listenFailed(listener->errorString()));
                listener->close();
                return;
            }
            const quint16 bound = listener->serverPort();
            if (bound == 0) {
                listener->close();
                done(MCPServerError::listenFailed(QStringLiteral("No port was bound.")));
                return;
            }
            done(bound);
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
