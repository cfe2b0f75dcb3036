// Hit testing, read-outs, tooltips, drag selections and zoom limits over
// hand-made geometries whose plot region is easy to reason about.
#include "Plots/PlotGeometry.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;
using Axis = PlotGeometry::Axis;
using Hit = PlotGeometry::Hit;

namespace {

// The image is 500 × 400 view points; the plot region spans x 50…450 and
// y 50…350 (region 0.1…0.9 by 0.125…0.875), usr 0…100 on both axes.
const QRectF image(0, 0, 500, 400);
// QRectF takes a corner and a size, not two corners: 0.1 plus 0.8 gives the right end 0.9, and
// 0.125 plus 0.75 gives 0.875.
const QRectF region(0.1, 0.125, 0.8, 0.75);

// Defaults for a plain linear plot, so that a test sets only what it is about. The usr spans are
// what the region's edges show, as exponents on a log axis; the window holds the limits in data
// units. A test that changes one usually has to change the other to match.
struct Spec {
    PlotSpan usrX{0, 100};
    PlotSpan usrY{0, 100};
    PlotZoom window{{0, 100}, {0, 100}};
    bool xLog = false;
    bool yLog = false;
    Axis xAxis = Axis::numeric();
    Axis yAxis = Axis::numeric();
    QList<PlotGeometry::Point> points;
    QList<PlotGeometry::Bar> bars;
    bool horizontal = false;
    bool histogram = false;
    bool zoomable = true;
};

PlotGeometry make(const Spec &s)
{
    return PlotGeometry(s.usrX, s.usrY, region, s.window, s.xLog, s.yLog, s.xAxis, s.yAxis, s.points, false, s.bars,
                        s.horizontal, s.histogram, s.zoomable);
}

// A point at view position (vx, vy) on the linear 0…100 axes.
PlotGeometry::Point at(double vx, double vy, qint64 index, qint64 series = 1)
{
    // Inverts the mapping: 400 view points for 100 units make 4 per unit across, 300 make 3 per
    // unit upwards, and y is flipped. View (208, 200) is therefore data (39.5, 50).
    return {(vx - 50) / 4, (350 - vy) / 3, index, series};
}

PlotGeometry::Bar bar(double x0, double x1, double y0, double y1, qint64 index,
                      std::optional<QString> label = std::nullopt)
{
    // The aggregate takes the label before the index, the reverse of this helper's parameters.
    return {x0, x1, y0, y1, std::move(label), index};
}

PlotGeometry pointsOnly(QList<PlotGeometry::Point> points)
{
    Spec s;
    s.points = std::move(points);
    return make(s);
}

std::optional<qint64> pointIndex(const std::optional<Hit> &hit)
{
    // Empty for a miss and also for a bar, so a hit of the wrong kind fails the comparison instead
    // of dereferencing null.
    return hit && hit->asPoint() ? std::optional(hit->asPoint()->point.index) : std::nullopt;
}

std::optional<qint64> barIndex(const std::optional<Hit> &hit)
{
    return hit && hit->asBar() ? std::optional(hit->asBar()->bar.index) : std::nullopt;
}

} // namespace

TEST(PlotInteraction, HitTesting)
{
    const QPointF pointer(200, 200);
    {
        Spec s;
        // Distances of 8 and 5, with the nearer point listed second, so list order alone cannot
        // give the right answer.
        s.points = {at(208, 200, 1), at(205, 200, 2)};
        EXPECT_EQ(pointIndex(make(s).hit(pointer, image, 12)), 2) << "the nearer point wins";
        s.points = {at(205, 200, 1), at(195, 200, 2)};
        EXPECT_EQ(pointIndex(make(s).hit(pointer, image, 12)), 1) << "a tie goes to the earlier point";
        s.points = {at(212, 200, 1)};
        EXPECT_EQ(pointIndex(make(s).hit(pointer, image, 12)), 1) << "exactly the radius";
        s.points = {at(212.01, 200, 1)};
        EXPECT_EQ(make(s).hit(pointer, image, 12), std::nullopt) << "just beyond the radius";
        // Besides the point itself the hit carries its view position, which is checked here.
        const auto hit = (pointsOnly({at(205, 200, 7)})).hit(pointer, image, 12);
        ASSERT_TRUE(hit && hit->asPoint());
        EXPECT_NEAR(hit->asPoint()->at.x(), 205, 1e-9);
    }
    {
        // A point at the region's left edge, the pointer 10 points outside.
        Spec s;
        // Points are reachable from outside the region as long as they lie within the radius: 10
        // is less than 12.
        s.points = {at(50, 200, 1)};
        s.bars = {bar(0, 10, 0, 50, 0)};
        EXPECT_EQ(pointIndex(make(s).hit(QPointF(40, 200), image, 12)), 1);
        s.points.clear();
        EXPECT_EQ(make(s).hit(QPointF(40, 200), image, 12), std::nullopt) << "bars only inside the region";
    }
    {
        Spec s;
        // x 10…20 is view 90…130; y 0…30 is view 350…260.
        s.bars = {bar(10, 20, 0, 30, 0), bar(15, 25, 0, 60, 1), bar(40, 50, 0, 10, 2)};
        EXPECT_EQ(barIndex(make(s).hit(QPointF(100, 300), image, 12)), 0) << "inside the first bar";
        // x 15 to 25 is view 110 to 150, so at 125 the pointer is inside both of the first two
        // bars.
        EXPECT_EQ(barIndex(make(s).hit(QPointF(125, 300), image, 12)), 0) << "overlapping bars: the first";
        // This bar spans view x 210 to 250 but ends at y 320. The pointer at y 100 is far above it
        // and still finds it, because the whole column counts.
        EXPECT_EQ(barIndex(make(s).hit(QPointF(215, 100), image, 12)), 2) << "the column above a short bar";
        EXPECT_EQ(make(s).hit(QPointF(300, 100), image, 12), std::nullopt) << "no bar's column";
        // With horizontal bars the row takes the place of the column: the bar ends at view x 170,
        // and the pointer at 400 still finds it.
        s.horizontal = true;
        s.bars = {bar(0, 30, 10, 20, 0)};
        // y 10…20 is view 320…290; the row to the right of the bar.
        EXPECT_EQ(barIndex(make(s).hit(QPointF(400, 300), image, 12)), 0);
    }
    {
        // y = 0 cannot be drawn on a log axis.
        Spec s;
        s.yLog = true;
        // Exponents from -1 to 2 match the window's 0.1 to 100.
        s.usrY = {-1, 2};
        s.window = {{0, 100}, {0.1, 100}};
        // The pointer is on the region's bottom edge, where a zero would be expected on a linear
        // axis; the point has to be skipped, not placed there.
        s.points = {{50, 0, 1, 1}};
        EXPECT_EQ(make(s).hit(QPointF(250, 350), image, 12), std::nullopt);
        // The value 1 has exponent 0, a third of the way from -1 to 2, which puts it at view y
        // 250.
        s.points = {{50, 1, 2, 1}};
        EXPECT_EQ(pointIndex(make(s).hit(QPointF(250, 250), image, 12)), 2);
    }
}

TEST(PlotInteraction, Readouts)
{
    Spec s;
    // 0…100 over 400 points: a resolution of 0.25, so one decimal.
    const PlotGeometry numeric = make(s);
    const auto readout = numeric.readout(QPointF(50 + 12.3456 * 4, 200), image);
    ASSERT_HAS_VALUE(readout);
    EXPECT_EQ(readout->x, "12.3");
    // Just outside the edge but within the half-point tolerance: the data value -0.01 is shown
    // without a minus sign.
    EXPECT_EQ(numeric.readout(QPointF(50 - 0.04, 200), image)->x, "0.0");
    EXPECT_EQ(numeric.readout(QPointF(20, 200), image), std::nullopt) << "outside the region";

    // 48 is 2 away from the tick at 50, well within half the gap of 40, so the discrete axis reads
    // that tick's label.
    s.xAxis = Axis::category({10, 50, 90}, {"low", "mid", "high"}, true);
    s.yAxis = Axis::category({10, 50}, {"a", "b"}, false);
    const auto named = make(s).readout(QPointF(50 + 48 * 4, 200), image);
    ASSERT_HAS_VALUE(named);
    EXPECT_EQ(named->x, "mid");
    EXPECT_EQ(named->y, std::nullopt) << "a category axis that is not discrete reads nothing";
    // With neither axis giving a text there is no read-out at all, rather than one with two empty
    // parts.
    s.xAxis = Axis::category({10}, {"x"}, false);
    EXPECT_EQ(make(s).readout(QPointF(200, 200), image), std::nullopt);
    s.xAxis = Axis::none();
    s.yAxis = Axis::none();
    EXPECT_EQ(make(s).readout(QPointF(200, 200), image), std::nullopt);
}

TEST(PlotInteraction, Tooltips)
{
    Spec s;
    // Two different series make the title name the series; the plot with a single series further
    // down shows only the point's number.
    s.points = {at(100, 100, 17, 2), at(200, 200, 3, 1)};
    s.xAxis = Axis::category({0, 25}, {"none", "quarter"}, true);
    const PlotGeometry two = make(s);
    // The hit is built by hand, so the tooltip's text is tested apart from hit testing. Its x of
    // 25 lies on a labelled tick, while y is numeric and is formatted as a value.
    const auto point = two.tooltip(Hit::point(PlotGeometry::Point{25, 2.5, 17, 2}, {}));
    EXPECT_EQ(point.title, QString::fromUtf8("Series 2 \u00B7 #17"));
    ASSERT_EQ(point.lines.size(), 2);
    EXPECT_EQ(point.lines[0].label, "x");
    EXPECT_EQ(point.lines[0].value, "quarter") << "a tick's label";
    EXPECT_EQ(point.lines[1].value, "2.5");
    EXPECT_EQ((pointsOnly({at(1, 1, 4)})).tooltip(Hit::point({1, 2, 4, 1}, {})).title, "#4");

    Spec bars;
    // Bar indices start at 0 but the fallback title counts from 1; a bar with its own label uses
    // that as the title.
    bars.bars = {bar(0, 1, 0, 5, 0), bar(1, 2, 0, 3, 1, QString("two"))};
    const PlotGeometry chart = make(bars);
    const auto first = chart.tooltip(Hit::bar(bars.bars[0], {}));
    EXPECT_EQ(first.title, "Bar 1");
    EXPECT_EQ(first.lines, QList<PlotGeometry::Tooltip::Line>({{"Value", "5"}}));
    EXPECT_EQ(chart.tooltip(Hit::bar(bars.bars[1], {})).title, "two");

    bars.histogram = true;
    // The first bar's ends are reversed, and the title still puts the smaller one first. Whole
    // heights, 4 and 7, are taken as counts.
    bars.bars = {bar(20, 10, 0, 4, 0), bar(20, 30, 0, 7, 1)};
    const auto counted = make(bars).tooltip(Hit::bar(bars.bars[0], {}));
    EXPECT_EQ(counted.title, QString::fromUtf8("10 \u2013 20"));
    EXPECT_EQ(counted.lines[0].label, "Count");
    // One fractional height anywhere makes the whole histogram a density: the second bar changes,
    // and the first bar's label follows.
    bars.bars[1].y1 = 0.7;
    EXPECT_EQ(make(bars).tooltip(Hit::bar(bars.bars[0], {})).lines[0].label, "Density");
}

TEST(PlotInteraction, Selections)
{
    const PlotGeometry g = make(Spec{});
    // A narrow drag becomes a band across the whole region.
    EXPECT_EQ(g.selection({200, 100}, {203, 140}, image, 6), QRectF(50, 100, 400, 40));
    // The same in the other direction: 3 high is below the minimum of 6, so the band takes the
    // full height.
    EXPECT_EQ(g.selection({200, 100}, {240, 103}, image, 6), QRectF(200, 50, 40, 300));
    // Below the minimum both ways, so there is nothing to widen and no selection.
    EXPECT_EQ(g.selection({200, 100}, {203, 103}, image, 6), std::nullopt);
    // Released far outside: only the part inside the region.
    EXPECT_EQ(g.selection({400, 300}, {900, 900}, image, 6), QRectF(400, 300, 50, 50));
    // This drag ends before it reaches the region, which starts at 50, so nothing is left after
    // clipping.
    EXPECT_EQ(g.selection({0, 0}, {20, 20}, image, 6), std::nullopt);
}

TEST(PlotInteraction, Zoom)
{
    const PlotGeometry g = make(Spec{});
    // A full-width band keeps x.
    const auto band = g.zoom(QRectF(50, 125, 400, 75), image);
    ASSERT_HAS_VALUE(band);
    // Compared exactly, because an untouched axis keeps its window instead of being calculated
    // back from view positions.
    EXPECT_EQ(band->x, PlotSpan(0, 100));
    // View y 200 is (350 - 200) / 3 = 50 and y 125 is 75; the lower limit comes first although it
    // lies further down.
    EXPECT_NEAR(band->y.from, 50, 1e-9);
    EXPECT_NEAR(band->y.to, 75, 1e-9);
    EXPECT_EQ(g.zoom(QRectF(50, 50, 400, 300), image), std::nullopt) << "the whole area";
    // Both side edges are 0.4 inside the region, so this still counts as the whole area and not as
    // a zoom.
    EXPECT_EQ(g.zoom(QRectF(50.4, 50, 399.2, 300), image), std::nullopt) << "within half a point";

    // R's extension: usr 1.08 times the limits.
    Spec extended;
    extended.usrX = {-4, 104};
    // The rectangle covers 23 to 77 in usr units. The answer is 25 to 75, because R will add 4
    // percent on each side again: 0.04 times 50 is 2. Without taking that out, the plot would show
    // more than was selected.
    const auto middle = make(extended).zoom(QRectF(150, 50, 200, 300), image);
    ASSERT_HAS_VALUE(middle);
    EXPECT_NEAR(middle->x.from, 25, 1e-9);
    EXPECT_NEAR(middle->x.to, 75, 1e-9);
    EXPECT_EQ(middle->y, PlotSpan(0, 100));

    Spec unzoomable;
    unzoomable.zoomable = false;
    EXPECT_EQ(make(unzoomable).zoom(QRectF(150, 50, 200, 300), image), std::nullopt);

    // A log axis zooms in logarithms and answers in data units.
    Spec log;
    log.xLog = true;
    // Here usr equals the limits' exponents, so there is no extension to remove. 400 view points
    // for 4 decades make 100 each, and view x 150 to 250 is exponent 1 to 2.
    log.usrX = {0, 4};
    log.window = {{1, 10000}, {0, 100}};
    const auto decades = make(log).zoom(QRectF(150, 50, 100, 300), image);
    ASSERT_HAS_VALUE(decades);
    EXPECT_NEAR(decades->x.from, 10, 1e-9);
    EXPECT_NEAR(decades->x.to, 100, 1e-9);

    // Too narrow for doubles to tell the limits apart.
    Spec narrow;
    // The selection is 1e-6 view points wide, about 2.5e-13 units, while neighbouring doubles near
    // 1e9 are about 1.2e-7 apart.
    narrow.usrX = {1e9, 1e9 + 1e-4};
    narrow.window = {{1e9, 1e9 + 1e-4}, {0, 100}};
    EXPECT_EQ(make(narrow).zoom(QRectF(150, 50, 1e-6, 300), image), std::nullopt);
}

#include "Plots/PlotCalloutPlacement.h"

TEST(PlotInteraction, CalloutPlacement)
{
    // The call-out sits 12 away from its anchor and stays 4 inside the image, so its right edge
    // may reach 396. The last check meets that exactly: 284 + 12 + 100.
    const QRectF image(0, 0, 400, 300);
    const QSizeF size(100, 40);
    // The measured size decides which side is used; the call-out's own size then gives the
    // rectangle. The two differ only where a case needs them to.
    struct Case {
        const char *name;
        QPointF anchor;
        QSizeF measured;
        QRectF expected;
    };
    // For the flipped case, 350 + 12 + 100 is 462 and beyond 396, so the left edge becomes 350 -
    // 12 - 100 = 238. Downwards, 280 + 12 + 40 exceeds 296 and the top becomes 228. A width of 300
    // at 200 fits on neither side, and then the right side is kept.
    const Case cases[] = {
        {"right and below", {100, 100}, size, QRectF(112, 112, 100, 40)},
        {"flipped left near the right edge", {350, 100}, size, QRectF(238, 112, 100, 40)},
        {"flipped above near the bottom", {100, 280}, size, QRectF(112, 228, 100, 40)},
        {"both flipped", {350, 280}, size, QRectF(238, 228, 100, 40)},
        {"too wide for either side goes right", {200, 100}, QSizeF(300, 40), QRectF(212, 112, 100, 40)},
        // 140 × 44 before the first measurement: 100 + 12 + 140 > 396 flips,
        // though the call-out itself would fit.
        {"the first layout's size", {260, 100}, PlotCalloutPlacement::firstSize, QRectF(148, 112, 100, 40)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlotCalloutPlacement::place(c.anchor, image, c.measured, size), c.expected) << c.name;
    // Exactly at the margin still fits on the right.
    EXPECT_EQ(PlotCalloutPlacement::place({284, 10}, image, size, size).left(), 296);
}
