/*
 * Tests what happens when a check fails, which log category a source path belongs to, and
 * callbacks that are tied to the life of a QObject. The check tests install a LogCapture first and
 * then read the warnings it collected, so the number of messages tells how many checks failed. The
 * path tests call areaCategory directly, with no logging involved. The continuation tests wrap
 * lambdas with guarded() and call them by hand or through a signal.
 */
#include "Check.h"
#include "GuardedContinuation.h"
#include "LogCapture.h"
#include "Logging.h"

#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vesk;

namespace {

int rowAt(int index)
{
    const int rows[] = {10, 20, 30};
    // The action runs in this function, so its return leaves rowAt itself: for 7 the result is -1
    // and the array is not read out of bounds.
    VESK_CHECK(index >= 0 && index < 3, return -1);
    return rows[index];
}

} // namespace

TEST(Check, AFailedCheckRunsItsActionAndLogsUnderTheFilesArea)
{
    test::LogCapture log;
    EXPECT_EQ(rowAt(1), 20);
    EXPECT_TRUE(log.messages().isEmpty()) << "a check that holds says nothing";

    EXPECT_EQ(rowAt(7), -1);
    ASSERT_EQ(log.messages().size(), 1);
    const test::LogCapture::Message &message = log.messages().front();
    EXPECT_EQ(message.type, QtWarningMsg);
    EXPECT_EQ(message.category, QStringLiteral("vesk.core")) << "a test's file is in no area of the sources";
    EXPECT_TRUE(message.text.startsWith(QStringLiteral("check failed: index >= 0 && index < 3 (")))
        << message.text.toStdString();
    EXPECT_TRUE(message.text.contains(QStringLiteral("CheckTest.cpp:"))) << message.text.toStdString();
}

// At 1 the action skips the append and at 3 it ends the loop, so 4 is not reached: seen is 0 and
// 2, with two warnings. The macro must not wrap its action in a loop of its own, or continue and
// break would act on that loop instead.
TEST(Check, TheActionMayLeaveOrSkipTheCallersLoop)
{
    test::LogCapture log;
    QList<int> seen;
    for (int i = 0; i < 5; ++i) {
        VESK_CHECK(i != 1, continue);
        VESK_CHECK(i != 3, break);
        seen.append(i);
    }
    EXPECT_EQ(seen, (QList<int>{0, 2}));
    EXPECT_EQ(log.messages().size(), 2);
}

TEST(Check, TheAreaIsTheSourceFolder)
{
    // The area is the folder right below src/Vesk or src/VeskCore, in lower case, whatever comes
    // before src. A file directly in one of those two, a path outside them and an empty path fall
    // back to vesk.core.
    const struct {
        const char *file;
        const char *category;
    } cases[] = {
        {"/home/me/vesk/src/Vesk/Keys/InspectorTab.cpp", "vesk.keys"},
        {"../../../../src/Vesk/Views/Navigator/NavigatorPanes.cpp", "vesk.views"},
        {"../src/Vesk/Keys/TabTable.h", "vesk.keys"},
        {"src/VeskCore/Documents/AtomicFile.cpp", "vesk.documents"},
        {"src/VeskCore/AtomicFile.cpp", "vesk.core"},
        {"src/Vesk/main.cpp", "vesk.core"},
        {"tests/Vesk/Support/CheckTest.cpp", "vesk.core"},
        {"", "vesk.core"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_STREQ(areaCategory(c.file).categoryName(), c.category);
    }
    // An area that logs already keeps its one category, so one rule covers
    // its checks too.
    EXPECT_EQ(&areaCategory("src/VeskCore/R/RProcess.cpp"), &logR());
    EXPECT_EQ(&areaCategory("src/Vesk/R/RSession.cpp"), &logR());
    EXPECT_EQ(&areaCategory("src/Vesk/Agents/AgentHub.cpp"), &logAgents());
    // Addresses are compared, not names: two files of one area have to share a single category
    // object.
    EXPECT_EQ(&areaCategory("src/Vesk/Keys/A.cpp"), &areaCategory("src/Vesk/Keys/B.cpp"));
}

TEST(GuardedContinuation, RunsOnlyWhileItsObjectLives)
{
    auto object = std::make_unique<QObject>();
    QList<QString> heard;
    const std::function<void(const QString &)> continuation =
        guarded(object.get(), [&heard](const QString &text) { heard.append(text); });
    continuation(QStringLiteral("first"));
    // The copy is made while the object lives, to show that it watches the object itself and falls
    // silent along with the original.
    const std::function<void(const QString &)> copy = continuation;
    object.reset();
    continuation(QStringLiteral("after"));
    copy(QStringLiteral("after, copied"));
    EXPECT_EQ(heard, QList<QString>{QStringLiteral("first")});
}

// Qt gives a slot only the leading arguments of the signal it takes.
TEST(GuardedContinuation, ASlotTakesTheSignalsArgumentsItWants)
{
    QObject object;
    int calls = 0;
    QString named;
    QObject::connect(&object, &QObject::objectNameChanged, &object, guarded(&object, [&calls] { ++calls; }));
    QObject::connect(&object, &QObject::objectNameChanged, &object,
                     guarded(&object, [&named](const QString &name) { named = name; }));
    // Both connections stay in one thread and are therefore direct, so the slots have run when
    // this returns.
    object.setObjectName(QStringLiteral("plots"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(named, QStringLiteral("plots"));
}

TEST(GuardedContinuation, AMutableBodyKeepsItsStateAcrossCalls)
{
    QObject object;
    int total = 0;
    // calls lives inside the lambda and total merely reports it. If the body were copied afresh
    // for each call, total would end at 1.
    auto counter = guarded(&object, [&total, calls = 0]() mutable { total = ++calls; });
    counter();
    counter();
    EXPECT_EQ(total, 2);
}
