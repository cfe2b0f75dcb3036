// Whether R is at work the user waits for, with a clock the test moves.
#include "R/RWorkingNotice.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace working_notice_test {

struct Kit {
    qint64 now = 0;
    RWorkingNotice::Inputs inputs;
    QList<bool> heard;
    RWorkingNotice notice{[this] { return inputs; }, [this] { return now; }};
    Kit()
    {
        QObject::connect(&notice, &RWorkingNotice::workingChanged, [this] { heard << notice.isWorking(); });
    }
    // The session's inputs change to `next` at `at`; whether working changed.
    bool at(qint64 at, RWorkingNotice::Inputs next)
    {
        now = at;
        inputs = next;
        return notice.follow();
    }
};

constexpr RWorkingNotice::Inputs idle{};
constexpr RWorkingNotice::Inputs busy{.busy = true};
constexpr RWorkingNotice::Inputs running{.busy = true, .executing = true};
constexpr RWorkingNotice::Inputs named{.busy = true, .namedActivity = true};
// Between two pieces of queued work: R prompted, the next goes at once.
constexpr RWorkingNotice::Inputs between{.workLeft = true};

TEST(RWorkingNotice, CodeAndNamedWorkAtOnceTheWindowsOwnRequestsOnlyPastTheDelay)
{
    Kit kit;
    EXPECT_FALSE(kit.at(0, busy));
    EXPECT_FALSE(kit.at(RWorkingNotice::noticeMs - 1, busy));
    EXPECT_FALSE(kit.at(RWorkingNotice::noticeMs - 1, idle)) << "a brief request is no busy spell";
    EXPECT_FALSE(kit.notice.isWorking());

    // A new spell counts from its own start.
    EXPECT_FALSE(kit.at(1000, busy));
    EXPECT_FALSE(kit.at(1000 + RWorkingNotice::noticeMs - 1, busy));
    EXPECT_TRUE(kit.at(1000 + RWorkingNotice::noticeMs, busy));
    EXPECT_TRUE(kit.notice.isWorking());
    EXPECT_TRUE(kit.at(2000, idle));
    EXPECT_FALSE(kit.notice.isWorking());

    EXPECT_TRUE(kit.at(3000, running));
    EXPECT_TRUE(kit.at(3001, idle));
    EXPECT_TRUE(kit.at(4000, named));
    EXPECT_TRUE(kit.heard.isEmpty()) << "follow() reports; the signal is for changes of its own";
}

// Work one after another is one spell: the prompt between two pieces does
// not end it, and the spell is settled only once the event loop turns.
TEST(RWorkingNotice, OneSpellAcrossQueuedWork)
{
    Kit kit;
    kit.at(0, busy);
    kit.at(300, between);
    kit.at(300, busy);
    EXPECT_TRUE(kit.at(RWorkingNotice::noticeMs, busy)) << "the spell began at 0";
    EXPECT_FALSE(kit.at(500, between));
    EXPECT_TRUE(kit.notice.isWorking()) << "not until the event loop turns";
    test::pumpEvents(20);
    EXPECT_EQ(kit.heard, QList<bool>{false});
    EXPECT_FALSE(kit.notice.isWorking());

    // Busy again before the loop turns: the spell goes on.
    kit.at(1000, busy);
    kit.at(1300, between);
    kit.at(1300, busy);
    test::pumpEvents(20);
    EXPECT_TRUE(kit.at(1000 + RWorkingNotice::noticeMs, busy));
    EXPECT_EQ(kit.heard, QList<bool>{false});
}

TEST(RWorkingNotice, TheDelayRunningOutIsToldByItself)
{
    Kit kit;
    kit.notice.setDelay(30);
    kit.at(0, busy);
    kit.now = 30;
    ASSERT_TRUE(test::waitUntil([&] { return !kit.heard.isEmpty(); }, 5000));
    EXPECT_EQ(kit.heard, QList<bool>{true});
}

} // namespace working_notice_test
