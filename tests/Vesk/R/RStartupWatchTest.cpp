// What R printed while starting, as the stalled start reports it.
#include "R/RStartupWatch.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace startup_watch_test {

TEST(RStartupWatch, KeepsTheTailOfWhatRPrintedAndTellsOfAStall)
{
    std::optional<QString> stalled;
    RStartupWatch watch([&](const QString &output) { stalled = output; });
    watch.setInterval(20);
    watch.begin();
    watch.record(RProcessEvent::standardError(QStringLiteral("Error in .Rprofile\n")));
    watch.record(RProcessEvent::standardOutput(RStreamEvent::echo(QStringLiteral("readline()"))));
    watch.record(RProcessEvent::standardOutput(RStreamEvent::text(QStringLiteral("? "))));
    EXPECT_EQ(watch.output(), QStringLiteral("Error in .Rprofile\nreadline()\n? "));
    ASSERT_TRUE(test::waitUntil([&] { return stalled.has_value(); }, 5000));
    EXPECT_EQ(*stalled, watch.output());

    // Past 6,000 bytes the last 4,000 characters stay, never half a
    // surrogate pair.
    watch.begin();
    watch.stop();
    watch.record(RProcessEvent::standardError(QString(2500, u'a') + QStringLiteral("\U0001F600") + QString(3999, u'y')));
    EXPECT_EQ(watch.output(), QString(3999, u'y'));
}

} // namespace startup_watch_test
