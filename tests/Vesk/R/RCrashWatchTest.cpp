// R's fatal-error report as the crash watch answers it: shown, held,
// released or a crash. Where a report may be cut, RCrashReportTest.
#include "R/RCrashWatch.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace crash_watch_test {

const QString report = QStringLiteral(" *** caught segfault ***\naddress 0x0, cause 'memory not mapped'\n\nTraceback:\n"
                                      " 1: f()\n\n");
const QString choices = QStringLiteral("Possible actions:\n1: abort (with core dump, if enabled)\n2: normal R exit\n"
                                       "3: exit R without saving workspace\n4: exit R saving workspace\n");

TEST(RCrashWatch, AWholeReportIsACrashAndNothingIsReadAfterIt)
{
    RCrashWatch watch;
    EXPECT_EQ(watch.read(QStringLiteral("Warning: x\n")).shown, QStringLiteral("Warning: x\n"));
    RCrashWatch::Answer answer = watch.read(QStringLiteral("before\n") + report);
    EXPECT_EQ(answer.shown, QStringLiteral("before"));
    EXPECT_FALSE(answer.crashed);
    EXPECT_TRUE(watch.isHolding());
    answer = watch.read(choices);
    EXPECT_EQ(answer.shown, QString());
    ASSERT_TRUE(answer.crashed);
    EXPECT_EQ(*answer.crashed, report.trimmed());
    EXPECT_TRUE(watch.hasCrashed());

    answer = watch.read(QStringLiteral("more\n"));
    EXPECT_EQ(answer.shown, QString());
    EXPECT_FALSE(answer.crashed);
    EXPECT_EQ(watch.release(), QString()) << "a crash is no text to show";

    watch.reset();
    EXPECT_FALSE(watch.hasCrashed());
    EXPECT_EQ(watch.read(QStringLiteral("new R\n")).shown, QStringLiteral("new R\n"));
}

// R prompts again, or the rest of the report is long in coming: it was
// standard error after all, and shows as it came.
TEST(RCrashWatch, AHeldBeginningIsReleasedByAPromptOrTheWait)
{
    RCrashWatch prompted;
    prompted.read(report);
    EXPECT_EQ(prompted.release(), report);
    EXPECT_FALSE(prompted.isHolding());
    EXPECT_EQ(prompted.release(), QString());

    RCrashWatch waiting;
    QStringList released;
    QObject::connect(&waiting, &RCrashWatch::released, [&](const QString &text) { released << text; });
    waiting.setReportWait(20);
    waiting.read(report);
    ASSERT_TRUE(test::waitUntil([&] { return !released.isEmpty(); }, 5000));
    EXPECT_EQ(released, QStringList{report});
    EXPECT_FALSE(waiting.isHolding());
    EXPECT_FALSE(waiting.hasCrashed());
    test::pumpEvents(50);
    EXPECT_EQ(released.size(), 1);
}

} // namespace crash_watch_test
