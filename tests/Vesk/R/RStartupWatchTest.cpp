// What R printed while starting, as the stalled start reports it.
#include "R/RStartupWatch.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace startup_watch_test {

TEST(RStartupWatch, KeepsTheTailOfWhatRPrintedAndTellsOfAStall)
{
    std::optional<QString> stalled;
    std::optional<bool> readingKernel;
    RStartupWatch watch([&](const QString &output, bool kernel) {
        stalled = output;
        readingKernel = kernel;
    });
    watch.setInterval(20);
    watch.begin();
    watch.record(RProcessEvent::standardError(QStringLiteral("Error in .Rprofile\n")));
    watch.record(RProcessEvent::standardOutput(RStreamEvent::echo(QStringLiteral("readline()"))));
    watch.record(RProcessEvent::standardOutput(RStreamEvent::text(QStringLiteral("? "))));
    EXPECT_EQ(watch.output(), QStringLiteral("Error in .Rprofile\nreadline()\n? "));
    ASSERT_TRUE(test::waitUntil([&] { return stalled.has_value(); }, 5000));
    EXPECT_EQ(*stalled, watch.output());
    EXPECT_EQ(readingKernel, false) << "R's own start-up was what waited";

    // Once the kernel says it is being read, a stall is the kernel's; a new
    // start forgets it.
    stalled.reset();
    watch.begin();
    watch.kernelLoading();
    ASSERT_TRUE(test::waitUntil([&] { return stalled.has_value(); }, 5000));
    EXPECT_EQ(readingKernel, true);
    watch.begin();
    EXPECT_FALSE(watch.readingKernel());

    // Past 6,000 bytes the last 4,000 characters stay, never half a
    // surrogate pair.
    watch.begin();
    watch.stop();
    watch.record(RProcessEvent::standardError(QString(2500, u'a') + QStringLiteral("\U0001F600") + QString(3999, u'y')));
    EXPECT_EQ(watch.output(), QString(3999, u'y'));
}

} // namespace startup_watch_test
