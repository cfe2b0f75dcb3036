#include "R/RCrashReport.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QString before = QStringLiteral("Warning: something\n");
const QString report = QStringLiteral("\n *** caught segfault ***\naddress 0x6156, cause 'unknown'\n\nTraceback:\n"
                                      " 1: tools::pskill(Sys.getpid(), 11L)\n\n");
const QString choices = QStringLiteral("Possible actions:\n1: abort (with core dump, if enabled)\n2: normal R exit\n"
                                       "3: exit R without saving workspace\n4: exit R saving workspace\n");

} // namespace

// Wherever R's standard error is cut outside the report's first line
// (R writes that line in one call), what came before the report shows at
// once, whole and once, and the report is complete only with its choices.
TEST(RCrashReport, FindsTheReportAcrossAnyCut)
{
    const QString text = before + report + choices;
    const qsizetype lineStart = before.size();
    const qsizetype lineEnd = text.indexOf(QStringLiteral("***\n")) + 4;
    const auto inFirstLine = [&](qsizetype at) { return at > lineStart && at < lineEnd; };
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        for (qsizetype second = cut; second <= text.size(); second += 7) {
            if (inFirstLine(cut) || inFirstLine(second))
                continue;
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(cut).arg(second).toStdString());
            RCrashReport crash;
            QString shown;
            bool complete = false;
            for (const QString &piece : {text.left(cut), text.mid(cut, second - cut), text.mid(second)}) {
                const RCrashReport::Read read = crash.read(piece);
                EXPECT_FALSE(complete && !read.shown.isEmpty());
                shown += read.shown;
                complete = complete || read.complete;
            }
            EXPECT_EQ(shown, before);
            EXPECT_TRUE(complete);
            EXPECT_EQ(crash.take().trimmed(), report.trimmed());
            EXPECT_FALSE(crash.isHolding());
        }
    }
}

// Text that only looks like the start of a report comes back whole when
// the wait for R's choices is given up, and the next report is still found.
TEST(RCrashReport, AReleasedReportIsShownAsItCame)
{
    RCrashReport crash;
    EXPECT_EQ(crash.read(QStringLiteral("a *** caught nothing\n")).shown, QStringLiteral("a"));
    EXPECT_TRUE(crash.isHolding());
    EXPECT_EQ(crash.release(), QStringLiteral(" *** caught nothing\n"));
    EXPECT_FALSE(crash.isHolding());
    EXPECT_EQ(crash.read(QStringLiteral("plain\n")).shown, QStringLiteral("plain\n"));
    const RCrashReport::Read read = crash.read(report + choices);
    EXPECT_TRUE(read.shown.isEmpty());
    EXPECT_TRUE(read.complete);
}
