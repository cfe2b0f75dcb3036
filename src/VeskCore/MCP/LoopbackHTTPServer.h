#pragma once

#include "MCP/HTTPConnection.h"
#include "MCP/HTTPServerLimits.h"
#include "MCP/MCPServerError.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <variant>

class QThread;

namespace vesk {

// A small HTTP/1.1 server on 127.0.0.1 only, at a port the system chooses
// (or the one asked for). The listener and every connection live on one
// worker thread, "vesk.mcp.listener"; the handler is called there and must
// not block (it answers through its responder, from any thread).
//
// Connections are bounded by `HTTPServerLimits`: untrusted ones (no head
// passed the check yet) have a budget of their own, the oldest closed to
// make room for a new connection; past the cap a new one is closed at once;
// and when the process runs out of descriptors accepting pauses for a
// growing while instead of failing over and over.
//
// One object serves one start: a second start, or a start after stop(),
// fails with MCPServerError::stopped().
class LoopbackHTTPServer {
public:
    using StartOutcome = std::variant<quint16, MCPServerError>;

    LoopbackHTTPServer(qint64 maxBodyBytes, HTTPHandler handler, HTTPServerLimits limits = {},
                       HTTPHeadCheck check = {});
    // Stops, and waits for the worker thread to finish closing.
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer &) = delete;
    LoopbackHTTPServer &operator=(const LoopbackHTTPServer &) = delete;

    // Binds and listens; `done` runs once, on the worker thread, with the
    // bound port or the error.
    void start(quint16 port, std::function<void(StartOutcome)> done);
    // Stops listening and closes every connection; from any thread, any
    // number of times. A start still under way then fails with stopped().
    void stop();

    // Connections currently open, from any thread.
    int connectionCount() const { return m_connections->load(); }

private:
    class Listener;

    QThread *m_thread;
    Listener *m_listener; // Lives on m_thread.
    std::shared_ptr<std::atomic<int>> m_connections;
    std::mutex m_mutex;
    bool m_started = false;
    std::shared_ptr<std::atomic<bool>> m_stopped;
};

} // namespace vesk
