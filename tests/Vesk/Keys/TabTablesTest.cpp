#include "Keys/InspectorTab.h"
#include "Keys/NavigatorTab.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// A tab appended after the one a count names, or a count that names the
// one before the last, fails the count's check where the enum is declared.
enum class ThreeTabs : quint8 { A, B, C };
static_assert(isEnumeratorCount<ThreeTabs, 3>());
static_assert(!isEnumeratorCount<ThreeTabs, 2>(), "a tab after the counted last");
static_assert(!isEnumeratorCount<ThreeTabs, 4>(), "a count past the last tab");
enum class OneTab : int { A };
static_assert(isEnumeratorCount<OneTab, 1>());

} // namespace

// A tab value past the enum (a stale raw cast, a corrupt state) reads the
// first row instead of memory past the table, and says so under the tab
// tables' area.
TEST(TabTables, AValueThatIsNoTabReadsTheFirstRowAndIsLogged)
{
    test::LogCapture log;
    EXPECT_EQ(NavigatorTabs::title(NavigatorTab(NavigatorTabs::count)), QStringLiteral("Files"));
    EXPECT_EQ(InspectorTabs::command(InspectorTab(200)), KeyCommand::showPlots);
    ASSERT_EQ(log.messages().size(), 2);
    for (const test::LogCapture::Message &message : log.messages()) {
        EXPECT_EQ(message.type, QtWarningMsg);
        EXPECT_EQ(message.category, QStringLiteral("vesk.keys"));
        EXPECT_TRUE(message.text.contains(QStringLiteral("Keys/TabTable.h"))) << message.text.toStdString();
    }

    EXPECT_EQ(NavigatorTabs::title(NavigatorTab::Find), QStringLiteral("Find"));
    EXPECT_EQ(log.messages().size(), 2) << "a tab's own row says nothing";
}
