// R's fatal-error report as the crash watch answers it: shown, held,
// released or a crash. Where a report may be cut, RCrashReportTest.
#include "R/RCrashWatch.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace crash_watch_test {

const QString report = QStringLiteral(" *** caught segfault ***\naddress 0x0, cause 'memory not mapped'\n\nTraceback:\n"
                                      " 1: f()\n\n");
const QString choices = QStringLiteral("Possible actions:\n1: abort (with core dump, if enabled)\n2: normal R exit\n"
                                       "3: exit R without saving workspace\n4: exit R saving workspace\n");

// Only the kernel's word that R waits at its crash prompt makes a crash:
// the same report printed by code, or by a child R, is text.
TEST(RCrashWatch, AReportIsACrashOnlyOnceRIsAtItsCrashPrompt)
{
    RCrashWatch printed;
    RCrashWatch::Answer answer = printed.read(report + choices);
    EXPECT_FALSE(answer.crashed);
    EXPECT_FALSE(printed.hasCrashed());
    EXPECT_EQ(printed.release(), report + choices) << "R prompted again: it shows as it came";

    RCrashWatch watch;
    EXPECT_EQ(watch.read(QStringLiteral("Warning: x\n")).shown, QStringLiteral("Warning: x\n"));
    answer = watch.read(QStringLiteral("before\n") + report);
    EXPECT_EQ(answer.shown, QStringLiteral("before"));
    EXPECT_TRUE(watch.isHolding());
    answer = watch.read(choices);
    EXPECT_FALSE(answer.crashed);
    const std::optional<QString> crashed = watch.framed();
    ASSERT_HAS_VALUE(crashed);
    EXPECT_EQ(*crashed, report.trimmed());
    EXPECT_TRUE(watch.hasCrashed());

    answer = watch.read(QStringLiteral("more\n"));
    EXPECT_EQ(answer.shown, QString());
    EXPECT_FALSE(answer.crashed);
    EXPECT_EQ(watch.release(), QString()) << "a crash is no text to show";

    watch.reset();
    EXPECT_FALSE(watch.hasCrashed());
    EXPECT_EQ(watch.read(QStringLiteral("new R\n")).shown, QStringLiteral("new R\n"));
}

// The frame and the report travel on two streams: whichever comes first,
// the crash carries the whole report, or what came of it in a short wait.
TEST(RCrashWatch, TheCrashWaitsBrieflyForTheRestOfItsReport)
{
    RCrashWatch early;
    early.read(report);
    EXPECT_FALSE(early.framed());
    EXPECT_EQ(early.release(), QString()) << "a prompt cannot make it text any more";
    const RCrashWatch::Answer answer = early.read(choices);
    ASSERT_HAS_VALUE(answer.crashed);
    EXPECT_EQ(*answer.crashed, report.trimmed());

    RCrashWatch cut;
    QStringList crashes;
    QObject::connect(&cut, &RCrashWatch::crashed, [&](const QString &text) { crashes << text; });
    cut.setRestWait(20);
    cut.read(report);
    EXPECT_FALSE(cut.framed());
    ASSERT_TRUE(test::waitUntil([&] { return !crashes.isEmpty(); }, 5000));
    EXPECT_EQ(crashes, QStringList{report.trimmed()});
    EXPECT_TRUE(cut.hasCrashed());

    // The frame before any of the report: the report still comes with the
    // crash, on standard error, as R wrote it first.
    RCrashWatch first;
    EXPECT_FALSE(first.framed());
    EXPECT_EQ(first.read(QStringLiteral("Warning: x\n")).shown, QStringLiteral("Warning: x\n"));
    EXPECT_FALSE(first.read(report).crashed);
    const RCrashWatch::Answer whole = first.read(choices);
    ASSERT_HAS_VALUE(whole.crashed);
    EXPECT_EQ(*whole.crashed, report.trimmed());

    RCrashWatch silent;
    QStringList silentCrashes;
    QObject::connect(&silent, &RCrashWatch::crashed, [&](const QString &text) { silentCrashes << text; });
    silent.setRestWait(20);
    EXPECT_FALSE(silent.framed());
    ASSERT_TRUE(test::waitUntil([&] { return !silentCrashes.isEmpty(); }, 5000));
    EXPECT_EQ(silentCrashes, QStringList{QString()}) << "no report came: the crash says so alone";
    EXPECT_TRUE(silent.hasCrashed());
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

    // Printed whole in one piece, choices and all, with R prompting no
    // more (a child R's report while the user's code runs on).
    RCrashWatch printed;
    QStringList printedReleased;
    QObject::connect(&printed, &RCrashWatch::released, [&](const QString &text) { printedReleased << text; });
    printed.setReportWait(20);
    EXPECT_FALSE(printed.read(report + choices).crashed);
    ASSERT_TRUE(test::waitUntil([&] { return !printedReleased.isEmpty(); }, 5000));
    EXPECT_EQ(printedReleased, QStringList{report + choices});
    EXPECT_FALSE(printed.hasCrashed());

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
