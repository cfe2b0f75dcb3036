// The session's queue, request and status rules, against a scripted stand-in
// for R: the "puppet" logs every line it reads and writes whatever the test
// tells it to, with the session's framing filled in.
#include "R/RSession.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <poll.h>
#include <unistd.h>

using namespace vesk;

namespace {

// Turns the short marks a test writes into the byte sequences the session looks for. {R} is the
// prompt at top level, {B1} and its like are the browser's, and {E} and {U} enclose the JSON of an
// event. The token goes into each marker but {U}, so a test does not have to know it.
QByteArray framed(QByteArray text, const QByteArray &token)
{
    text.replace("{R}", "\x02VESK>" + token + "\x03");
    text.replace("{C}", "\x02VESK+" + token + "\x03");
    // {B2}: the browser's prompt at level 2.
    for (qsizetype at = text.indexOf("{B"); at >= 0; at = text.indexOf("{B", at)) {
        // The text between {B and the closing brace is the level: for {B2} found at 0, end is 3,
        // so mid(2, 1) picks the 2 and the marker carries [2].
        const qsizetype end = text.indexOf('}', at);
        text.replace(at, end - at + 1, "\x02VESK[" + text.mid(at + 2, end - at - 2) + "]" + token + "\x03");
    }
    text.replace("{E}", "\x1e" + token);
    text.replace("{U}", "\x1f");
    return text;
}

} // namespace

// Echoes and logs each input line as R would echo it; copies new text of
// out.txt to standard output; "{EXIT}" there ends it with status 0.
VESK_TEST_STANDIN(puppet)
{
    std::signal(SIGINT, SIG_IGN);
    const QString dir = qEnvironmentVariable("VESK_PUPPET_DIR");
    const QByteArray token = qgetenv("VESK_KERNEL_TOKEN");
    QFile log(dir + "/in.log");
    if (!log.open(QIODevice::Append))
        return 2;
    qint64 offset = 0;
    QByteArray pending;
    for (;;) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        // Waits at most 5 ms for input, so a single loop can serve both standard input and new
        // text in out.txt.
        if (::poll(&fd, 1, 5) > 0) {
            char buffer[65536];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                return 0;
            pending.append(buffer, n);
            qsizetype lf;
            // A read may stop in the middle of a line or bring several at once, so bytes gather in
            // pending and whole lines alone are logged and echoed. The log is flushed for each
            // line because Puppet::lines() reads the file from another process while this one
            // runs.
            while ((lf = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(lf + 1);
                pending.remove(0, lf + 1);
                log.write(line);
                log.flush();
                ::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
            }
        }
        QFile out(dir + "/out.txt");
        if (out.open(QIODevice::ReadOnly) && out.size() > offset) {
            out.seek(offset);
            const QByteArray text = out.readAll();
            offset += text.size();
            // Text read in the same pass as {EXIT} is not written, so whatever R should still say
            // has to be played before it.
            if (text.contains("{EXIT}"))
                return 0;
            const QByteArray bytes = framed(text, token);
            ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
        }
    }
}

namespace {

class Puppet {
public:
    Puppet()
    {
        QFile(m_dir.filePath("out.txt")).open(QIODevice::WriteOnly);
    }

    void start(RSession &session)
    {
        qputenv("VESK_TEST_STANDIN", "puppet");
        qputenv("VESK_PUPPET_DIR", m_dir.path().toUtf8());
        session.start(test::standInProgram(), m_dir.path(), QStringLiteral(":/vesk/kernel.R"), false);
        qunsetenv("VESK_TEST_STANDIN");
        qunsetenv("VESK_PUPPET_DIR");
    }

    void say(const QByteArray &text)
    {
        QFile out(m_dir.filePath("out.txt"));
        // A failed ASSERT returns from say() alone and not from the calling test, which goes on
        // and then fails on its next wait.
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write(text);
    }

    QStringList lines() const
    {
        QFile log(m_dir.filePath("in.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(log.readAll()).split('\n');
        // Complete lines end in a line feed, so the last piece of the split is either empty or a
        // line still being written. For an empty log the split gives one empty piece, and the
        // result is an empty list.
        lines.removeLast();
        return lines;
    }

    // Waits for the n-th line R read (1 is the kernel's source line).
    QString line(int n) const
    {
        // Counts over the whole log, whether a line came from an execution, a request or raw text.
        // When the wait runs out, the failure is recorded and an empty string is returned, so the
        // caller's comparison fails without reading past the list.
        EXPECT_TRUE(test::waitUntil([&] { return lines().size() >= n; }, 20000)) << "line " << n;
        const QStringList all = lines();
        return all.size() >= n ? all[n - 1] : QString();
    }

    // Gives a ready prompt after the kernel's source line.
    void bringUp(RSession &session)
    {
        start(session);
        line(1);
        say("{E}{\"type\":\"ready\",\"version\":\"R test\",\"pid\":42}{U}{R}");
        ASSERT_TRUE(test::waitUntil([&] { return session.status() == RSession::Status::idle(); }, 20000));
    }

private:
    QTemporaryDir m_dir;
};

// Collects the session's events in the order they are reported. The callback holds a pointer to
// this very object, so it has to stay where it is; a copy would receive nothing further.
struct Events {
    QList<SessionEvent> all;
    explicit Events(RSession &session)
    {
        session.setOnEvent([this](const SessionEvent &event) { all.append(event); });
    }
    int count(SessionEvent::Kind kind) const
    {
        return int(std::count_if(all.begin(), all.end(), [kind](const SessionEvent &e) { return e.kind() == kind; }));
    }
};

TEST(RSessionQueue, IdentifiersLinesAndOrder)
{
    RSession session;
    Events events(session);
    Puppet puppet;
    puppet.bringUp(session);
    EXPECT_EQ(session.info(), (RInfo{QStringLiteral("R test"), 42, QString()}));

    std::optional<ExecResult> first;
    session.enqueueExec(QStringLiteral("print(\"a\")"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                        [&](const ExecResult &r) { first = r; });
    std::optional<Result<JSONValue>> reply;
    session.request(QStringLiteral("packages"), {}, {}, nullptr, [&](const Result<JSONValue> &r) { reply = r; });
    // The execution was first and goes out at once; the request waits for the next prompt. The
    // code is quoted for R, with its own quotes escaped, and the absent file becomes NULL.
    EXPECT_EQ(puppet.line(2), QStringLiteral(R"x(.vesk$exec("r1", "print(\"a\")", file = NULL, line = 1L))x"));
    EXPECT_EQ(session.status(), RSession::Status::busy());
    // The line under way no longer counts as queued, which is why this is 0 while isExecuting() is
    // true.
    EXPECT_EQ(session.queuedExecutions(), 0);
    EXPECT_TRUE(session.isExecuting());

    puppet.say("[1] \"a\"\n{E}{\"type\":\"done\",\"ok\":true}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(first->ok);
    EXPECT_EQ(first->output, QStringLiteral("[1] \"a\"\n"));
    EXPECT_EQ(puppet.line(3), QStringLiteral(R"x(.vesk$packages("r2"))x"));
    puppet.say("printed while answering\n{E}{\"type\":\"response\",\"id\":\"r2\",\"result\":[1]}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return reply.has_value(); }));
    ASSERT_HAS_VALUE(*reply);
    EXPECT_EQ(**reply, JSONValue::array({1}));

    session.sendRaw(QStringLiteral("x"));
    EXPECT_EQ(puppet.line(4), QStringLiteral("x"));
    puppet.say("{R}");
    session.enqueueExec(QStringLiteral("2"), ExecOrigin::system(), QStringLiteral("a.R"), 7);
    // Identifiers are shared by all sorts of lines: the first execution took r1 and the request
    // r2. The raw text used up r3 although R does not see it, so this execution is r4.
    EXPECT_EQ(puppet.line(5), QStringLiteral(R"x(.vesk$exec("r4", "2", file = "a.R", line = 7L))x"));

    const auto outputs = std::count_if(events.all.begin(), events.all.end(), [](const SessionEvent &e) {
        return e.get<SessionEvent::Output>() && e.get<SessionEvent::Output>()->text.contains("answering");
    });
    EXPECT_EQ(outputs, 0) << "output of a request is never shown";
    ASSERT_GE(events.all.size(), 3);
    EXPECT_EQ(events.all[0].kind(), SessionEvent::Kind::Ready);
    EXPECT_EQ(events.all[1].kind(), SessionEvent::Kind::Prompted);
    EXPECT_EQ(events.all[2].kind(), SessionEvent::Kind::ExecStarted);
}

TEST(RSessionQueue, RequestsGoAheadOfExecutionsAtABrowserPrompt)
{
    RSession session;
    Puppet puppet;
    puppet.bringUp(session);
    QStringList finished;
    // Makes a callback that adds the given name when a result arrives, so the list shows both
    // which executions ended and in what order.
    auto track = [&](const QString &name) { return [&finished, name](const ExecResult &) { finished << name; }; };
    session.enqueueExec(QStringLiteral("f()"), ExecOrigin::console(), std::nullopt, 1, nullptr, track("r1"));
    puppet.line(2);
    session.enqueueExec(QStringLiteral("2"), ExecOrigin::console(), std::nullopt, 1, nullptr, track("r2"));
    session.enqueueExec(QStringLiteral("3"), ExecOrigin::console(), std::nullopt, 1, nullptr, track("r3"));
    std::optional<Result<JSONValue>> reply;
    session.request(QStringLiteral("inspect"), {RArgument("x")}, {}, nullptr, [&](const Result<JSONValue> &r) { reply = r; });
    EXPECT_EQ(session.queuedExecutions(), 2);

    // The browser prompt means that f() has stopped halfway, so r1 has no result yet. The request
    // r4 goes out now, although r2 and r3 were queued before it.
    puppet.say("Called from: f()\n{B1}");
    EXPECT_EQ(puppet.line(3), QStringLiteral(R"x(.vesk$inspect("r4", "x"))x"));
    EXPECT_EQ(session.status(), RSession::Status::busy());
    // Typed at the browser while the request is in flight: next in line.
    session.sendRaw(QStringLiteral("n"));
    puppet.say("{E}{\"type\":\"response\",\"id\":\"r4\",\"result\":null}{U}{B1}");
    EXPECT_EQ(puppet.line(4), QStringLiteral("n"));
    ASSERT_HAS_VALUE(reply);
    EXPECT_EQ(**reply, JSONValue());
    puppet.say("{B2}");
    ASSERT_TRUE(test::waitUntil([&] { return session.status() == RSession::Status::debugging(2); }));
    // That nothing is sent can be seen just by letting time pass: events run for 100 ms, and the
    // log must still have its four lines.
    test::pumpEvents(100);
    EXPECT_EQ(puppet.lines().size(), 4) << "executions wait while the debugger shows";

    session.sendRaw(QStringLiteral("c"));
    EXPECT_EQ(puppet.line(5), QStringLiteral("c"));
    puppet.say("{E}{\"type\":\"done\",\"ok\":true}{U}{R}");
    // The top-level prompt ends the debugging and lets the executions go, r2 first. It has not
    // been answered yet, so r1 is the one name in the list of finished ones.
    EXPECT_EQ(puppet.line(6), QStringLiteral(R"x(.vesk$exec("r2", "2", file = NULL, line = 1L))x"));
    EXPECT_EQ(finished, QStringList{"r1"});
}

// One answer to "is R busy?" for the toolbar and the console input: code
// at once, the window's own requests once they have kept R busy a while on
// end (one after another counts as one stretch), never a brief one.
TEST(RSessionQueue, WorkingIsCodeOrRequestsThatKeepRBusy)
{
    RSession session;
    Puppet puppet;
    puppet.bringUp(session);
    session.setBusyNoticeDelay(1000);
    QList<bool> heard;
    QObject::connect(&session, &RSession::workingChanged, [&] { heard << session.isWorking(); });
    int lines = 1;
    // Waits for the next line in the log and then answers it under the given id. The counter
    // starts at 1 for the kernel's source line and grows with each line that is waited for.
    const auto answer = [&](int id) {
        puppet.line(++lines);
        puppet.say("{E}{\"type\":\"response\",\"id\":\"r" + QByteArray::number(id) + "\",\"result\":null}{U}{R}");
    };

    bool quick = false;
    session.request(QStringLiteral("packages"), {}, {}, nullptr, [&](const Result<JSONValue> &) { quick = true; });
    answer(1);
    ASSERT_TRUE(test::waitUntil([&] { return quick; }));
    // A notice sent too early would arrive during this pause, which is far shorter than the delay
    // of 1000 ms set above.
    test::pumpEvents(50);
    EXPECT_FALSE(session.isWorking());
    EXPECT_TRUE(heard.isEmpty()) << "a brief request is no busy spell";

    // Three requests, each answered soon, keep R busy past the delay.
    int answered = 0;
    for (int i = 0; i < 3; ++i)
        session.request(QStringLiteral("packages"), {}, {}, nullptr, [&](const Result<JSONValue> &) { ++answered; });
    for (int id = 2; id <= 4; ++id) {
        // None of the requests lasts as long as the delay: each is answered after about 400 ms. By
        // the third, some 1200 ms have gone by since the first was sent, so the notice must have
        // come before id 4 is answered, and once.
        test::pumpEvents(400);
        if (id == 4) {
            EXPECT_EQ(heard, QList<bool>{true}) << "one stretch, told once";
        }
        answer(id);
        // The ids run one ahead of the count because the brief request above took r1: after id 2,
        // one of the three has been answered.
        ASSERT_TRUE(test::waitUntil([&] { return answered == id - 1; }));
    }
    ASSERT_TRUE(test::waitUntil([&] { return !session.isWorking(); }));
    EXPECT_EQ(heard, (QList<bool>{true, false}));

    // Code is work at once, and a named request too.
    session.enqueueExec(QStringLiteral("1"), ExecOrigin::console(), std::nullopt, 1);
    // Checked without running events in between, so enqueueExec must have set this before it
    // returned, whatever the delay is.
    EXPECT_TRUE(session.isWorking());
    puppet.line(++lines);
    puppet.say("{E}{\"type\":\"done\",\"ok\":true}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return !session.isWorking(); }));
    session.request(QStringLiteral("profile"), {}, {}, nullptr, [](const Result<JSONValue> &) {},
                    QStringLiteral("Profiling d\u2026"));
    // The activity text makes the difference here: the requests above had none and had to outlast
    // the delay first.
    EXPECT_TRUE(session.isWorking());
}

TEST(RSessionQueue, InterruptCancelsQueuedExecutionsInOrder)
{
    RSession session;
    Puppet puppet;
    puppet.bringUp(session);
    QStringList order;
    auto track = [&](const QString &name) {
        return [&order, name](const ExecResult &r) {
            // Compares the whole result, so a queued execution must come back just as cancelled()
            // builds it, without output or an error.
            EXPECT_EQ(r, ExecResult::cancelled());
            order << name;
        };
    };
    session.enqueueExec(QStringLiteral("Sys.sleep(10)"), ExecOrigin::console(), std::nullopt, 1);
    puppet.line(2);
    session.enqueueExec(QStringLiteral("2"), ExecOrigin::console(), std::nullopt, 1, nullptr, track("r2"));
    session.enqueueExec(QStringLiteral("3"), ExecOrigin::console(), std::nullopt, 1, nullptr, track("r3"));
    bool requestDone = false;
    session.request(QStringLiteral("packages"), {}, {}, nullptr, [&](const Result<JSONValue> &) { requestDone = true; });
    session.enqueueExec(QStringLiteral("5"), ExecOrigin::console(), std::nullopt, 1, nullptr, track("r5"));
    session.interrupt();
    // The cancelled results are delivered before interrupt() returns, in the order of the queue.
    // The running r1 is not among them; it waits for R's own word. The request r4, queued between
    // r3 and r5, is kept and goes out at the next prompt.
    EXPECT_EQ(order, QStringList({"r2", "r3", "r5"}));
    EXPECT_EQ(session.queuedExecutions(), 0);
    EXPECT_FALSE(requestDone);

    puppet.say("{E}{\"type\":\"interrupted\"}{U}{R}");
    EXPECT_EQ(puppet.line(3), QStringLiteral(R"x(.vesk$packages("r4"))x"));
}

// A "pending" answer leaves the request waiting on a background R: the
// session asks after its ticket every little while, each time behind the
// other work, until the answer is whole. Meanwhile R is idle and the
// request's activity shows.
TEST(RSessionQueue, BackgroundWorkIsAskedAfterBehindOtherWork)
{
    RSession session;
    Puppet puppet;
    puppet.bringUp(session);
    const QString profiling = QStringLiteral("Profiling big$x\u2026");
    std::optional<Result<JSONValue>> profile;
    session.request(QStringLiteral("profile"), {RArgument("big"), RArgument(1)}, {}, nullptr,
                    [&](const Result<JSONValue> &r) { profile = r; }, profiling);
    // Arguments are written as R code: text is quoted, and the whole number 1 becomes the integer
    // 1L.
    EXPECT_EQ(puppet.line(2), QStringLiteral(R"x(.vesk$profile("r1", "big", 1L))x"));
    puppet.say("{E}{\"type\":\"response\",\"id\":\"r1\",\"pending\":\"t1\",\"pid\":0}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return session.status() == RSession::Status::idle(); }));
    EXPECT_FALSE(profile.has_value());
    EXPECT_EQ(session.requestActivity(), profiling);
    EXPECT_EQ(session.backgroundRequests(), 1);

    // The resume hands back the ticket from the pending answer under an id of its own. A further
    // pending answer may bring another ticket, here t2, and the next resume then uses that one.
    EXPECT_EQ(puppet.line(3), QStringLiteral(R"x(.vesk$resume("r2", "t1"))x"));
    // Work that comes while R answers goes ahead of the next question.
    std::optional<ExecResult> typed;
    session.enqueueExec(QStringLiteral("1"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                        [&](const ExecResult &r) { typed = r; });
    std::optional<Result<JSONValue>> page;
    session.request(QStringLiteral("data"), {RArgument("big")}, {}, nullptr, [&](const Result<JSONValue> &r) { page = r; });
    // With this answer the next question is queued behind r3 and r4, which came in the meantime.
    // That is why it has the id r5 and is the sixth line, after both of them.
    puppet.say("{E}{\"type\":\"response\",\"id\":\"r2\",\"pending\":\"t2\"}{U}{R}");
    EXPECT_EQ(puppet.line(4), QStringLiteral(R"x(.vesk$exec("r3", "1", file = NULL, line = 1L))x"));
    EXPECT_EQ(session.requestActivity(), profiling);
    puppet.say("{E}{\"type\":\"done\",\"ok\":true}{U}{R}");
    EXPECT_EQ(puppet.line(5), QStringLiteral(R"x(.vesk$data("r4", "big"))x"));
    puppet.say("{E}{\"type\":\"response\",\"id\":\"r4\",\"result\":1}{U}{R}");
    EXPECT_EQ(puppet.line(6), QStringLiteral(R"x(.vesk$resume("r5", "t2"))x"));
    ASSERT_TRUE(typed.has_value() && page.has_value());
    // The answers to the execution and to the other request belong to their own callbacks; the
    // profile is still waiting on its ticket.
    EXPECT_FALSE(profile.has_value());

    puppet.say("{E}{\"type\":\"response\",\"id\":\"r5\",\"result\":{\"name\":\"x\"}}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return profile.has_value(); }));
    ASSERT_HAS_VALUE(*profile);
    EXPECT_EQ(**profile, JSONValue::object({{"name", "x"}}));
    // The whole answer ends the activity and the count of background requests together, and no
    // further resume may follow.
    EXPECT_EQ(session.requestActivity(), QString());
    EXPECT_EQ(session.backgroundRequests(), 0);
    test::pumpEvents(100);
    EXPECT_EQ(puppet.lines().size(), 6) << "nothing more is asked";
}

// Stop ends what waits on a background R, also a "pending" answer to the
// line in flight, and tells the kernel to end that work; so does the end
// of a request's context.
TEST(RSessionQueue, StopAndAGoneContextEndBackgroundWork)
{
    RSession session;
    Puppet puppet;
    puppet.bringUp(session);
    std::optional<Result<JSONValue>> profile;
    session.request(QStringLiteral("profile"), {RArgument("big"), RArgument(1)}, {}, nullptr,
                    [&](const Result<JSONValue> &r) { profile = r; }, QStringLiteral("Profiling big$x\u2026"));
    puppet.line(2);
    puppet.say("{E}{\"type\":\"response\",\"id\":\"r1\",\"pending\":\"t1\"}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return session.status() == RSession::Status::idle(); }));
    // R is idle, so there is no line to wait for and the callback gets its error before
    // interrupt() returns. Stopping as soon as the status is idle also comes ahead of the next
    // question about t1, which makes stopJobs the third line.
    session.interrupt();
    ASSERT_HAS_VALUE(profile);
    EXPECT_EQ(profile->error().message, QStringLiteral("R did not answer."));
    EXPECT_EQ(session.requestActivity(), QString());
    EXPECT_EQ(puppet.line(3), QStringLiteral(R"x(.vesk$stopJobs("r2", c("t1")))x"));
    puppet.say("{E}{\"type\":\"response\",\"id\":\"r2\",\"result\":null}{U}{R}");

    auto context = std::make_unique<QObject>();
    bool called = false;
    session.request(QStringLiteral("data"), {RArgument("big")}, {{QStringLiteral("sort"), RArgument(1)}}, context.get(),
                    [&](const Result<JSONValue> &) { called = true; });
    // Named arguments follow the positional ones, as in sort = 1L.
    EXPECT_EQ(puppet.line(4), QStringLiteral(R"x(.vesk$data("r3", "big", sort = 1L))x"));
    puppet.say("{E}{\"type\":\"response\",\"id\":\"r3\",\"pending\":\"t2\"}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return session.status() == RSession::Status::idle(); }));
    // Destroying the context withdraws the request: its callback must not run any more, which the
    // last check of the test confirms, and its ticket is stopped just as after an interrupt.
    context.reset();
    EXPECT_EQ(puppet.line(5), QStringLiteral(R"x(.vesk$stopJobs("r4", c("t2")))x"));
    puppet.say("{E}{\"type\":\"response\",\"id\":\"r4\",\"result\":null}{U}{R}");

    std::optional<Result<JSONValue>> sorted;
    session.request(QStringLiteral("data"), {RArgument("big")}, {}, nullptr, [&](const Result<JSONValue> &r) { sorted = r; });
    EXPECT_EQ(puppet.line(6), QStringLiteral(R"x(.vesk$data("r5", "big"))x"));
    // Now the line is still with R, so the outcome is open and the callback has to wait. When the
    // answer turns out to be pending, the request ends with the same error as above, and the new
    // ticket t3 is stopped right away.
    session.interrupt();
    EXPECT_FALSE(sorted.has_value()) << "R's answer is awaited";
    puppet.say("{E}{\"type\":\"response\",\"id\":\"r5\",\"pending\":\"t3\"}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return sorted.has_value(); }));
    EXPECT_EQ(sorted->error().message, QStringLiteral("R did not answer."));
    EXPECT_EQ(puppet.line(7), QStringLiteral(R"x(.vesk$stopJobs("r6", c("t3")))x"));
    EXPECT_FALSE(called);
}

TEST(RSessionQueue, AReplyForAnotherRequestIsNoAnswer)
{
    RSession session;
    Puppet puppet;
    puppet.bringUp(session);
    std::optional<Result<JSONValue>> reply;
    session.request(QStringLiteral("packages"), {}, {}, nullptr, [&](const Result<JSONValue> &r) { reply = r; });
    puppet.line(2);
    // The request went out as r1, so a result for r99 does not belong to it. The prompt that
    // follows shows that R is done with the line, and the request ends with an error instead of
    // waiting on.
    puppet.say("{E}{\"type\":\"response\",\"id\":\"r99\",\"result\":1}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return reply.has_value(); }));
    ASSERT_FALSE(reply->has_value());
    EXPECT_EQ(reply->error().message, QStringLiteral("R did not answer."));

    std::optional<Result<JSONValue>> failed;
    session.request(QStringLiteral("inspect"), {RArgument("x")}, {}, nullptr, [&](const Result<JSONValue> &r) { failed = r; });
    puppet.line(3);
    puppet.say("{E}{\"type\":\"response\",\"id\":\"r2\",\"error\":\"object 'x' not found\"}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return failed.has_value(); }));
    // An error text under the right id is passed on unchanged.
    EXPECT_EQ(failed->error().message, QStringLiteral("object 'x' not found"));
}

TEST(RSessionQueue, RsExitFailsEverythingPending)
{
    RSession session;
    Events events(session);
    Puppet puppet;
    puppet.bringUp(session);
    std::optional<Result<JSONValue>> reply;
    session.request(QStringLiteral("packages"), {}, {}, nullptr, [&](const Result<JSONValue> &r) { reply = r; });
    int cancelled = 0;
    // The request is in front of these two, so neither has been sent when R ends; both must come
    // back as cancelled, where the request gets an error.
    for (int i = 0; i < 2; ++i) {
        session.enqueueExec(QStringLiteral("1"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                            [&](const ExecResult &r) { cancelled += r == ExecResult::cancelled(); });
    }
    puppet.line(2);
    puppet.say("{EXIT}");
    ASSERT_TRUE(test::waitUntil([&] { return session.status().kind() == RSession::Status::Kind::Stopped; }));
    ASSERT_HAS_VALUE(reply);
    EXPECT_EQ(reply->error().message, QStringLiteral("R is not running."));
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(session.status(), RSession::Status::stopped(QStringLiteral("R quit.")));
    ASSERT_FALSE(events.all.isEmpty());
    // The exit is the last event, so an owner may treat it as the end of what this R reports.
    EXPECT_EQ(events.all.last(), SessionEvent(SessionEvent::Exited{QStringLiteral("R quit."), true}));

    bool refused = false;
    session.request(QStringLiteral("packages"), {}, {}, nullptr, [&](const Result<JSONValue> &r) {
        refused = r.error().message == QStringLiteral("R is not running.");
    });
    // With R stopped, the callback runs inside request() itself, so the answer is there without
    // any waiting.
    EXPECT_TRUE(refused);
}

TEST(RSessionQueue, AStalledStartIsReportedOnce)
{
    RSession session;
    Events events(session);
    Puppet puppet;
    // The interval has to be longer than the 150 ms that pass before the restart. The first
    // start's watchdog is then still running when the second start takes over, and the test can
    // tell whether it was called off.
    session.setStartupWatchdogInterval(2000);
    puppet.start(session);
    puppet.line(1);
    puppet.say("loading the profile\n");
    // A restart within the interval: only the new start's watchdog reports.
    test::pumpEvents(150);
    puppet.start(session);
    ASSERT_TRUE(test::waitUntil([&] { return events.count(SessionEvent::Kind::StartupStalled) == 1; }, 10000));
    // More time passes here than lay between the two starts, so a second report from the earlier
    // watchdog would show up in the count below.
    test::pumpEvents(800);
    EXPECT_EQ(events.count(SessionEvent::Kind::StartupStalled), 1);
    // A stall is a report and nothing more: the session goes on waiting for R and keeps its
    // starting status.
    EXPECT_EQ(session.status(), RSession::Status::starting());
}

// Past R's start-up files the kernel says it is being read: a stall then,
// and an end then, are the kernel's, not the user's start-up code's.
TEST(RSessionQueue, AStartThatStallsOrEndsWhileReadingTheKernelSaysSo)
{
    RSession session;
    Events events(session);
    Puppet puppet;
    session.setStartupWatchdogInterval(1500);
    puppet.start(session);
    puppet.line(1);
    // The loading event comes without a prompt, so the session is still starting, but from here on
    // it knows that the kernel is being read.
    puppet.say("from the profile\n{E}{\"type\":\"loading\"}{U}");
    ASSERT_TRUE(test::waitUntil([&] { return events.count(SessionEvent::Kind::StartupStalled) == 1; }, 10000));
    const auto stalled = std::find_if(events.all.begin(), events.all.end(),
                                      [](const SessionEvent &e) { return e.get<SessionEvent::StartupStalled>(); });
    EXPECT_TRUE(stalled->get<SessionEvent::StartupStalled>()->readingKernel);
    EXPECT_TRUE(stalled->get<SessionEvent::StartupStalled>()->output.endsWith(QStringLiteral("\nfrom the profile\n")));

    puppet.say("{EXIT}");
    ASSERT_TRUE(test::waitUntil([&] { return session.status().kind() == RSession::Status::Kind::Stopped; }));
    const QString reason = QStringLiteral("R quit while it read Vesk\u2019s kernel.");
    EXPECT_EQ(session.status(), RSession::Status::stopped(reason));
    EXPECT_EQ(events.all.last(), SessionEvent(SessionEvent::Exited{reason, false, false}));

    // A new start is in R's own start-up again.
    events.all.clear();
    Puppet next;
    next.start(session);
    ASSERT_TRUE(test::waitUntil([&] { return events.count(SessionEvent::Kind::StartupStalled) == 1; }, 10000));
    EXPECT_FALSE(events.all.last().get<SessionEvent::StartupStalled>()->readingKernel);
}

TEST(RSessionQueue, RawTextWithLineFeedsGoesOneLinePerPrompt)
{
    RSession session;
    Events events(session);
    Puppet puppet;
    puppet.bringUp(session);
    session.enqueueExec(QStringLiteral("f()"), ExecOrigin::console(), std::nullopt, 1);
    puppet.line(2);
    puppet.say("{B1}");
    ASSERT_TRUE(test::waitUntil([&] { return session.status() == RSession::Status::debugging(1); }));
    // The text is split at its line feeds, and b is held back until the browser prompts again.
    // Sending both together would hand b to R before a has been dealt with.
    session.sendRaw(QStringLiteral("a\nb\n"));
    EXPECT_EQ(puppet.line(3), QStringLiteral("a"));
    test::pumpEvents(100);
    EXPECT_EQ(puppet.lines().size(), 3);
    puppet.say("{B1}");
    EXPECT_EQ(puppet.line(4), QStringLiteral("b"));
    puppet.say("{B1}");
    test::pumpEvents(100);
    EXPECT_EQ(puppet.lines().size(), 4) << "a final line feed sends no empty line";

    ASSERT_TRUE(test::waitUntil([&] { return session.status() == RSession::Status::debugging(1); }));
    // c is sent at once. The top-level prompt that follows shows that the debugger has ended, so d
    // and e, typed for it, are dropped, and a Stderr event tells the user about the last 2 lines.
    session.sendRaw(QStringLiteral("c\nd\ne"));
    EXPECT_EQ(puppet.line(5), QStringLiteral("c"));
    puppet.say("{E}{\"type\":\"done\",\"ok\":true}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return session.status() == RSession::Status::idle(); }));
    test::pumpEvents(100);
    EXPECT_EQ(puppet.lines().size(), 5) << "never run as top-level code";
    const auto note = std::find_if(events.all.begin(), events.all.end(), [](const SessionEvent &e) {
        return e.get<SessionEvent::Stderr>() && e.get<SessionEvent::Stderr>()->text.contains("last 2 lines");
    });
    EXPECT_NE(note, events.all.end());

    // One raw line of this length is not sent at all: the log stays at five lines and the newest
    // event is a note on Stderr.
    session.sendRaw(QString(5000, QLatin1Char('x')));
    test::pumpEvents(100);
    EXPECT_EQ(puppet.lines().size(), 5);
    EXPECT_TRUE(events.all.last().get<SessionEvent::Stderr>() != nullptr);
}

TEST(RSessionQueue, LongCodeAndLongRequestsTravelInPrivateFiles)
{
    RSession session;
    Puppet puppet;
    puppet.bringUp(session);
    struct Case {
        const char *name;
        QString code;
        bool inFile;
    };
    // The limit for code in the line is 2000 bytes of UTF-8, not characters: 1000 letters of two
    // bytes and one of one byte make 2001. The last case has just 1000 bytes, but control
    // characters grow when they are quoted, so the finished line would be too long.
    const Case cases[] = {
        {"2000 bytes inline", QString(2000, QLatin1Char('a')), false},
        {"2001 bytes in a file", QString(2001, QLatin1Char('a')), true},
        {"1000 two-byte characters and one byte", QString(1000, QChar(0xE4)) + QLatin1Char('a'), true},
        {"quoting past the line limit", QString(1000, QChar(1)), true},
    };
    int line = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session.enqueueExec(c.code, ExecOrigin::console(), std::nullopt, 1);
        const QString sent = puppet.line(++line);
        puppet.say("{E}{\"type\":\"done\"}{U}{R}");
        ASSERT_TRUE(test::waitUntil([&] { return session.status() == RSession::Status::idle(); }));
        EXPECT_EQ(sent.startsWith(QLatin1String(".vesk$execFile(")), c.inFile) << sent.left(60).toStdString();
        EXPECT_LE(sent.toUtf8().size(), RSession::lineLimit);
        if (c.inFile) {
            // Cutting at the quotes gives the opening of the call as field 0, the id as field 1,
            // the comma as field 2 and the path as field 3.
            const QString path = sent.section(QLatin1Char('"'), 3, 3);
            EXPECT_TRUE(QFileInfo(path).fileName().startsWith("vesk-")) << path.toStdString();
            // Read and write for the owner, nothing for others. Qt reports the rights of the
            // current user as well, who is the owner here, hence the two User flags.
            EXPECT_EQ(QFileInfo(path).permissions(),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(file.readAll()), c.code);
            QFile::remove(path);
        }
    }

    session.request(QStringLiteral("configure"), {RArgument(""), RArgument(7), RArgument(QString(6000, 'z'))}, {},
                    nullptr, [](const Result<JSONValue> &) {});
    const QString sent = puppet.line(++line);
    EXPECT_TRUE(sent.startsWith(QLatin1String(".vesk$evalFile(\""))) << sent.left(60).toStdString();
    // The path is the first quoted argument of evalFile, so it is field 1 here and not field 3.
    const QString path = sent.section(QLatin1Char('"'), 1, 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // For a request the file holds the entire call with its id, where the file of an execution
    // holds the code alone. The id is r5 because the four cases above took r1 to r4.
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).startsWith(QLatin1String(".vesk$configure(\"r5\", \"\", 7L, \"zzz")));
    QFile::remove(path);
}

} // namespace

namespace {

// Runs one execution whose R side the puppet plays with `output`.
struct Scripted {
    RSession session;
    // Takes the session by reference when it is built, so it has to be declared after it; the
    // constructor body needs all the members ready.
    Events events{session};
    Puppet puppet;
    // The number of log lines accounted for, starting with the kernel's source line. A test that
    // makes the session send a line outside run() has to raise it, or the next run() would take
    // that line for its own.
    int lines = 1;
    Scripted() { puppet.bringUp(session); }

    ExecResult run(const QByteArray &output)
    {
        // Empties the record first, so payloads() gives the events of the latest run and not those
        // of earlier ones.
        events.all.clear();
        std::optional<ExecResult> result;
        session.enqueueExec(QStringLiteral("code"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                            [&](const ExecResult &r) { result = r; });
        puppet.line(++lines);
        // The prompt is added here, so the output passed in should not bring one. Should no result
        // come, the failure is recorded and cancelled() stands in for it.
        puppet.say(output + "{R}");
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return result.value_or(ExecResult::cancelled());
    }
    // get<T>() gives a null pointer for an event of another kind, so what remains are copies of
    // the T payloads in the order they were reported.
    template <typename T>
    QList<T> payloads() const
    {
        QList<T> out;
        for (const SessionEvent &e : events.all) {
            if (const T *p = e.get<T>())
                out.append(*p);
        }
        return out;
    }
};

TEST(RSessionKernelEvents, EventsAndResults)
{
    Scripted s;
    ExecResult result = s.run("{E}{\"type\":\"warning\"}{U}{E}{\"type\":\"error\",\"traceback\":3}{U}"
                              "{E}{\"type\":\"done\",\"ok\":false}{U}");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.interrupted);
    // The warning came without a text and is still counted, with an empty string in its place. The
    // error likewise gets its default message, and the number given as traceback leaves that
    // empty.
    EXPECT_EQ(result.warnings, QStringList{QString()});
    ASSERT_HAS_VALUE(result.error);
    EXPECT_EQ(result.error->message, QStringLiteral("Error"));
    EXPECT_TRUE(result.error->traceback.isEmpty());
    EXPECT_EQ(s.payloads<SessionEvent::Warning>(), (QList<SessionEvent::Warning>{{QString(), std::nullopt}}));
    EXPECT_TRUE(s.payloads<SessionEvent::Interrupted>().isEmpty());

    result = s.run("partial output\n");
    EXPECT_TRUE(result.interrupted) << "a prompt without done or interrupted";
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.output, QStringLiteral("partial output\n"));
    EXPECT_EQ(s.payloads<SessionEvent::Interrupted>().size(), 1);

    // Plays good and bad events in one go. The line that is no JSON and the event of unknown type
    // are skipped without harm to what follows: the message and the done after them still count.
    result = s.run("{E}{\"type\":\"plot\",\"page\":3,\"new\":true}{U}"
                   "{E}{\"type\":\"plot\",\"page\":3}{U}"
                   "{E}{\"type\":\"plot\",\"page\":\"4\"}{U}"
                   "{E}{\"type\":\"open_file\",\"path\":\"\"}{U}"
                   "{E}{\"type\":\"browse\",\"url\":\"https://example.org\"}{U}"
                   "{E}{\"type\":\"browse\",\"url\":\"/tmp/report.html\"}{U}"
                   "{E}{\"type\":\"viewer\",\"url\":\"report.html\"}{U}"
                   "{E}{\"type\":\"state\",\"state\":{\"wd\":\"/\",\"env\":[{\"kind\":\"value\"}],\"attached\":[],\"loaded\":[]}}{U}"
                   "{E}{\"type\":\"state\",\"state\":{\"wd\":\"/\",\"env\":[{\"name\":\"x\"}],\"attached\":[\"stats\"],\"loaded\":[]}}{U}"
                   "{E}{\"type\":\"debug\",\"calls\":[{\"call\":\"f()\"}],\"vars\":7}{U}"
                   "{E}not json{U}"
                   "{E}{\"type\":\"unknown\"}{U}"
                   "{E}{\"type\":\"message\",\"text\":\"note\\n\"}{U}"
                   "{E}{\"type\":\"done\"}{U}");
    EXPECT_TRUE(result.ok);
    // Page 3 is reported twice but listed once in the result, while both reports reach the owner
    // as events. The page given as text counts in neither.
    EXPECT_EQ(result.plots, QList<qint64>{3});
    // A message is part of the execution's output as well as an event.
    EXPECT_EQ(result.output, QStringLiteral("note\n"));
    const auto plots = s.payloads<SessionEvent::Plot>();
    ASSERT_EQ(plots.size(), 2);
    EXPECT_TRUE(plots[0].isNew);
    EXPECT_FALSE(plots[1].isNew);
    EXPECT_TRUE(s.payloads<SessionEvent::OpenFile>().isEmpty());
    const auto browses = s.payloads<SessionEvent::Browse>();
    ASSERT_EQ(browses.size(), 2);
    EXPECT_EQ(browses[0].url, QUrl("https://example.org"));
    // An absolute path becomes a file URL, while an address with a scheme is kept as it is.
    EXPECT_EQ(browses[1].url, QUrl::fromLocalFile("/tmp/report.html"));
    EXPECT_EQ(s.payloads<SessionEvent::Viewer>()[0].url, QUrl("report.html")) << "a relative URL stays relative";
    const auto states = s.payloads<SessionEvent::State>();
    ASSERT_EQ(states.size(), 1) << "a state with a nameless object is dropped";
    EXPECT_EQ(states[0].state.attached, QStringList{"stats"});
    const auto debug = s.payloads<SessionEvent::Debug>();
    ASSERT_EQ(debug.size(), 1);
    EXPECT_EQ(debug[0].frames.size(), 1);
    // The number given for the variables costs the event just those; its one frame is kept.
    EXPECT_TRUE(debug[0].variables.isEmpty());
}

TEST(RSessionKernelEvents, StateChangesApplyToTheListingHeld)
{
    Scripted s;
    const auto names = [](const SessionEvent::State &state) {
        QStringList out;
        for (const REnvObject &object : state.state.env)
            out << object.name;
        return out;
    };
    s.run(R"({E}{"type":"state","state":{"wd":"/w","env":[{"name":"a"},{"name":"c"}],"attached":[],"loaded":[],"revision":1}}{U})");
    ASSERT_EQ(s.payloads<SessionEvent::State>().size(), 1);
    EXPECT_FALSE(s.payloads<SessionEvent::State>()[0].changes) << "a whole listing";

    s.run(R"({E}{"type":"state","state":{"wd":"/v","attached":["stats"],"loaded":[],"revision":2,"base":1,"count":3,)"
          R"("changed":[{"name":"b","kind":"value"}],"at":[1],"removed":[]}}{U})");
    auto states = s.payloads<SessionEvent::State>();
    ASSERT_EQ(states.size(), 1);
    // b was sent with position 1 and stands at index 1 of the new listing, between the two objects
    // held since revision 1.
    EXPECT_EQ(names(states[0]), QStringList({"a", "b", "c"}));
    EXPECT_EQ(states[0].state.wd, QStringLiteral("/v"));
    EXPECT_EQ(states[0].state.attached, QStringList{"stats"});
    ASSERT_HAS_VALUE(states[0].changes);
    ASSERT_EQ(states[0].changes->size(), 1);
    EXPECT_EQ((*states[0].changes)[0].name(), QStringLiteral("b"));
    // The change tells what the object was before; b is new, so there is nothing to tell.
    EXPECT_FALSE((*states[0].changes)[0].before);

    // Changes against another listing, or that do not fit this one, are
    // not applied: the session asks for the whole listing again.
    const QByteArray strays[] = {
        R"({E}{"type":"state","state":{"wd":"/v","attached":[],"loaded":[],"revision":8,"base":7,"count":3,)"
        R"("changed":[],"at":[],"removed":[]}}{U})",
        R"({E}{"type":"state","state":{"wd":"/v","attached":[],"loaded":[],"revision":10,"base":9,"count":2,)"
        R"("changed":[],"at":[],"removed":["zz"]}}{U})",
    };
    // The listing sent after the first stray gets revision 9, which is the base the second one
    // names. That one therefore fails on its content, as zz is not in a listing that holds x. The
    // answer to it carries 11, beyond the stray's own 10.
    qint64 revision = 9;
    for (const QByteArray &stray : strays) {
        SCOPED_TRACE(stray.toStdString());
        s.run(stray);
        EXPECT_TRUE(s.payloads<SessionEvent::State>().isEmpty());
        // The session sent this line by itself, so the counter has to be raised here to keep the
        // next run() in step.
        const QString line = s.puppet.line(++s.lines);
        EXPECT_TRUE(line.startsWith(QLatin1String(".vesk$listing(\"r"))) << line.toStdString();
        const QByteArray id = line.section(QLatin1Char('"'), 1, 1).toUtf8();
        // The listing comes before the response that closes the request. The other way round, the
        // request would count as answered while the follower still had no listing to apply changes
        // to.
        s.puppet.say(R"({E}{"type":"state","state":{"wd":"/v","env":[{"name":"x"}],"attached":[],"loaded":[],"revision":)" +
                     QByteArray::number(revision) + R"(}}{U}{E}{"type":"response","id":")" + id + R"(","result":null}{U}{R})");
        ASSERT_TRUE(test::waitUntil([&] { return !s.payloads<SessionEvent::State>().isEmpty(); }));
        EXPECT_EQ(names(s.payloads<SessionEvent::State>()[0]), QStringList{"x"});
        EXPECT_FALSE(s.payloads<SessionEvent::State>()[0].changes);
        revision = 11;
    }
}

// Listings are decoded where R's output is read; they still reach the
// owner between the output and messages around them.
TEST(RSessionKernelEvents, ListingsArriveInOrderWithTheEventsAroundThem)
{
    Scripted s;
    s.run("before\n"
          R"({E}{"type":"state","state":{"wd":"/w","env":[{"name":"a"}],"attached":[],"loaded":[],"revision":1}}{U})"
          R"({E}{"type":"message","text":"between\n"}{U})"
          R"({E}{"type":"state","state":{"wd":"/w","attached":[],"loaded":[],"revision":2,"base":1,"count":2,)"
          R"("changed":[{"name":"b"}],"at":[1],"removed":[]}}{U})"
          "after\n");
    // Turns the events into words in the order they were heard, and passes over kinds that do not
    // matter here. A state is marked as a listing or as changes by whether its changes are set.
    QStringList seen;
    for (const SessionEvent &e : s.events.all) {
        if (const auto *output = e.get<SessionEvent::Output>())
            seen << output->text.trimmed();
        else if (const auto *message = e.get<SessionEvent::Message>())
            seen << message->text.trimmed();
        else if (const auto *state = e.get<SessionEvent::State>()) {
            QStringList names;
            for (const REnvObject &object : state->state.env)
                names << object.name;
            seen << (state->changes ? "changes:" : "listing:") + names.join(',');
        }
    }
    EXPECT_EQ(seen, QStringList({"before", "listing:a", "between", "changes:a,b", "after"}));
}

TEST(RSessionKernelEvents, RepliesAndInput)
{
    Scripted s;
    struct Case {
        const char *name;
        QByteArray response;
        std::optional<JSONValue> result;
        QString error;
    };
    // A null error counts as no error, so the result 5 stands. An error that is not text still
    // fails the request, with a general message, and an answer with neither member succeeds with a
    // null value.
    const Case cases[] = {
        {"null error with a result", R"({"error":null,"result":5})", JSONValue(5), {}},
        {"numeric error", R"({"error":3})", std::nullopt, "Error"},
        {"neither", R"({})", JSONValue(), {}},
        {"text error", R"({"error":"cannot open file"})", std::nullopt, "cannot open file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Result<JSONValue>> reply;
        s.session.request(QStringLiteral("packages"), {}, {}, nullptr, [&](const Result<JSONValue> &r) { reply = r; });
        const QString id = s.puppet.line(++s.lines).section('"', 1, 1);
        QByteArray response = c.response;
        // Type and id go in right after the opening brace. A comma follows just when the response
        // has members of its own: {} is 2 bytes long and gets none, which keeps the JSON
        // well-formed.
        response.insert(1, "\"type\":\"response\",\"id\":\"" + id.toUtf8() + "\"" + (response.size() > 2 ? "," : ""));
        s.puppet.say("{E}" + response + "{U}{R}");
        ASSERT_TRUE(test::waitUntil([&] { return reply.has_value(); }));
        if (c.result) {
            ASSERT_HAS_VALUE(*reply);
            EXPECT_EQ(**reply, *c.result);
        } else {
            ASSERT_FALSE(reply->has_value());
            EXPECT_EQ(reply->error().message, c.error);
        }
    }

    std::optional<ExecResult> result;
    s.session.enqueueExec(QStringLiteral("readline()"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                          [&](const ExecResult &r) { result = r; });
    s.puppet.line(++s.lines);
    s.puppet.say("{E}{\"type\":\"input\",\"kind\":\"line\"}{U}");
    ASSERT_TRUE(test::waitUntil([&] { return s.session.status() == RSession::Status::waitingForInput(); }));
    s.session.sendRaw(QStringLiteral("answer"));
    // R waits for input in the middle of a line, so the raw text goes out without a prompt, and
    // the status is busy again before sendRaw returns.
    EXPECT_EQ(s.session.status(), RSession::Status::busy());
    EXPECT_EQ(s.puppet.line(++s.lines), QStringLiteral("answer"));
    s.puppet.say("{E}{\"type\":\"input_done\"}{U}{E}{\"type\":\"done\"}{U}{R}");
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->ok);
}

TEST(RSessionKernelEvents, DebugLocationAndStartupOutput)
{
    Scripted s;
    s.session.enqueueExec(QStringLiteral("f()"), ExecOrigin::console(), std::nullopt, 1);
    s.puppet.line(++s.lines);
    // R's own "debug at" line is output: a "#" and digits in the code it
    // quotes never make a place.
    s.puppet.say("debug at #3: col <- \"#1b9e77\"\n");
    test::pumpEvents(50);
    // The place is taken from this event, even with an empty file name, and not from the "debug
    // at" text printed before it.
    s.puppet.say("{E}{\"type\":\"paused\",\"file\":\"\",\"line\":3}{U}{B1}");
    ASSERT_TRUE(test::waitUntil([&] { return s.session.status() == RSession::Status::debugging(1); }));
    EXPECT_EQ(s.payloads<SessionEvent::DebugLocation>(), (QList<SessionEvent::DebugLocation>{{QString(), 3}}))
        << "the kernel's place, told before the prompt";
    // The new prompt is told by the count, since the status was already debugging(1) before ls()
    // was sent.
    const qsizetype prompts = s.payloads<SessionEvent::Prompted>().size();
    s.session.sendRaw(QStringLiteral("ls()"));
    s.puppet.line(++s.lines);
    s.puppet.say("debug at /work/a #1.R#12: x\n{B1}");
    ASSERT_TRUE(test::waitUntil([&] { return s.payloads<SessionEvent::Prompted>().size() > prompts; }));
    EXPECT_EQ(s.payloads<SessionEvent::DebugLocation>().size(), 1) << "a prompt the kernel told no place of keeps the last";

    // A session of its own is needed here, because the one in Scripted is past its start and has
    // no watchdog left to report.
    RSession starting;
    Events events(starting);
    Puppet puppet;
    starting.setStartupWatchdogInterval(2000);
    puppet.start(starting);
    puppet.line(1);
    puppet.say(QByteArray(7000, 'x'));
    ASSERT_TRUE(test::waitUntil([&] { return events.count(SessionEvent::Kind::StartupStalled) == 1; }));
    const auto stalled = std::find_if(events.all.begin(), events.all.end(),
                                      [](const SessionEvent &e) { return e.get<SessionEvent::StartupStalled>(); });
    // The report keeps the last 4000 characters: the 7000 written here push out the echo of the
    // source line that came before them.
    EXPECT_EQ(stalled->get<SessionEvent::StartupStalled>()->output, QString(4000, QLatin1Char('x')));
}

} // namespace
