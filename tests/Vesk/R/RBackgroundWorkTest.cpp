// Requests that wait on background work, with a clock the test moves and a
// host that records what would go to R.
#include "R/RBackgroundWork.h"

#include "R/RSessionError.h"
#include "QtPrinters.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace background_work_test {

// Stands in for the session around RBackgroundWork. The host callbacks and the clock capture
// `this`, so a Kit must stay where it was built and not be copied or moved. `work` is declared
// last: the members its callbacks use are built before it and destroyed after it.
struct Kit {
    qint64 now = 0;
    int ids = 0;
    bool acceptsWork = true;
    // What was queued, "first:" marking a line put ahead of the queue.
    QStringList queued;
    std::vector<RequestLine> lines;
    QList<qint64> helpers;
    int asked = 0;
    // Ids handed out here start at r101, which keeps them apart from the r1 to r4 that the tests
    // give their own requests.
    RBackgroundWork work{RBackgroundWork::Host{[this] { return QStringLiteral("r%1").arg(++ids + 100); },
                                               [this](RequestLine line, bool first) {
                                                   queued << (first ? "first:" : "") + line.line;
                                                   lines.push_back(std::move(line));
                                               },
                                               [this] { return acceptsWork; },
                                               [this](qint64 pid) { helpers << pid; },
                                               [this] { ++asked; }},
                         [this] { return now; }};
};

// A request that R answered "pending" with `ticket`.
RequestLine pending(const QString &id, const QString &ticket, std::optional<Result<JSONValue>> *answer = nullptr)
{
    // The pair holds the ticket and the process id of the helper R, 77 here, which settle() passes
    // on to the host. With `answer` given, the completion stores its result there, so a test can
    // tell whether the request was completed.
    RequestLine request;
    request.id = id;
    request.line = QStringLiteral(".vesk$profile(\"%1\")").arg(id);
    request.pending = std::pair(ticket, qint64(77));
    if (answer)
        request.completion = [answer](const Result<JSONValue> &r) { *answer = r; };
    return request;
}

TEST(RBackgroundWork, ATicketIsAskedAfterATenthOfItsWaitWithinBounds)
{
    Kit kit;
    // settle() returns the request when it is due to complete and nothing when it keeps it to
    // wait, so a false value here means that the ticket is now held.
    EXPECT_FALSE(kit.work.settle(pending("r1", "t1")));
    EXPECT_EQ(kit.helpers, QList<qint64>{77}) << "the helper R ends with R";
    EXPECT_EQ(kit.work.size(), 1);
    // A tenth of a wait of 0 ms would be 0, so the lower bound applies. The checks below place it
    // exactly: nothing is queued at 14 and the ticket is asked after at 15.
    EXPECT_EQ(kit.work.nextPollIn(), RBackgroundWork::pollMinMs);

    kit.now = 14;
    kit.work.askAfterDue();
    EXPECT_TRUE(kit.queued.isEmpty()) << "not due yet";
    kit.now = 15;
    kit.work.askAfterDue();
    EXPECT_EQ(kit.queued, QStringList{R"(.vesk$resume("r101", "t1"))"});
    EXPECT_EQ(kit.asked, 2);
    // Once asked after, the ticket is no longer held here: the request has moved to the queued
    // line, and there is nothing left to poll for.
    EXPECT_EQ(kit.work.size(), 0);
    EXPECT_EQ(kit.work.nextPollIn(), std::nullopt);

    // The resumed request answers "pending" again, with a ticket of its own:
    // the spacing follows the whole wait, not the last ticket's.
    const struct {
        // The wait is counted from time 0, when the request was first settled. At 1000 the next
        // poll is in 100 ms, at 1999 in 199 since the tenth is cut to whole milliseconds, and at
        // 5000 the tenth would be 500, so the upper bound holds instead.
        qint64 at;
        qint64 next;
    } waits[] = {{1000, 100}, {1999, 199}, {5000, RBackgroundWork::pollMaxMs}};
    // The queued line itself is settled again, not a fresh request, because it carries the
    // beginning of the wait with it. A new request made at 1000 would count from there and get the
    // shortest spacing.
    RequestLine request = std::move(kit.lines.back());
    for (const auto &wait : waits) {
        SCOPED_TRACE(wait.at);
        kit.now = wait.at;
        request.pending = std::pair(QStringLiteral("t2"), qint64(0));
        EXPECT_FALSE(kit.work.settle(std::move(request)));
        EXPECT_EQ(kit.work.nextPollIn(), wait.next);
        kit.now += wait.next;
        kit.work.askAfterDue();
        // Asking takes a new id from the host, so the last id handed out, 100 plus the counter, is
        // the one in the line.
        EXPECT_EQ(kit.queued.last(), QStringLiteral(R"(.vesk$resume("r%1", "t2"))").arg(100 + kit.ids));
        request = std::move(kit.lines.back());
    }
}

// When a request in flight has all of R's answer, it is due to complete
// unless it waits on its ticket; Stop that came meanwhile ends the work.
TEST(RBackgroundWork, SettlingTheAnswerOfTheRequestInFlight)
{
    const auto reply = std::optional<Result<JSONValue>>(JSONValue(1));
    struct Case {
        const char *name;
        bool pending;
        bool stopped;
        bool asksAfterTicket;
        std::optional<Result<JSONValue>> reply;
        bool waits;
        QStringList queued;
    };
    // A reply decides first: with one present the request is due, even if it is also pending or
    // was stopped, and nothing is queued. Without a reply, Stop makes it due and queues a stopJobs
    // line ahead of the others, naming the ticket it waits on: t9 from the pending answer, or t0
    // that it was asking after.
    const Case cases[] = {
        {"a reply", false, false, false, reply, false, {}},
        {"a reply wins over pending", true, false, false, reply, false, {}},
        {"pending", true, false, false, std::nullopt, true, {}},
        {"pending after Stop", true, true, false, std::nullopt, false, {R"(first:.vesk$stopJobs("r101", c("t9")))"}},
        {"asking after a ticket, stopped", false, true, true, std::nullopt, false,
         {R"(first:.vesk$stopJobs("r101", c("t0")))"}},
        {"asking after a ticket, stopped but answered", false, true, true, reply, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Kit kit;
        RequestLine request = pending("r1", "t9");
        // pending() fills in the ticket, so the cases without one have to clear it.
        if (!c.pending)
            request.pending.reset();
        request.stopped = c.stopped;
        if (c.asksAfterTicket)
            request.ticket = BackgroundTicket{QStringLiteral("t0")};
        request.reply = c.reply;
        const std::optional<RequestLine> due = kit.work.settle(std::move(request));
        EXPECT_EQ(!due, c.waits);
        EXPECT_EQ(kit.work.size(), c.waits ? 1 : 0);
        EXPECT_EQ(kit.queued, c.queued);
    }
}

TEST(RBackgroundWork, StopEndsTheWorkOnceMoreWhenInterruptedAndNeverWithoutR)
{
    Kit kit;
    std::optional<Result<JSONValue>> first;
    kit.work.settle(pending("r1", "t1", &first));
    kit.work.settle(pending("r2", "t2"));
    // Built as a line already on its way to ask after a ticket: it has `ticket` set and no
    // `pending`. stop() has to find the ticket in either place.
    RequestLine resume = pending("r3", "t3");
    resume.pending.reset();
    resume.ticket = BackgroundTicket{QStringLiteral("t3")};
    std::vector<RequestLine> resumes;
    resumes.push_back(std::move(resume));

    // The waiting requests come back first, in the order they were settled, then the lines passed
    // in: r1, r2, r3. One stopJobs line covers all three tickets.
    std::vector<RequestLine> stopped = kit.work.stop(std::move(resumes));
    ASSERT_EQ(stopped.size(), 3u);
    EXPECT_EQ(stopped[0].id, QStringLiteral("r1"));
    EXPECT_EQ(stopped[2].id, QStringLiteral("r3"));
    EXPECT_FALSE(first) << "the caller fails them";
    EXPECT_EQ(kit.work.size(), 0);
    EXPECT_EQ(kit.queued, QStringList{R"(first:.vesk$stopJobs("r101", c("t1","t2","t3")))"});

    // Interrupted itself: tried once more, then given up.
    kit.lines.back().complete(RSessionError::noResponse().toError());
    EXPECT_EQ(kit.queued.last(), QStringLiteral(R"(first:.vesk$stopJobs("r102", c("t1","t2","t3")))"));
    kit.lines.back().complete(RSessionError::noResponse().toError());
    EXPECT_EQ(kit.queued.size(), 2);

    kit.acceptsWork = false;
    kit.work.settle(pending("r4", "t4"));
    kit.work.stop({});
    EXPECT_EQ(kit.queued.size(), 2) << "R is not running: nothing to end";
}

TEST(RBackgroundWork, AGoneContextLetsGoOfItsWorkAndActivityIsTheFirstNamed)
{
    Kit kit;
    auto context = std::make_unique<QObject>();
    RequestLine owned = pending("r1", "t1");
    // `hasContext` marks the request as tied to an object, which `named` below is not. Only the
    // tied one is let go when the object is destroyed.
    owned.context = context.get();
    owned.hasContext = true;
    kit.work.settle(std::move(owned));
    RequestLine named = pending("r2", "t2");
    named.activity = QStringLiteral("Sorting big by x\u2026");
    kit.work.settle(std::move(named));
    // The first request held has no activity of its own, so the name comes from the second.
    EXPECT_EQ(kit.work.activity(), QStringLiteral("Sorting big by x\u2026"));

    context.reset();
    kit.now = 15;
    kit.work.askAfterDue();
    // r1 is not resumed, since nobody is left to receive its answer, but its work in R still has
    // to be ended, hence the stop for t1. Only t2 is asked after.
    EXPECT_EQ(kit.queued, (QStringList{R"(.vesk$resume("r101", "t2"))", R"(first:.vesk$stopJobs("r102", c("t1")))"}));
    EXPECT_EQ(kit.work.activity(), QString());
}

TEST(RBackgroundWork, ItsTimerAsksWhenATicketIsDue)
{
    Kit kit;
    kit.work.settle(pending("r1", "t1"));
    // The test's clock decides whether the ticket is due, while the timer runs on real time. Were
    // `now` left at 0, the timer could fire and still find nothing to ask after.
    kit.now = 15;
    ASSERT_TRUE(test::waitUntil([&] { return !kit.queued.isEmpty(); }, 5000));
    EXPECT_EQ(kit.queued, QStringList{R"(.vesk$resume("r101", "t1"))"});
}

} // namespace background_work_test
