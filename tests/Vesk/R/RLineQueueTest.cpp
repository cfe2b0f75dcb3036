// The order in which waiting lines go to R.
#include "R/RLineQueue.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace line_queue_test {

ExecLine exec(const QString &id) { return ExecLine{id, id, ExecOrigin::console(), QStringLiteral("code ") + id, {}}; }
RequestLine request(const QString &id, const QString &activity = {})
{
    RequestLine out;
    out.id = id;
    out.activity = activity;
    return out;
}
// The ticket is what makes the queue count a request as a resume; otherwise it is the same line
// that request() builds.
RequestLine resume(const QString &id, const QString &activity = {})
{
    RequestLine out = request(id, activity);
    out.ticket = BackgroundTicket{QStringLiteral("t")};
    return out;
}

// With executions false, takeNext gives nothing once executions alone are left, so the loop ends
// and they stay queued for a later call.
QStringList drain(RLineQueue &queue, bool executions)
{
    QStringList out;
    while (std::optional<RLineQueue::Line> line = queue.takeNext(executions))
        out << std::visit([](const auto &l) { return l.id; }, *line);
    return out;
}

TEST(RLineQueue, LinesAskingAfterTicketsGoLastAndExecutionsWaitForTheDebugger)
{
    RLineQueue queue;
    queue.push(resume("s1"));
    queue.push(exec("e1"));
    queue.push(request("q1"));
    queue.push(RawLine{QStringLiteral("w1"), QStringLiteral("n")});
    queue.push(resume("s2"));
    queue.pushFront(request("q0"));
    EXPECT_EQ(queue.executions(), 1);
    EXPECT_EQ(queue.resumes(), 2);
    EXPECT_EQ(queue.code(), QStringList{"code e1"});
    // q0 was pushed last but to the front, so it leads. s1 was pushed first, yet both resumes come
    // out behind the other lines, in their own order.
    EXPECT_EQ(drain(queue, false), QStringList({"q0", "q1", "w1", "s1", "s2"}));
    EXPECT_EQ(drain(queue, true), QStringList{"e1"});
    EXPECT_TRUE(queue.isEmpty());

    queue.push(exec("e2"));
    queue.push(resume("s3", QStringLiteral("")));
    queue.push(resume("s4", QStringLiteral("Profiling d\u2026")));
    queue.push(exec("e3"));
    // s3 is a resume too, but its empty activity is passed over in favour of the text of s4.
    EXPECT_EQ(queue.resumeActivity(), QStringLiteral("Profiling d\u2026"));
    const std::vector<ExecLine> executions = queue.takeExecutions();
    ASSERT_EQ(executions.size(), 2u);
    EXPECT_EQ(executions[1].id, QStringLiteral("e3"));
    // Each take removes its own sort of line and leaves the other, so the queue is empty only
    // after both.
    EXPECT_EQ(queue.takeResumes().size(), 2u);
    EXPECT_TRUE(queue.isEmpty());
}

} // namespace line_queue_test
