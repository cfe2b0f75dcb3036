#include "Views/Navigator/MapEdgeRoute.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vesk;

namespace {

// The first point of the drawn path inside an obstacle, if any.
std::optional<QPointF> firstHit(const QPainterPath &path, const QList<QRectF> &obstacles)
{
    for (int i = 0; i <= 1000; ++i) {
        const QPointF at = path.pointAtPercent(i / 1000.0);
        for (const QRectF &rect : obstacles) {
            if (rect.contains(at))
                return at;
        }
    }
    return std::nullopt;
}

// The obstacles as far as the path must keep from them, less a hair.
QList<QRectF> kept(const QList<QRectF> &obstacles)
{
    const qreal c = MapEdgeRoute::clearance - 1;
    QList<QRectF> out;
    for (const QRectF &rect : obstacles)
        out.append(rect.adjusted(-c, -c, c, c));
    return out;
}

} // namespace

// Edges pass the rows between through a gap, never under a node, so a
// parent with a child below it and a grandchild below that reads as two
// edges from the parent, not as a chain.
TEST(MapEdgeRoute, EdgesGoAroundTheNodesBetween)
{
    struct Case {
        const char *name;
        QPointF start;
        QPointF end;
        QList<QRectF> obstacles;
        // Whether it leaves the single S-curve to pass a row.
        bool turns;
    };
    const QList<QRectF> child{{40, 100, 80, 40}};
    const Case cases[] = {
        {"adjacent rows: one curve", {80, 40}, {200, 100}, {}, false},
        {"a node straight below: passed beside it", {80, 40}, {80, 200}, child, true},
        {"a row of nodes with gaps", {150, 40}, {150, 260},
         {{14, 100, 120, 40}, {142, 100, 120, 40}, {270, 100, 16, 40}}, true},
        {"a full row: round its end", {150, 40}, {150, 260}, {{14, 100, 272, 40}}, true},
        {"two rows between", {80, 40}, {90, 320}, {{40, 100, 80, 40}, {20, 200, 140, 40}, {170, 200, 60, 40}}, true},
        {"a row the curve misses: still one curve", {80, 40}, {90, 320}, {{200, 150, 80, 40}}, false},
        {"a row and a title close above it: passed as one", {80, 40}, {80, 240},
         {{14, 120, 40, 12}, {40, 140, 80, 40}}, true},
        {"neighbours of the start and the end are not in the way", {80, 40}, {200, 100},
         {{120, 0, 60, 45}, {20, 95, 60, 40}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPointF> points = MapEdgeRoute::waypoints(c.start, c.end, c.obstacles, 7, 293);
        EXPECT_EQ(points.size() > 2, c.turns);
        EXPECT_EQ(points.first(), c.start);
        EXPECT_EQ(points.last(), c.end);
        for (const QPointF &point : points) {
            EXPECT_GE(point.x(), 7);
            EXPECT_LE(point.x(), 293);
        }
        const QPainterPath path = MapEdgeRoute::path(points);
        EXPECT_EQ(path.pointAtPercent(1), c.end);
        const std::optional<QPointF> hit = firstHit(path, kept(c.obstacles));
        EXPECT_FALSE(hit.has_value()) << hit->x() << ", " << hit->y();
    }
}

// Where the nodes stand as the map stacks them, two of one step in one
// column among them: every edge leaves its input's bottom and ends on its
// node's top, at a point nothing stands over (a node of the row above, a
// step's title), and keeps its clearance from every other node and title
// on every side, so none runs along a border or through a label.
TEST(MapEdgeRoute, EdgesEndOnTheirNodeAndKeepClearOfBordersAndTitles)
{
    struct Case {
        const char *name;
        QRectF from;
        QRectF to;
        QList<QRectF> obstacles;
        // Where the end lands on the node's top: its middle, or not.
        bool middle;
    };
    // A step of two rows, 22 apart: u and v, then w under u.
    const QRectF u{14, 120, 120, 36}, v{142, 120, 100, 36}, w{14, 178, 90, 36};
    const QRectF stepTitle{14, 101, 40, 13};
    const Case cases[] = {
        {"into the second row, under a node of the first", {30, 30, 100, 36}, w, {u, v, stepTitle}, true},
        {"out of the first row, past the node under it", {14, 30, 100, 36}, {150, 260, 80, 36},
         {{14, 88, 100, 36}, {122, 30, 100, 36}}, true},
        {"under a step's title: beside its words", {150, 20, 80, 36}, {14, 120, 70, 36}, {stepTitle}, false},
        {"the next row straight below: one curve", {14, 30, 100, 36}, {40, 120, 90, 36}, {stepTitle}, true},
        {"two steps down, through both rows of the step between", {150, 20, 80, 36}, {60, 260, 80, 36},
         {u, v, w, stepTitle, {14, 241, 40, 13}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPointF> points = MapEdgeRoute::route(c.from, c.to, c.obstacles, 7, 293, 10);
        const QPointF start = points.first();
        const QPointF end = points.last();
        EXPECT_EQ(start.y(), c.from.bottom());
        EXPECT_GE(start.x(), c.from.left() + 10);
        EXPECT_LE(start.x(), c.from.right() - 10);
        EXPECT_EQ(end.y(), c.to.top());
        EXPECT_GE(end.x(), c.to.left() + 10);
        EXPECT_LE(end.x(), c.to.right() - 10);
        EXPECT_EQ(end.x() == c.to.center().x(), c.middle) << end.x();
        const QPainterPath path = MapEdgeRoute::path(points);
        const std::optional<QPointF> hit = firstHit(path, kept(c.obstacles));
        EXPECT_FALSE(hit.has_value()) << hit->x() << ", " << hit->y();
        // The arrowhead over the end is clear too.
        const QRectF chevron(end.x() - 3.5, end.y() - 5, 7, 5);
        for (const QRectF &rect : kept(c.obstacles))
            EXPECT_FALSE(rect.intersects(chevron)) << rect.x() << ", " << rect.y();
        for (const QPointF &point : points) {
            EXPECT_GE(point.x(), 7);
            EXPECT_LE(point.x(), 293);
        }
    }
}

// A port is the middle of its edge unless something stands within the
// approach over (under) it; then the nearest clear point away from the
// corners; the middle again when there is none.
TEST(MapEdgeRoute, PortsAvoidWhatStandsOverThem)
{
    const QRectF node{100, 100, 100, 40};
    struct Case {
        const char *name;
        bool top;
        QList<QRectF> obstacles;
        qreal x;
    };
    const Case cases[] = {
        {"nothing near", true, {}, 150},
        {"far above", true, {{100, 40, 100, 40}}, 150},
        {"a title over the left half", true, {{100, 90, 60, 6}}, 168},
        {"a node over the right half, below", false, {{140, 150, 80, 30}}, 132},
        {"covered whole", true, {{60, 80, 200, 15}}, 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF port = MapEdgeRoute::port(node, c.top, c.obstacles, 10);
        EXPECT_EQ(port, QPointF(c.x, c.top ? node.top() : node.bottom()));
    }
}
