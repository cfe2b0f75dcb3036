// Requests per second for "ping" over keep-alive loopback connections, several
// at once, next to the same load against a fixed response: once through the
// same HTTP connection layer, once from a bare socket loop.
#include "MCP/LoopbackHTTPServer.h"
#include "MCP/MCPServer.h"
#include "BenchMain.h"
#include "BenchWait.h"

#include <QCoreApplication>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vesk;

namespace {

// The server is constructed with this token and mcpPing sends it back as the bearer credential, so
// both sides must go on reading this one constant.
const QString token = "bench-token";
// Each iteration starts its threads anew, so this count also sets over how many requests the cost
// of starting and joining a thread is spread.
constexpr int requestsPerConnection = 2000;

// Opens one blocking TCP connection to the loopback address and gives its descriptor to the
// caller, who must close it. A refused connection gives -1, which runLoad doesn't check: the first
// send on -1 fails and marks the run as failed.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without TCP_NODELAY the kernel may hold back a small segment until earlier data is
    // acknowledged, and the round trips would then measure that delay.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads one response with a Content-Length; false when the server closed.
bool readResponse(int fd, std::string &pending)
{
    // `pending` belongs to the caller and outlives the call: bytes received past the end of one
    // response stay in it and are looked at before the next recv. The loop therefore parses first
    // and receives only when the response is still incomplete.
    for (;;) {
        const size_t headEnd = pending.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const size_t field = pending.find("Content-Length: ");
            // The 16 skipped characters are "Content-Length: " itself, and stoul stops at the
            // carriage return after the digits. A header that is absent gives npos, and one found
            // in the body lies past headEnd; both count as a length of 0.
            const size_t length = field < headEnd ? std::stoul(pending.substr(field + 16)) : 0;
            // The 4 is the blank line's "\r\n\r\n". With the 36-byte fixedReply, a head that ends
            // at offset 100 makes the response complete at 140 bytes, and exactly those 140 are
            // erased.
            if (pending.size() >= headEnd + 4 + length) {
                pending.erase(0, headEnd + 4 + length);
                return true;
            }
        }
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        pending.append(chunk, size_t(got));
    }
}

// Each connection sends one request, waits for its answer, and repeats.
void runLoad(benchmark::State &state, quint16 port, const std::string &request)
{
    // The benchmark's argument is the number of connections. They are opened once, before the
    // timed loop, and kept for all iterations, so connecting is not part of the measured time.
    const int connections = int(state.range(0));
    std::vector<int> fds;
    for (int i = 0; i < connections; ++i)
        fds.push_back(connectTo(port));
    // Several threads may set this at once, hence the atomic. The threads hold it and `request` by
    // reference, which holds up because they are joined before either goes out of scope.
    std::atomic<bool> failed{false};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int fd : fds) {
            threads.emplace_back([fd, &request, &failed] {
                std::string pending;
                for (int i = 0; i < requestsPerConnection; ++i) {
                    // A short send counts as a failure too, since the server would wait for the
                    // rest of the request. MSG_NOSIGNAL turns a write to a closed connection into
                    // an error return instead of SIGPIPE.
                    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())
                        || !readResponse(fd, pending)) {
                        // Only this connection's thread stops here; the others finish their
                        // requests, and the error is reported after the loop.
                        failed = true;
                        return;
                    }
                }
            });
        }
        for (auto &thread : threads)
            thread.join();
    }
    for (int fd : fds)
        ::close(fd);
    if (failed)
        state.SkipWithError("a request failed");
    // With 4 connections one iteration counts 4 * 2000 = 8000 items, so the reported items per
    // second are requests per second over all connections together.
    state.SetItemsProcessed(state.iterations() * connections * requestsPerConnection);
}

// A ping to the server at `port`, which checks the Host.
std::string mcpPing(quint16 port)
{
    // Content-Length is computed from this string, 40 bytes as it stands, so the body can be
    // edited without touching the head.
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer "
        + token.toStdString()
        + "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
          "MCP-Protocol-Version: 2025-11-25\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The reply ping gets, sent without any MCP work.
const QByteArray fixedReply = R"({"id":1,"jsonrpc":"2.0","result":{}})";

// Made on first use and released after the runs while the application exists,
// since stopping posts work to the listener's thread.
std::unique_ptr<MCPServer> mcpServer;
std::unique_ptr<LoopbackHTTPServer> httpServer;

// Starts the server on the first call and returns the same port from then on, so the benchmark can
// ask for it twice in one expression. A start that fails or takes more than 10 seconds gives port
// 0, to which connectTo can't connect, and the run ends with an error rather than a figure.
quint16 mcpPort()
{
    static QObject context;
    static quint16 port = [] {
        mcpServer = std::make_unique<MCPServer>("vesk", "bench", std::nullopt, token);
        std::optional<Result<QString>> url;
        mcpServer->start(0, &context, [&](Result<QString> result) { url = std::move(result); });
        // The wait runs this thread's event loop, so a result that is posted to `context` can be
        // delivered while the function blocks.
        bench::waitFor([&url] { return url.has_value(); }, 10000);
        return url && url->has_value() ? quint16(QUrl(url->value()).port()) : quint16(0);
    }();
    return port;
}

// Puts the project's HTTP layer in front of a handler that ignores the request and answers with
// fixedReply. The difference between this benchmark and the MCP one is thus the work done above
// the HTTP layer.
quint16 httpEchoPort()
{
    static quint16 port = [] {
        httpServer = std::make_unique<LoopbackHTTPServer>(
            MCPServer::maxRequestBodyBytes,
            [](const HTTPRequest &, const std::shared_ptr<MCPCancellation> &, HTTPResponder respond) {
                // The reply is parsed and built again for each request, so that cost is part of
                // this benchmark's figure; the raw loop serializes it once per listener.
                respond(HTTPResponse::json(JSONValue::parse(fixedReply).value()));
            });
        // The outcome comes on the server's thread: handed to this one, it
        // wakes the wait.
        int bound = -1;
        // -1 means no outcome yet, and a failed start is stored as 0, so the wait below ends in
        // both cases. `bound` is written and read on the main thread only, because the write goes
        // through the application's event queue.
        httpServer->start(0, [&bound](LoopbackHTTPServer::StartOutcome outcome) {
            const int port = std::holds_alternative<quint16>(outcome) ? std::get<quint16>(outcome) : 0;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&bound, port] { bound = port; }, Qt::QueuedConnection);
        });
        bench::waitFor([&bound] { return bound >= 0; });
        return quint16(bound);
    }();
    return port;
}

// A bare loop per connection: read to the end of a request, write the fixed
// response. The floor any HTTP layer on these sockets can reach.
quint16 rawEchoPort()
{
    // The port is left at 0 in the zeroed address, so bind lets the kernel choose a free one, and
    // getsockname writes the choice back into `address`. Listening begins before the accept thread
    // exists; a client that connects early waits in the backlog.
    static quint16 port = [] {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener, 64);
        // getsockname reads this as the buffer's size and overwrites it with the size of the
        // address, so it must be set beforehand.
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        std::thread([listener] {
            // Serialized once by the same response class the HTTP layer uses, then copied into
            // each connection's thread, so the threads share no data.
            const std::string reply = HTTPResponse::json(JSONValue::parse(fixedReply).value())
                                          .serialized(true, true)
                                          .toStdString();
            for (;;) {
                const int fd = ::accept(listener, nullptr, nullptr);
                if (fd < 0)
                    return;
                // Detached, as is the accept thread: nobody joins them. A connection's thread ends
                // when runLoad closes its socket and recv returns 0.
                std::thread([fd, reply] {
                    std::string pending;
                    char chunk[4096];
                    for (;;) {
                        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
                        if (got <= 0)
                            break;
                        pending.append(chunk, size_t(got));
                        // One recv may bring part of a request or more than one, so each complete
                        // request in `pending` is answered before the next recv and an unfinished
                        // one stays for later.
                        for (;;) {
                            const size_t headEnd = pending.find("\r\n\r\n");
                            if (headEnd == std::string::npos)
                                break;
                            const size_t field = pending.find("Content-Length: ");
                            const size_t bodyLength = field < headEnd ? std::stoul(pending.substr(field + 16)) : 0;
                            if (pending.size() < headEnd + 4 + bodyLength)
                                break;
                            // Head, blank line and body go together. If the body stayed, its bytes
                            // would be taken for the start of the next request's head.
                            pending.erase(0, headEnd + 4 + bodyLength);
                            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                        }
                    }
                    ::close(fd);
                }).detach();
            }
        }).detach();
        return quint16(ntohs(address.sin_port));
    }();
    return port;
}

void BM_MCPPing(benchmark::State &state)
{
    runLoad(state, mcpPort(), mcpPing(mcpPort()));
}

void BM_HTTPLayerFixedResponse(benchmark::State &state)
{
    runLoad(state, httpEchoPort(), mcpPing(httpEchoPort()));
}

void BM_RawSocketEcho(benchmark::State &state)
{
    runLoad(state, rawEchoPort(), mcpPing(rawEchoPort()));
}

// The requests run in other threads while the main thread sleeps in join, so its CPU time says
// little. UseRealTime bases the iteration count and the rate on wall time.
BENCHMARK(BM_MCPPing)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTTPLayerFixedResponse)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSocketEcho)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

// The initializer runs before main, which is when the hook must be set. A server whose benchmark
// was filtered out was never made, and resetting its empty pointer does nothing.
[[maybe_unused]] static const bool programSet = vesk::bench::setProgram({.after = [] {
    mcpServer.reset();
    httpServer.reset();
}});
