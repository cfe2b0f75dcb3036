/*
 * Checks how a plot's geometry is decoded from JSON and how it then maps between data and view
 * coordinates. The decoding tests build a small JSON text, a panel plus optional further members,
 * and look at what survives: a bad panel costs the whole geometry, while bad points, axes or flags
 * only fall back to an empty or default state. The mapping test decodes panels with round numbers
 * and converts positions in both directions, on linear and logarithmic axes, so that the expected
 * values can be worked out by hand.
 */
#include "Plots/PlotGeometry.h"

#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

JSONValue parsed(const char *json)
{
    // A text that does not parse fails the test here, and the default value returned lets the
    // caller carry on without reading an empty result.
    auto value = JSONValue::parse(QByteArray(json));
    EXPECT_HAS_VALUE(value) << json;
    return value ? *value : JSONValue();
}

// A valid panel with the given members spliced in after it.
std::optional<PlotGeometry> decode(const char *panel, const char *rest = "")
{
    // The rest is pasted in as raw text, so it has to bring its own leading comma.
    const QByteArray json = QByteArray("{\"panel\":") + panel + rest + "}";
    return PlotGeometry::fromJson(parsed(json.constData()));
}

constexpr const char *goodPanel = R"({"usr":[0,10,0,100],"region":[0.1,0.95,0.1,0.9],"xlim":[0,10],"ylim":[0,100]})";

TEST(PlotGeometry, PanelRules)
{
    struct Case {
        const char *name;
        const char *panel;
        bool valid;
    };
    // The region may overshoot the unit square slightly: -0.005 and 1.005 pass, 1.02 does not. Its
    // ends may come in either order but must differ, as must those of usr.
    const Case cases[] = {
        {"good", goodPanel, true},
        {"usr of 3", R"({"usr":[0,10,0],"region":[0,1,0,1],"xlim":[0,1],"ylim":[0,1]})", false},
        {"usr of 5", R"({"usr":[0,10,0,1,2],"region":[0,1,0,1],"xlim":[0,1],"ylim":[0,1]})", false},
        {"string in usr", R"({"usr":[0,"10",0,1],"region":[0,1,0,1],"xlim":[0,1],"ylim":[0,1]})", false},
        {"equal usr ends", R"({"usr":[1,1,0,10],"region":[0,1,0,1],"xlim":[0,1],"ylim":[0,1]})", false},
        {"region slightly outside", R"({"usr":[0,1,0,1],"region":[-0.005,1.005,0,1],"xlim":[0,1],"ylim":[0,1]})", true},
        {"region reversed", R"({"usr":[0,1,0,1],"region":[0.95,0.1,0.1,0.9],"xlim":[0,1],"ylim":[0,1]})", true},
        {"region too wide", R"({"usr":[0,1,0,1],"region":[0,1.02,0,1],"xlim":[0,1],"ylim":[0,1]})", false},
        {"region empty", R"({"usr":[0,1,0,1],"region":[0.5,0.5,0,1],"xlim":[0,1],"ylim":[0,1]})", false},
        {"xlim missing", R"({"usr":[0,1,0,1],"region":[0,1,0,1],"ylim":[0,1]})", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.panel).has_value(), c.valid) << c.name;
    EXPECT_FALSE(PlotGeometry::fromJson(nullptr));
    EXPECT_FALSE(PlotGeometry::fromJson(parsed("[1]")));
    EXPECT_FALSE(PlotGeometry::fromJson(parsed(R"({"panel":3})")));

    // Swapped region ends are put in order, so both panels give the same plot rectangle.
    const auto reversed = decode(R"({"usr":[0,1,0,1],"region":[0.95,0.1,0.1,0.9],"xlim":[0,1],"ylim":[0,1]})");
    const auto straight = decode(R"({"usr":[0,1,0,1],"region":[0.1,0.95,0.1,0.9],"xlim":[0,1],"ylim":[0,1]})");
    const QRectF image(0, 0, 400, 300);
    EXPECT_EQ(reversed->plotRect(image), straight->plotRect(image));
    EXPECT_DOUBLE_EQ(straight->region().width(), 0.85);
}

TEST(PlotGeometry, PointsBarsAxesAndFlags)
{
    // An index list that is too short is used as far as it goes: the first point gets 5, the
    // others their positions counted from 1, which are 2 and 3.
    auto g = decode(goodPanel, R"(,"points":{"x":[1,2,3],"y":[4,5,6],"index":[5],"series":[1,2,2]})");
    ASSERT_HAS_VALUE(g);
    ASSERT_EQ(g->points().size(), 3);
    EXPECT_EQ(g->points()[0].index, 5);
    EXPECT_EQ(g->points()[1].index, 2);
    EXPECT_EQ(g->points()[2].index, 3);
    EXPECT_EQ(g->seriesCount(), 2);

    // Coordinates of unequal length, or with a null among them, drop all the points but keep the
    // geometry.
    EXPECT_TRUE(decode(goodPanel, R"(,"points":{"x":[1,2,3],"y":[4,5]})")->points().isEmpty());
    EXPECT_TRUE(decode(goodPanel, R"(,"points":{"x":[1,null],"y":[4,5]})")->points().isEmpty());
    // One null discards the whole index list, the valid 7 included, so the first point falls back
    // to position 1.
    g = decode(goodPanel, R"(,"points":{"x":[1,2],"y":[4,5],"index":[7,null]})");
    EXPECT_EQ(g->points()[0].index, 1);
    // Fractions are cut off towards zero, not rounded.
    g = decode(goodPanel, R"(,"points":{"x":[1,2],"y":[4,5],"index":[2.9,-2.9]})");
    EXPECT_EQ(g->points()[0].index, 2);
    EXPECT_EQ(g->points()[1].index, -2);
    // Too large for an integer index, so the position is used instead.
    g = decode(goodPanel, R"(,"points":{"x":[1],"y":[4],"index":[1e300]})");
    EXPECT_EQ(g->points()[0].index, 1);
    EXPECT_EQ(decode(goodPanel)->seriesCount(), 0);

    // A label that is not a string leaves its bar unlabelled and the other bars untouched. Bars
    // count from 0, unlike points.
    g = decode(goodPanel, R"(,"bars":{"x0":[0,1,2],"x1":[1,2,3],"y0":[0,0,0],"y1":[3,4,5],"labels":["a",1,null],"histogram":true})");
    ASSERT_EQ(g->bars().size(), 3);
    EXPECT_EQ(g->bars()[0].label, QStringLiteral("a"));
    EXPECT_FALSE(g->bars()[1].label);
    EXPECT_FALSE(g->bars()[2].label);
    EXPECT_EQ(g->bars()[2].index, 2);
    EXPECT_TRUE(g->isHistogram());

    // Two ticks with one label make the axis unusable, and kinds are matched with their exact
    // case.
    g = decode(goodPanel, R"(,"xaxis":{"kind":"category","at":[1,2],"labels":["a"]},"yaxis":{"kind":"Numeric"})");
    EXPECT_EQ(g->xAxis().kind(), PlotGeometry::Axis::Kind::None);
    EXPECT_EQ(g->yAxis().kind(), PlotGeometry::Axis::Kind::None);
    // Here the counts agree; the label that is not a string becomes empty, which keeps the later
    // labels on their ticks.
    g = decode(goodPanel, R"(,"xaxis":{"kind":"category","at":[1,2],"labels":["a",3],"discrete":true},"yaxis":{"kind":"numeric"})");
    EXPECT_EQ(g->xAxis(), PlotGeometry::Axis::category({1, 2}, {"a", ""}, true));
    EXPECT_EQ(g->yAxis().kind(), PlotGeometry::Axis::Kind::Numeric);

    // Only a JSON true switches zooming on; the string and the number 1 do not.
    EXPECT_FALSE(decode(goodPanel, R"(,"zoomable":"true")")->zoomable());
    EXPECT_FALSE(decode(goodPanel, R"(,"zoomable":1)")->zoomable());
    EXPECT_TRUE(decode(goodPanel, R"(,"zoomable":true)")->zoomable());
}

TEST(PlotGeometry, Mapping)
{
    const auto g = decode(R"({"usr":[0,10,0,100],"region":[0,1,0,1],"xlim":[0,10],"ylim":[0,100]})");
    const QRectF image(0, 0, 400, 300);
    EXPECT_EQ(g->plotRect(image), image);
    // View y grows downwards, so the data origin lands at the bottom left.
    EXPECT_EQ(g->viewPoint(0, 0, image), QPointF(0, 300));
    const auto data = g->dataPoint(QPointF(200, 150), image);
    ASSERT_HAS_VALUE(data);
    EXPECT_DOUBLE_EQ(data->first, 5);
    EXPECT_DOUBLE_EQ(data->second, 50);

    const auto inset = decode(goodPanel);
    const QRectF plot = inset->plotRect(image);
    // Positions up to half a view point outside the plot still count as inside.
    EXPECT_HAS_VALUE(inset->dataPoint(QPointF(plot.left() - 0.4, plot.center().y()), image));
    EXPECT_FALSE(inset->dataPoint(QPointF(plot.left() - 0.6, plot.center().y()), image));

    // On a log axis usr holds base-10 exponents: the middle of 0 to 2 is 1, which is the data
    // value 10. Zero has no logarithm and therefore no view position.
    const auto logX = decode(R"({"usr":[0,2,0,1],"region":[0,1,0,1],"xlim":[1,100],"ylim":[0,1],"xlog":true})");
    EXPECT_FALSE(logX->viewPoint(0, 0.5, image));
    const auto back = logX->dataPoint(QPointF(200, 150), image);
    EXPECT_NEAR(back->first, 10, 1e-9);
    const auto view = logX->viewPoint(10, 0.5, image);
    EXPECT_NEAR(view->x(), 200, 1e-9);

    // The bar's top at 150 is cut to the visible 100, so it fills the full height; x 2 to 4
    // becomes 80 to 160.
    const PlotGeometry::Bar bar{2, 4, 0, 150, std::nullopt, 0};
    EXPECT_EQ(g->viewRect(bar, image), QRectF(80, 0, 80, 300));

    // Scaled by 0.5 to 100 by 50 and centred, which leaves 25 above and below. An empty size, as
    // in the next case, yields the whole target.
    EXPECT_EQ(PlotGeometry::aspectFit(QSizeF(200, 100), QRectF(0, 0, 100, 100)), QRectF(0, 25, 100, 50));
    EXPECT_EQ(PlotGeometry::aspectFit(QSizeF(0, 100), QRectF(0, 0, 100, 100)), QRectF(0, 0, 100, 100));
}

} // namespace
