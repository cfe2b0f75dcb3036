// The turns on their way to the CLI, on their own: where each delivered
// turn goes, and the turn a resumed session keeps.
#include "Agents/TurnQueue.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TurnQueue::Turn turn(const QString &text)
{
    return {JSONValue::Array{JSONValue(text)}, QUuid::createUuid()};
}

// A conversation as the queue sees it, recording what the queue did.
struct Conversation {
    bool running = false;
    bool stopping = false;
    QStringList did;
    TurnQueue queue{QUuid::createUuid(), host()};

    TurnQueue::Host host()
    {
        TurnQueue::Host host;
        host.cliRunning = [this] { return running; };
        host.stopping = [this] { return stopping; };
        host.write = [this](const JSONValue::Array &content) { did << "write " + content.first().string().value_or(""); };
        host.launch = [this] { did << "launch"; };
        host.notSent = [this](qsizetype count) { did << "not sent " + QString::number(count); };
        return host;
    }
};

} // namespace

TEST(TurnQueue, DeliversOneTurnAtATimeAndLaunchesWhenNoCLIRuns)
{
    using D = TurnQueue::Delivery;
    Conversation c;
    EXPECT_EQ(c.queue.deliver(turn("1")), D::Launching);
    // Each asks for a launch; one in progress ignores the second.
    EXPECT_EQ(c.queue.deliver(turn("2")), D::Launching);
    EXPECT_EQ(c.did, (QStringList{"launch", "launch"}));
    EXPECT_EQ(c.queue.size(), 2);

    // The CLI runs: the first turn goes, the second waits behind it.
    c.running = true;
    c.queue.writeNext();
    EXPECT_EQ(c.queue.inCLI()->content.first().string(), QStringLiteral("1"));
    EXPECT_EQ(c.queue.deliver(turn("3")), D::HeldBehindTurn);
    c.queue.turnEnded();
    c.queue.writeNext();
    EXPECT_EQ(c.did.mid(2), (QStringList{"write 1", "write 2"}));

    // While a Stop waits nothing is written; dropping what waits says how
    // much, and dropping nothing says nothing.
    c.stopping = true;
    EXPECT_EQ(c.queue.deliver(turn("4")), D::HeldForStop);
    c.queue.dropPending();
    c.queue.dropPending();
    EXPECT_EQ(c.did.mid(4), QStringList{"not sent 2"});
    EXPECT_TRUE(c.queue.isEmpty());

    // An idle CLI takes a turn at once; none is written without a CLI.
    c.stopping = false;
    c.queue.turnEnded();
    EXPECT_EQ(c.queue.deliver(turn("5")), D::Written);
    c.running = false;
    c.queue.append(turn("6"));
    c.queue.turnEnded();
    c.queue.writeNext();
    EXPECT_EQ(c.did.mid(5), QStringList{"write 5"});
    EXPECT_EQ(c.queue.size(), 1);
}

TEST(TurnQueue, KeepsTheTurnAResumedSessionWasGiven)
{
    Conversation c;
    c.running = true;
    const TurnQueue::Turn first = turn("1"), second = turn("2");
    c.queue.append(first);
    c.queue.append(second);

    // A resumed session is given the first turn; it is kept until the
    // session has started.
    c.queue.keepForResume();
    c.queue.writeNext();
    EXPECT_EQ(c.queue.inCLI(), first);
    EXPECT_EQ(c.queue.resumed(), first);
    EXPECT_EQ(c.queue.waiting(), QList<TurnQueue::Turn>{second});

    // The resume failed: the kept turn goes again, ahead of what waits.
    c.queue.turnEnded();
    c.queue.prepend({*c.queue.resumed()});
    c.queue.resumeSettled();
    EXPECT_FALSE(c.queue.inCLI());
    EXPECT_FALSE(c.queue.resumed());
    EXPECT_EQ(c.queue.waiting(), (QList<TurnQueue::Turn>{first, second}));

    EXPECT_EQ(c.queue.takeWaiting(), (QList<TurnQueue::Turn>{first, second}));
    c.queue.keepForResume();
    EXPECT_FALSE(c.queue.resumed()) << "nothing waits to be resumed";
    EXPECT_EQ(c.did, QStringList{"write 1"});
}
