/*
 * Checks how the HTTP listener bounds what clients can take from it: descriptors, connection
 * slots, time and memory. Most tests run the server in this process and talk to it over raw
 * sockets, so that they can stop in the middle of a request or send it a byte at a time. The
 * descriptor test uses a child process instead, because it lowers a limit that holds for a whole
 * process and reads the listener thread's CPU time from /proc. Tests on the fixture call start
 * before connect, since connect uses the port that start stores.
 */
#include "MCPTestServer.h"
#include "MCP/LoopbackHTTPServer.h"
#include "RawHTTPClient.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;

namespace {

const QString token = "limits-token";
const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

// The MCP server with the default limits, in a process whose descriptor
// limit is the first argument; prints the port, then serves until killed.
VESK_TEST_STANDIN(mcp_exhaustion)
{
    // getrlimit fills in the hard limit, so that setrlimit gets it back unchanged. Only the soft
    // limit is lowered, which needs no privilege.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = rlim_t(arguments.value(0).toInt());
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 2;
    // QCoreApplication keeps referring to argc and argv, so both have to outlive it. As locals
    // declared before it, they do.
    int argc = 1;
    char name[] = "mcp_exhaustion";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Room enough for idle connections to use up the descriptors.
    HTTPServerLimits limits;
    // The test's idle connections never show a token, so the limits for untrusted ones would close
    // them early. Their budget is raised to the whole cap and their time to ten minutes.
    limits.maxUntrustedConnections = limits.maxConnections;
    limits.untrustedTimeout = std::chrono::minutes(10);
    MCPServer server("vesk", "1", std::nullopt, token, MCPServer::Clock(), limits);
    server.start(0, &app, [](Result<QString> started) {
        if (!started) {
            // Exit code 3 means the server did not start, 2 that the limit could not be set.
            // Neither case prints a port, so the parent reads 0 and stops at its assertion.
            QCoreApplication::exit(3);
            return;
        }
        std::printf("%d\n", QUrl(started.value()).port());
        // Standard output is a pipe here and therefore buffered in full. Without the flush the
        // port would stay in the buffer while the parent waits for it.
        std::fflush(stdout);
    });
    return app.exec();
}

// CPU time, user and system, of thread `task` of process `pid`.
std::chrono::milliseconds threadCPUTime(qint64 pid, const QString &task)
{
    QFile stat(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(task));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // The thread's name may itself hold spaces or parentheses, so the fields are counted from the
    // last ')' and not from the start of the text.
    const QByteArray text = stat.readAll();
    // The fields after the parenthesized name: state is the first, utime the 12th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Index 11 is the user time and 12 the system time, both in clock ticks. At 100 ticks a
    // second, 15 ticks make 15 * 1000 / 100 = 150 ms, and the result moves in steps of 10 ms.
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

// The thread of `pid` named after the listener (the name is cut to 15 bytes).
QString listenerTask(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The kernel ends comm with a newline, which trimmed takes off before the comparison. A
        // thread that ends between the listing and the open is skipped.
        QFile comm(tasks + '/' + task + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "vesk.mcp.listen")
            return task;
    }
    return {};
}

// Sockets and pipes appear under /proc/<pid>/fd as links whose target is no real path, such as
// "socket:[123]". QDir lists links like these only with the System filter.
qsizetype openDescriptors(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size();
}

// The resident memory of this process.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the resident set in pages. With pages of 4096 bytes, 5000 of
    // them make 20480000 bytes.
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// Runs an MCPServer with limits that each test chooses. The members are destroyed in reverse
// order, so the clients disconnect first, then the server goes, and the context passed to
// startServer goes last.
class HTTPServerLimitsTest : public ::testing::Test {
protected:
    // Sets only the two limits that the timing tests measure and leaves the others at their
    // defaults.
    void start(std::chrono::milliseconds idleTimeout, std::chrono::milliseconds headTimeout)
    {
        HTTPServerLimits limits;
        limits.idleTimeout = idleTimeout;
        limits.headTimeout = headTimeout;
        start(limits);
    }
    void start(const HTTPServerLimits &limits)
    {
        server = std::make_unique<MCPServer>("vesk", "1", std::nullopt, token, MCPServer::Clock(), limits);
        registerTestTools(*server, probe);
        port = quint16(QUrl(startServer(*server, &context)).port());
        ASSERT_NE(port, 0);
    }

    // The clients are held by pointer, so the returned reference stays valid when the vector
    // grows, and the connection stays open until the fixture ends. A failed connection is reported
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    RawHTTPClient &connect()
    {
        clients.push_back(std::make_unique<RawHTTPClient>());
        EXPECT_TRUE(clients.back()->connectTo(port));
        return *clients.back();
    }

    // A failed send, no answer within 10 s and any status but 200 all count as false.
    bool pings(RawHTTPClient &client) const
    {
        if (!client.send(mcpPost(port, ping, token)))
            return false;
        const auto response = client.readResponse(10000);
        return response && response->status == 200;
    }

    // A head of a POST on /mcp announcing a body of `length` bytes.
    QByteArray head(qint64 length, const QList<QByteArray> &fields) const
    {
        // The text ends at the blank line, so a test can announce a body and never send it. Host
        // and token come from the caller, which lets a case leave either one out.
        QByteArray text = "POST /mcp HTTP/1.1\r\n";
        for (const QByteArray &field : fields)
            text += field + "\r\n";
        return text + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
    }
    QByteArray hostField() const { return "Host: 127.0.0.1:" + QByteArray::number(port); }
    QByteArray tokenField() const { return "Authorization: Bearer " + token.toUtf8(); }

    QObject context;
    std::shared_ptr<ToolProbe> probe = std::make_shared<ToolProbe>();
    std::unique_ptr<MCPServer> server;
    quint16 port = 0;
    std::vector<std::unique_ptr<RawHTTPClient>> clients;
};

} // namespace

// Uses up the child's 64 descriptors, then checks that the listener waits without spinning, still
// serves connections it has accepted, and accepts again once descriptors are free.
TEST(HTTPServerDescriptors, AcceptingPausesWhileDescriptorsAreExhaustedAndResumesByItself)
{
    constexpr int descriptorLimit = 64;
    QProcess child;
    child.setProgram(standInProgram());
    child.setArguments({QString::number(descriptorLimit)});
    child.setEnvironment(standInEnvironment("mcp_exhaustion"));
    // The child's own report of exhaustion is the sign to wait for: its
    // descriptor count can sit one below the limit once a transient
    // descriptor (a sanitizer's pipe, an event fd) has been closed again.
    QByteArray childErrors;
    // The text is kept for the search below and also copied to this process's stderr, so the
    // child's messages still show in the test's output.
    QObject::connect(&child, &QProcess::readyReadStandardError, [&] {
        const QByteArray chunk = child.readAllStandardError();
        childErrors += chunk;
        std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
    });
    child.start();
    ASSERT_TRUE(child.waitForStarted(30000));
    // canReadLine waits for the newline, so a port that arrives in pieces is not read half
    // finished. The loop also ends when nothing comes for 30 s or the child exits; without output
    // the port then reads as 0.
    while (!child.canReadLine() && child.waitForReadyRead(30000)) {
    }
    const quint16 port = quint16(child.readLine().trimmed().toUInt());
    ASSERT_NE(port, 0);
    const qint64 pid = child.processId();
    const QString task = listenerTask(pid);
    ASSERT_FALSE(task.isEmpty());

    // One whole exchange first, to the connection's end. Besides showing the
    // server up, it lets the sanitizers check the types on this path while
    // they can: their check opens a pipe, which fails once the descriptors
    // are gone.
    const qsizetype baseline = openDescriptors(pid);
    {
        RawHTTPClient first;
        ASSERT_TRUE(first.connectTo(port));
        ASSERT_TRUE(first.send(mcpPost(port, ping, token)));
        ASSERT_HAS_VALUE(first.readResponse(10000));
    }
    // The child has to close its end of the first exchange too, or that connection would count
    // among those that use up the descriptors.
    ASSERT_TRUE(waitUntil([&] { return openDescriptors(pid) <= baseline; }, 20000));

    // More idle connections than the child has descriptors for.
    std::vector<std::unique_ptr<RawHTTPClient>> idle;
    // 64 + 16 = 80 connections are opened. The kernel completes the handshake for those waiting in
    // the listen queue, so connectTo succeeds even for a connection the child has no descriptor to
    // accept.
    for (int i = 0; i < descriptorLimit + 16; ++i) {
        idle.push_back(std::make_unique<RawHTTPClient>());
        ASSERT_TRUE(idle.back()->connectTo(port)) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return childErrors.contains("accepting paused"); }, 20000))
        << openDescriptors(pid) << " descriptors open";

    const std::chrono::milliseconds before = threadCPUTime(pid, task);
    QElapsedTimer window;
    window.start();
    std::this_thread::sleep_for(1500ms);
    const std::chrono::milliseconds spent = threadCPUTime(pid, task) - before;
    // The thread may use less than a tenth of the window: 20 ms of CPU in 1500 ms gives 200 < 1500
    // and passes. A loop retrying accept without a pause would use close to the full 1500 ms.
    EXPECT_LT(spent.count() * 10, window.elapsed()) << spent.count() << " ms of CPU in " << window.elapsed() << " ms";

    // The connections already accepted are still served meanwhile.
    ASSERT_TRUE(idle.front()->send(mcpPost(port, ping, token)));
    const auto served = idle.front()->readResponse(10000);
    ASSERT_HAS_VALUE(served);
    EXPECT_EQ(served->status, 200);

    // Closing the clients lets the child free its descriptors. The 5 s allowed for the fresh
    // client's answer also bound how long the pause may last after that.
    idle.clear();
    RawHTTPClient fresh;
    ASSERT_TRUE(fresh.connectTo(port));
    ASSERT_TRUE(fresh.send(mcpPost(port, ping, token)));
    const auto answered = fresh.readResponse(5000);
    ASSERT_HAS_VALUE(answered) << "accepting did not resume once descriptors were free";
    EXPECT_EQ(answered->status, 200);

    child.kill();
    child.waitForFinished(30000);
}

// Fills a cap of 3, then checks that a fourth connection is closed without a byte, that a freed
// slot is used again and that an older connection still works. It drives LoopbackHTTPServer
// directly, with a handler that answers 204 to everything.
TEST(HTTPServerCap, ClosesConnectionsPastTheCapAtOnce)
{
    HTTPServerLimits limits;
    limits.maxConnections = 3;
    LoopbackHTTPServer http(
        1000,
        [](const HTTPRequest &, const std::shared_ptr<MCPCancellation> &, HTTPResponder respond) {
            respond(HTTPResponse{204, {}, {}, false});
        },
        limits);
    // -1 means no outcome yet and 0 a failed start, so waiting for port >= 0 ends in both cases.
    // Being atomic, it may be set from another thread.
    std::atomic<int> port{-1};
    http.start(0, [&](LoopbackHTTPServer::StartOutcome outcome) {
        port = std::holds_alternative<quint16>(outcome) ? std::get<quint16>(outcome) : 0;
    });
    ASSERT_TRUE(waitUntil([&] { return port >= 0; }));
    ASSERT_GT(port, 0);
    const QByteArray request = "GET / HTTP/1.1\r\n\r\n";
    std::vector<std::unique_ptr<RawHTTPClient>> clients;
    // Each call adds a client that stays in the list, so its connection goes on holding a slot
    // after the answer.
    const auto served = [&] {
        clients.push_back(std::make_unique<RawHTTPClient>());
        RawHTTPClient &client = *clients.back();
        if (!client.connectTo(quint16(port.load())) || !client.send(request))
            return false;
        const auto response = client.readResponse(10000);
        return response && response->status == 204;
    };
    for (int i = 0; i < limits.maxConnections; ++i)
        ASSERT_TRUE(served()) << i;
    EXPECT_EQ(http.connectionCount(), 3);

    RawHTTPClient refused;
    ASSERT_TRUE(refused.connectTo(quint16(port.load())));
    // The result is not checked, because the server may already have closed the connection and the
    // send may then fail.
    refused.send(request);
    const auto rest = refused.readUntilClosed(10000);
    ASSERT_HAS_VALUE(rest) << "the connection past the cap stays open";
    EXPECT_TRUE(rest->isEmpty());
    EXPECT_EQ(http.connectionCount(), 3);

    // A slot that comes free is taken by the next client.
    clients.front().reset();
    ASSERT_TRUE(waitUntil([&] { return http.connectionCount() == 2; }));
    EXPECT_TRUE(served());
    // Index 1 is still the second client: the reset left a null pointer in the first place and did
    // not shift the list.
    ASSERT_TRUE(clients[1]->send(request));
    EXPECT_HAS_VALUE(clients[1]->readResponse(10000)) << "the connections within the cap are untouched";
}

TEST_F(HTTPServerLimitsTest, ClosesSilentConnectionsAfterTheIdleLimit)
{
    start(600ms, 300ms);

    QElapsedTimer timer;
    RawHTTPClient &silent = connect();
    timer.start();
    const auto nothing = silent.readUntilClosed(10000);
    ASSERT_HAS_VALUE(nothing);
    EXPECT_TRUE(nothing->isEmpty());
    // The timer starts after the connection is up, so the server's 600 ms may have begun a little
    // earlier. 550 leaves room for that.
    EXPECT_GE(timer.elapsed(), 550);

    // Requests more often than the limit keep a connection open well past it.
    RawHTTPClient &used = connect();
    // Four pauses of 300 ms add up to 1200 ms, twice the idle limit, while each single gap is half
    // of it. The connection lasts only if every request starts the limit anew.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(pings(used)) << i;
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(pings(used));
    timer.start();
    EXPECT_HAS_VALUE(used.readUntilClosed(10000));
    EXPECT_GE(timer.elapsed(), 550);
}

TEST_F(HTTPServerLimitsTest, AHeadMustArriveWithinTheHeadLimitButABodyMayTakeLonger)
{
    start(600ms, 300ms);

    // Every byte comes well within the idle limit; the head still never ends.
    RawHTTPClient &trickle = connect();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(trickle.send("POST /mcp HTTP/1.1\r\n"));
    bool closed = false;
    while (!closed && timer.elapsed() < 3000) {
        std::this_thread::sleep_for(50ms);
        // A send can still succeed just after the server has closed, so the loop also looks for
        // the end of the stream, waiting only 1 ms for it.
        closed = !trickle.send("X") || trickle.readUntilClosed(1).has_value();
    }
    EXPECT_TRUE(closed) << "a head sent byte by byte held the connection for 3 s";
    // A close before 300 ms would mean that something other than the head limit ended the
    // connection.
    EXPECT_GE(timer.elapsed(), 300);

    // A head finished within the limit, then a body slower than it.
    RawHTTPClient &slowBody = connect();
    const QByteArray request = mcpPost(port, ping, token);
    // The 4 steps past the blank line, so headEnd is the offset of the first body byte.
    const qsizetype headEnd = request.indexOf("\r\n\r\n") + 4;
    ASSERT_TRUE(slowBody.send(request.left(headEnd / 2)));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(slowBody.send(request.mid(headEnd / 2, headEnd - headEnd / 2)));
    // The 40 bytes of ping go out in 4 pieces, each after 60 ms. With the 100 ms pause inside the
    // head, the request takes at least 340 ms, more than the 300 ms a head may take, so that limit
    // must stop counting when the head ends.
    for (qsizetype at = headEnd; at < request.size(); at += 10) {
        std::this_thread::sleep_for(60ms);
        ASSERT_TRUE(slowBody.send(request.mid(at, 10)));
    }
    const auto answer = slowBody.readResponse(10000);
    ASSERT_HAS_VALUE(answer);
    EXPECT_EQ(answer->status, 200);
}

TEST_F(HTTPServerLimitsTest, NeverClosesAConnectionWhoseRequestIsWithAToolHandler)
{
    start(400ms, 200ms);
    RawHTTPClient &waiting = connect();
    ASSERT_TRUE(waiting.send(mcpPost(port, R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"slow"}})", token)));
    ASSERT_TRUE(waitUntil([&] { return probe->slowStarted == 1; }));
    // 1500 ms is well past the idle limit of 400 ms and the head limit of 200 ms, so neither may
    // run while the handler holds the request.
    EXPECT_FALSE(waiting.readUntilClosed(1500)) << "closed while its tool was running";

    // The cancellation comes over a second connection and is matched to the call by its request
    // id, 2.
    RawHTTPClient &canceller = connect();
    ASSERT_TRUE(canceller.send(mcpPost(port, R"({"method":"notifications/cancelled","params":{"requestId":2}})", token)));
    const auto reply = waiting.readResponse(10000);
    ASSERT_HAS_VALUE(reply);
    EXPECT_EQ(JSONValue::parse(reply->body).value()["result"]["content"][0]["text"].string(), "stopped");
    QElapsedTimer timer;
    timer.start();
    EXPECT_HAS_VALUE(waiting.readUntilClosed(10000)) << "idle again once answered";
    // The idle limit of 400 ms starts anew with the answer. 300 leaves room for the time between
    // the server's answer and the start of this timer.
    EXPECT_GE(timer.elapsed(), 300);
}

// Each refusal comes once the head is complete, with no body byte sent, and
// the connection closes at once.
TEST_F(HTTPServerLimitsTest, RefusesAtTheHeadBeforeAnyBodyByteAndCloses)
{
    start(HTTPServerLimits());
    // 19 MiB is 19922944 bytes, below the 20971520 the server accepts, so the size is not the
    // reason for any of these refusals.
    const qint64 announced = 19 * 1024 * 1024;
    // The port next to the server's. 65535 has no successor, so 1 is used then.
    const QByteArray other = "Host: 127.0.0.1:" + QByteArray::number(port == 65535 ? 1 : port + 1);
    struct Case {
        const char *name;
        QList<QByteArray> fields;
        int status;
    };
    // The host and origin cases carry the right token, so their 421 and 403 show that the token
    // alone does not get a request through.
    const QList<Case> cases{
        {"no token", {hostField()}, 401},
        {"a wrong token", {hostField(), "Authorization: Bearer nope"}, 401},
        {"a foreign host with the token", {"Host: evil.example:" + QByteArray::number(port), tokenField()}, 421},
        {"another port with the token", {other, tokenField()}, 421},
        {"no host with the token", {tokenField()}, 421},
        {"a foreign origin with the token", {hostField(), tokenField(), "Origin: http://evil.example"}, 403},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawHTTPClient &client = connect();
        ASSERT_TRUE(client.send(head(announced, c.fields)));
        const auto answer = client.readResponse(5000);
        ASSERT_HAS_VALUE(answer) << "no answer before the body";
        EXPECT_EQ(answer->status, c.status);
        const auto rest = client.readUntilClosed(1000);
        ASSERT_HAS_VALUE(rest) << "the connection stays open";
        EXPECT_TRUE(rest->isEmpty());
    }
    // The loopback names and addresses with the server's port are served.
    for (const QByteArray &name : {QByteArray("127.0.0.1"), QByteArray("LocalHost"), QByteArray("[::1]")}) {
        // The capitals in LocalHost check that the name is compared without regard to case.
        SCOPED_TRACE(name.toStdString());
        RawHTTPClient &client = connect();
        ASSERT_TRUE(client.send(head(ping.size(), {"Host: " + name + ":" + QByteArray::number(port), tokenField()}) + ping));
        const auto answer = client.readResponse(5000);
        ASSERT_HAS_VALUE(answer);
        EXPECT_EQ(answer->status, 200);
    }
}

TEST_F(HTTPServerLimitsTest, ClientsWithoutTheTokenCannotMakeTheServerHoldTheirBodies)
{
    start(HTTPServerLimits());
    const qint64 announced = 19 * 1024 * 1024;
    const QByteArray chunk(256 * 1024, 'x');
    std::vector<std::unique_ptr<RawHTTPClient>> senders;
    for (int i = 0; i < 20; ++i) {
        senders.push_back(std::make_unique<RawHTTPClient>());
        ASSERT_TRUE(senders.back()->connectTo(port));
    }
    // Taken with all 20 connections open, so that the growth covers what the bodies add and not
    // the connections themselves. Clients and server share this process, and both count.
    const qint64 before = residentBytes();
    qint64 delivered = 0;
    for (auto &sender : senders) {
        // One byte less than announced is asked for, so no body can ever be complete.
        if (sender->send(head(announced, {hostField()})))
            delivered += sender->sendRepeatedly(chunk, announced - 1, 3000);
    }
    const qint64 grown = residentBytes() - before;
    // Held in full, the bodies would come to 20 * 19 = 380 MiB. Growth below 8 MiB shows that they
    // are not kept.
    EXPECT_LT(grown, 8 * 1024 * 1024) << delivered << " body bytes went out";
}

// Half-open heads without the token take only their own small budget: the
// oldest make room for newer ones, and each goes within its time limit.
TEST_F(HTTPServerLimitsTest, TheTokenHolderFindsASlotPastManyHalfOpenHeads)
{
    HTTPServerLimits limits;
    limits.untrustedTimeout = 1500ms;
    start(limits);
    std::vector<std::unique_ptr<RawHTTPClient>> halfOpen;
    // The heads stop after the Host line, without the blank line that would end them. Each is sent
    // right after its connection opens, while it is the newest and not yet one of those that make
    // room.
    for (int i = 0; i < 200; ++i) {
        halfOpen.push_back(std::make_unique<RawHTTPClient>());
        ASSERT_TRUE(halfOpen.back()->connectTo(port)) << i;
        ASSERT_TRUE(halfOpen.back()->send("POST /mcp HTTP/1.1\r\n" + hostField() + "\r\n")) << i;
    }
    RawHTTPClient &holder = connect();
    ASSERT_TRUE(holder.send(mcpPost(port, ping, token)));
    const auto answer = holder.readResponse(5000);
    ASSERT_HAS_VALUE(answer) << "the token's holder was kept out";
    EXPECT_EQ(answer->status, 200);

    // A line now and then does not keep an untrusted connection open.
    RawHTTPClient &trickle = *halfOpen.back();
    // The newest of the half-open heads is the least likely to have been pushed out by others, so
    // it is the one to measure the 1500 ms limit with.
    QElapsedTimer timer;
    timer.start();
    bool closed = false;
    while (!closed && timer.elapsed() < 10000) {
        // The wait of up to 200 ms both looks for the close and sets the pace, about five whole
        // lines a second.
        closed = !trickle.send("X-Line: 1\r\n") || trickle.readUntilClosed(200).has_value();
    }
    EXPECT_TRUE(closed) << "an untrusted head held its connection for 10 s";
    // The trusted connection is still served.
    ASSERT_TRUE(holder.send(mcpPost(port, ping, token)));
    EXPECT_HAS_VALUE(holder.readResponse(5000));
}
