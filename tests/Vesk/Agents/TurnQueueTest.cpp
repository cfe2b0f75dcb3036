// The turns on their way to the CLI, on their own.
#include "Agents/TurnQueue.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TurnQueue::Turn turn(const QString &text)
{
    return {JSONValue::Array{JSONValue(text)}, QUuid::createUuid()};
}

} // namespace

TEST(TurnQueue, GivesTheCLIOneTurnAtATimeAndKeepsTheResumedOne)
{
    TurnQueue queue;
    const TurnQueue::Turn first = turn("1"), second = turn("2"), third = turn("3");
    queue.append(first);
    queue.append(second);
    EXPECT_FALSE(queue.inCLI());

    // A resumed session is given the first turn; it is kept until the
    // session has started.
    queue.keepForResume();
    EXPECT_EQ(queue.takeNext(), first);
    EXPECT_EQ(queue.inCLI(), first);
    EXPECT_EQ(queue.resumed(), first);
    EXPECT_EQ(queue.waiting(), QList<TurnQueue::Turn>{second});

    // The resume failed: the kept turn goes again, ahead of what waits.
    queue.turnEnded();
    queue.prepend({*queue.resumed()});
    queue.resumeSettled();
    EXPECT_FALSE(queue.inCLI());
    EXPECT_FALSE(queue.resumed());
    EXPECT_EQ(queue.waiting(), (QList<TurnQueue::Turn>{first, second}));

    queue.append(third);
    EXPECT_EQ(queue.takeNext(), first);
    EXPECT_EQ(queue.takeWaiting(), (QList<TurnQueue::Turn>{second, third}));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.inCLI(), first) << "the turn the CLI has is not a waiting one";
    queue.keepForResume();
    EXPECT_FALSE(queue.resumed()) << "nothing waits to be resumed";
}
