#include "EditorTestHost.h"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;

namespace {

QPoint centreOf(VeskTextView &view, qint64 offset)
{
    return view.enclosingRects({offset, 1}).value(0).center().toPoint();
}

} // namespace

TEST(VeskTextView, ADoubleClickSelectsAWholeRName)
{
    EditorHost host(QStringLiteral("df$my.col_2 + x1\n"));
    VeskTextView &view = host.textView();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(view, 6));
    EXPECT_EQ(host.session().selection(), (TextRange{3, 8}));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(view, 0));
    EXPECT_EQ(host.session().selection(), (TextRange{0, 2}));
}

TEST(VeskTextView, ControlClickJumpsToADefinition)
{
    EditorHost host(QStringLiteral("if (TRUE) stats::median(\"x\")\n"));
    VeskTextView &view = host.textView();
    QList<HoverRequest> jumps;
    host.view->setOnJumpToDefinition([&](const HoverRequest &request) { jumps.append(request); });
    host.select({0, 0});

    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(view, 18));
    ASSERT_EQ(jumps.size(), 1);
    EXPECT_EQ(jumps[0].token, QStringLiteral("median"));
    EXPECT_EQ(jumps[0].qualifier, QStringLiteral("stats"));
    // The click was taken: the caret did not move.
    EXPECT_EQ(host.session().selection(), (TextRange{0, 0}));

    // A keyword or a string is an ordinary click.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(view, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(view, 25));
    EXPECT_EQ(jumps.size(), 1);
    EXPECT_NE(host.session().selection(), (TextRange{0, 0}));
}

// The caret's line is tinted over whatever lies under it: the plain
// background gets the tint as one colour, and the debugger's line keeps its
// own band beneath the tint.
TEST(VeskTextView, TheCaretLineTintsOverTheDebuggersLine)
{
    EditorHost host(QStringLiteral("a <- 1\nb <- 2\nc <- 3\n"));
    VeskTextView &view = host.textView();
    const auto background = [&](qint64 line) {
        const QImage shot = view.viewport()->grab().toImage();
        const QRectF row = view.lineRect(line).value_or(QRectF());
        return shot.pixelColor(QPoint(view.viewport()->width() - 4, int(row.center().y())));
    };
    const QColor plain = background(2);
    host.select({0, 0});
    host.settle();
    const QColor tinted = background(0);
    EXPECT_NE(tinted, plain);
    host.view->setDebugLine(2);
    host.select({7, 0});
    host.settle();
    const QColor debugTinted = background(1);
    EXPECT_NE(debugTinted, tinted) << "the debugger's band shows under the caret's tint";
    EXPECT_NE(debugTinted, plain);
}
