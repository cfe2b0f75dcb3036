#include "Views/Navigator/MapEdgeRoute.h"

#include <gtest/gtest.h>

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
        QList<QRectF> kept;
        for (const QRectF &rect : c.obstacles)
            kept.append(rect.adjusted(-MapEdgeRoute::clearance + 1, 0, MapEdgeRoute::clearance - 1, 0));
        const std::optional<QPointF> hit = firstHit(path, kept);
        EXPECT_FALSE(hit.has_value()) << hit->x() << ", " << hit->y();
    }
}
