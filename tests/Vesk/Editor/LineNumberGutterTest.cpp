/*
 * Checks the line number gutter by grabbing it as an image and counting painted pixels in the row
 * of a line, since numbers and markers exist only as drawing. The text view supplies where each
 * line stands and the theme how tall a row is, so these tests also show that gutter and text
 * agree. Clicks and tooltips go in as events at the same rows. Rows here count from 0, while
 * breakpoints, the debug line and diagnostics count from 1.
 */
#include "EditorTestHost.h"

#include "Editor/LineNumberGutter.h"

#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;

namespace {

// What the gutter painted in a band of rows: the pixels unlike its
// background, and the darkest of them.
struct Ink {
    // Pixels that differ from the background, whatever their colour. The colour counters below
    // take a part of these.
    int count = 0;
    // Grey value from 0 to 255. It starts at the top, so a band with nothing painted keeps 255.
    int darkest = 255;
    int red = 0;
    int green = 0;
    int orange = 0;
};

// The band is in the gutter's own coordinates. Columns run from fromX up to but not including toX,
// and a negative toX means the full width.
Ink inkIn(const QImage &image, const QRectF &band, int fromX = 0, int toX = -1)
{
    Ink ink;
    // The top right pixel serves as the background, so nothing may be drawn in that corner of the
    // gutter.
    const QColor background = image.pixelColor(image.width() - 1, 0);
    const int right = toX < 0 ? image.width() : std::min(toX, image.width());
    // One pixel is left out at the top and one at the bottom, so that ink touching the border of a
    // neighbouring row is not counted. A band from 17 to 34 reads rows 18 to 32. Bands partly
    // outside the image are clipped.
    for (int y = std::max(0, int(band.top()) + 1); y < std::min(image.height(), int(band.bottom()) - 1); ++y) {
        for (int x = fromX; x < right; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == background)
                continue;
            ++ink.count;
            ink.darkest = std::min(ink.darkest, qGray(c.rgb()));
            // The three colour tests do not overlap: red needs a green part below 110, orange one
            // between 110 and 190, and green a low red part. A pixel is therefore counted for one
            // colour at most, and blended edge pixels may fit none.
            if (c.red() > 200 && c.green() < 110 && c.blue() < 110)
                ++ink.red;
            if (c.green() > 150 && c.red() < 120 && c.blue() < 140)
                ++ink.green;
            if (c.red() > 200 && c.green() > 110 && c.green() < 190 && c.blue() < 80)
                ++ink.orange;
        }
    }
    return ink;
}

QImage gutterImage(EditorHost &host)
{
    // Repaints the text at once, without waiting for the event loop, so that the gutter is drawn
    // from the view's present state.
    host.textView().repaint();
    return host.session().gutter()->grab().toImage();
}

QRectF rowOf(EditorHost &host, qint64 line)
{
    // Takes just the top of the line's rectangle and gives it the height of one row, so a wrapped
    // line yields its first row, the one with the number. value() throws when the view has no
    // rectangle for the line.
    const QRectF band = host.textView().lineRect(line).value();
    return {0, band.top(), qreal(host.session().gutter()->width()), host.session().theme().lineHeight()};
}

} // namespace

TEST(LineNumberGutter, NumbersEveryVisibleLineOnce)
{
    QString text = test::numberedLines(120);
    // Line 3 (0-based 2) wraps onto several rows.
    text.replace(QStringLiteral("v3 <- 3"), QStringLiteral("v3 <- c(") + QString(QStringLiteral("30, ")).repeated(40) +
                                                QStringLiteral("3)"));
    EditorHost host(text, CodeLanguage::r, EditorMode::document, test::editorConfiguration(), {420, 300});
    // Without a wrapped line the check for blank later rows would have nothing to look at and
    // would pass unnoticed.
    ASSERT_GT(host.session().document()->findBlockByNumber(2).layout()->lineCount(), 1);

    // -1 stands for the end of the scroll range, which is not known before the text is laid out.
    for (int scroll : {0, 40, -1}) {
        SCOPED_TRACE(testing::Message() << "scrolled to " << scroll);
        QScrollBar *bar = host.textView().verticalScrollBar();
        bar->setValue(scroll < 0 ? bar->maximum() : scroll);
        EditorHost::settle();
        const QImage image = gutterImage(host);
        const auto [first, last] = host.textView().visibleBlocks();
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            const QRectF band = host.textView().blockRect(block);
            // Rows cut off at the top or bottom edge are skipped, as the visible part of a number
            // there might hold no ink.
            if (band.top() >= 0 && band.top() + host.session().theme().lineHeight() <= image.height()) {
                EXPECT_GT(inkIn(image, rowOf(host, block.blockNumber())).count, 0) << "line " << block.blockNumber();
            }
            // A wrapped line's later rows stay blank.
            const qreal lineHeight = host.session().theme().lineHeight();
            // Starts one row below the line's top, past the number, and goes on while a full row
            // still fits in the block. A line that does not wrap has no such row.
            for (qreal top = band.top() + lineHeight; top + lineHeight <= band.bottom(); top += lineHeight)
                EXPECT_EQ(inkIn(image, QRectF(0, top, image.width(), lineHeight)).count, 0);
            if (block == last)
                break;
        }
    }
    // The empty line after the final line feed is numbered too.
    const qint64 lastLine = host.session().mirror().model().lineCount() - 1;
    EXPECT_EQ(host.textView().visibleBlocks().second.blockNumber(), lastLine);
    EXPECT_GT(inkIn(gutterImage(host), rowOf(host, lastLine)).count, 0);
}

TEST(LineNumberGutter, GrowsByADigitAtAHundredLines)
{
    EditorHost nine(test::numberedLines(8));
    EditorHost ninetyNine(test::numberedLines(98));
    EditorHost hundred(test::numberedLines(99));
    // The braces matter: with parentheses this would declare a function instead of a host.
    EditorHost empty{QString()};
    // The line feed at the end adds an empty line, so 8, 98 and 99 numbered lines make 9, 99 and
    // 100. Nine and ninety-nine lines give the same thickness, so the gutter keeps room for two
    // digits and the text does not shift at the tenth line.
    const int two = nine.session().gutter()->thickness();
    EXPECT_EQ(ninetyNine.session().gutter()->thickness(), two);
    EXPECT_GT(hundred.session().gutter()->thickness(), two);
    // The growth is bounded as well: a third digit may add no more than 9 pixels.
    EXPECT_LE(hundred.session().gutter()->thickness() - two, 9);
    // An empty document shows the number 1.
    EXPECT_GT(inkIn(gutterImage(empty), rowOf(empty, 0)).count, 0);

    // The font size moves the insets and the digits together.
    nine.view->setConfiguration(EditorConfiguration(20, 2, true, true, true, true));
    EXPECT_GT(nine.session().gutter()->thickness(), two);
}

TEST(LineNumberGutter, ClicksToggleBreakpoints)
{
    QString text = QStringLiteral("a <- 1\nb <- c(") + QString(QStringLiteral("1, ")).repeated(60) +
                   QStringLiteral("2)\nc <- 3\n");
    EditorHost host(text, CodeLanguage::r, EditorMode::document, test::editorConfiguration(), {400, 300});
    QList<int> toggled;
    host.view->setOnToggleBreakpoint([&](int line) { toggled.append(line); });
    LineNumberGutter *gutter = host.session().gutter();
    const qreal lineHeight = host.session().theme().lineHeight();
    // Clicks in the middle of the gutter's width, so that only the height decides which line is
    // meant.
    auto clickAt = [&](qreal y) { QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(gutter->width() / 2, int(y))); };

    clickAt(rowOf(host, 0).center().y());
    // Beside the wrapped line's second row.
    clickAt(host.textView().lineRect(1)->top() + lineHeight * 1.5);
    // Beside the empty line after the final line feed.
    clickAt(rowOf(host, 3).center().y());
    // Below the last line.
    clickAt(rowOf(host, 3).bottom() + 40);
    // The callback counts lines from 1. The click beside a wrapped row belongs to the line it
    // continues, 2, the empty last line counts as 4, and the click below the text reports nothing.
    EXPECT_EQ(toggled, (QList<int>{1, 2, 4}));

    EditorHost empty{QString()};
    QList<int> emptyToggled;
    empty.view->setOnToggleBreakpoint([&](int line) { emptyToggled.append(line); });
    const QRectF row = rowOf(empty, 0);
    QTest::mouseClick(empty.session().gutter(), Qt::LeftButton, {}, QPoint(5, int(row.center().y())));
    QTest::mouseClick(empty.session().gutter(), Qt::LeftButton, {}, QPoint(5, int(row.bottom() + 3)));
    EXPECT_EQ(emptyToggled, QList<int>{1});
}

TEST(LineNumberGutter, MarksBreakpointsTheDebuggerAndDiagnostics)
{
    EditorHost host(test::numberedLines(12));
    host.view->setBreakpoints({2, 3});
    host.view->setDebugLine(3);
    EditorDiagnostics diagnostics;
    diagnostics.lines.insert(5, QStringLiteral("unexpected symbol"));
    diagnostics.lines.insert(3, QStringLiteral("hidden by the arrow"));
    diagnostics.revision = 1;
    host.view->setDiagnostics(diagnostics);
    // Twelve characters from the start of row 7 reach past its line feed, so rows 7 and 8 are both
    // selected.
    host.select({host.session().mirror().model().lines().startOfLine(7), 12});
    EditorHost::settle();

    const QImage image = gutterImage(host);
    LineNumberGutter *gutter = host.session().gutter();
    // The inset divides the gutter: the arrow and the diagnostic mark stand to its left, while the
    // breakpoint is looked for from there on, where the numbers are.
    const int inset = int(gutter->leftInset());
    const Ink breakpoint = inkIn(image, rowOf(host, 1), inset);
    EXPECT_GT(breakpoint.red, 20);
    EXPECT_GT(inkIn(image, rowOf(host, 2), 0, inset - 2).green, 5);
    // The arrow takes the place of the diagnostic's mark on this row; the message is still
    // reachable through the tooltip below.
    EXPECT_EQ(inkIn(image, rowOf(host, 2), 0, inset - 2).orange, 0);
    EXPECT_GT(inkIn(image, rowOf(host, 4), 0, inset).orange, 5);
    EXPECT_EQ(inkIn(image, rowOf(host, 5), 0, inset).count, 0);
    // The selected lines' numbers are drawn in the stronger colour.
    EXPECT_LT(inkIn(image, rowOf(host, 7)).darkest, inkIn(image, rowOf(host, 9)).darkest);
    // Row 9 is not selected and serves as the reference. A lower grey value means stronger ink.
    EXPECT_LT(inkIn(image, rowOf(host, 8)).darkest, inkIn(image, rowOf(host, 9)).darkest);
    EXPECT_EQ(host.session().selectedLines(), (RLineRange{7, 8}));

    // The message shows as the row's tooltip, the arrow's row included.
    for (const auto &[line, message] : {std::pair{4, "unexpected symbol"}, std::pair{2, "hidden by the arrow"}}) {
        const QPoint at = rowOf(host, line).center().toPoint();
        // Sending the event directly avoids the wait before a tooltip shows. It needs the point in
        // both gutter and screen coordinates.
        QHelpEvent help(QEvent::ToolTip, at, gutter->mapToGlobal(at));
        QCoreApplication::sendEvent(gutter, &help);
        EXPECT_EQ(QToolTip::text(), QString::fromLatin1(message));
    }
    // The tooltip is shared by the whole application and would otherwise stay up after this test.
    QToolTip::hideText();
}
