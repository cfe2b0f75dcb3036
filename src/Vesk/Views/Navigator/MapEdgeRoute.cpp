#include "Views/Navigator/MapEdgeRoute.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace vesk::MapEdgeRoute {

namespace {

// Rows closer than this are passed as one: no room for a curve between.
constexpr qreal minChannel = 6;
// A turn costs as much as this much travel sideways: a straight way down
// is taken over a slightly shorter one that bends.
constexpr qreal turnCost = 24;
// How far a path keeps inside a gap from its edges, where the gap allows.
constexpr qreal air = 3;
constexpr int samples = 240;

QRectF grown(const QRectF &rect, qreal by)
{
    return rect.adjusted(-by, -by, by, by);
}

// Obstacles, grown by the clearance, whose heights overlap: one row the
// path passes at one x.
struct Strip {
    qreal top = 0;
    qreal bottom = 0;
    QList<QRectF> rects;
};

using Gap = std::pair<qreal, qreal>;

// Where a vertical line passes the strip within left … right.
QList<Gap> gaps(const Strip &strip, qreal left, qreal right)
{
    QList<QRectF> rects = strip.rects;
    std::sort(rects.begin(), rects.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
    QList<Gap> out;
    qreal from = left;
    for (const QRectF &rect : std::as_const(rects)) {
        if (rect.left() > from)
            out.append({from, std::min(rect.left(), right)});
        from = std::max(from, rect.right());
        if (from >= right)
            break;
    }
    if (from < right)
        out.append({from, right});
    return out;
}

bool meets(const QPainterPath &route, const QList<QRectF> &grownRects)
{
    for (int i = 0; i <= samples; ++i) {
        const QPointF at = route.pointAtPercent(qreal(i) / samples);
        for (const QRectF &rect : grownRects) {
            // A hair inside the clearance still counts as clear.
            if (grown(rect, -1).contains(at))
                return true;
        }
    }
    return false;
}

bool inside(qreal x, const QList<Gap> &within)
{
    return std::any_of(within.begin(), within.end(), [x](const Gap &g) { return x >= g.first && x <= g.second; });
}

// The x to pass each strip at, least travel and turns from `from` to `to`.
QList<qreal> passages(const QList<Strip> &strips, qreal from, qreal to, bool fromFixed, bool toFixed, qreal left,
                      qreal right)
{
    const qsizetype n = strips.size();
    QList<QList<qreal>> candidates(n);
    QList<QList<qreal>> cost(n);
    QList<QList<int>> previous(n);
    const auto step = [](qreal a, qreal b) { return std::abs(a - b) + (std::abs(a - b) > 0.01 ? turnCost : 0); };
    for (qsizetype i = 0; i < n; ++i) {
        const QList<Gap> open = gaps(strips[i], left, right);
        QList<qreal> &xs = candidates[i];
        // Fixed ends: the row beside a node's port is passed straight
        // through it, the only way that does not run along a border.
        const bool fixedHere = (i == 0 && fromFixed) || (i == n - 1 && toFixed);
        const qreal fixedX = i == 0 && fromFixed ? from : to;
        if (fixedHere && inside(fixedX, open)) {
            xs.append(fixedX);
        } else {
            const QList<qreal> before = i == 0 ? QList<qreal>{from} : candidates[i - 1];
            for (const Gap &gap : open) {
                const qreal inset = std::min(air, (gap.second - gap.first) / 2);
                const qreal lo = gap.first + inset;
                const qreal hi = gap.second - inset;
                xs << lo << hi << std::clamp(to, lo, hi);
                for (qreal x : before)
                    xs.append(std::clamp(x, lo, hi));
            }
            // No gap at all: straight through, the best there is.
            if (xs.isEmpty())
                xs = before;
        }
        cost[i].resize(xs.size());
        previous[i].resize(xs.size());
        for (qsizetype j = 0; j < xs.size(); ++j) {
            if (i == 0) {
                cost[i][j] = step(from, xs[j]);
                previous[i][j] = -1;
                continue;
            }
            qreal best = std::numeric_limits<qreal>::infinity();
            for (qsizetype k = 0; k < candidates[i - 1].size(); ++k) {
                const qreal c = cost[i - 1][k] + step(candidates[i - 1][k], xs[j]);
                if (c < best) {
                    best = c;
                    previous[i][j] = int(k);
                }
            }
            cost[i][j] = best;
        }
    }
    QList<qreal> out(n);
    if (n == 0)
        return out;
    qsizetype at = 0;
    qreal best = std::numeric_limits<qreal>::infinity();
    for (qsizetype j = 0; j < candidates[n - 1].size(); ++j) {
        const qreal c = cost[n - 1][j] + step(candidates[n - 1][j], to);
        if (c < best) {
            best = c;
            at = j;
        }
    }
    for (qsizetype i = n - 1; i >= 0; --i) {
        out[i] = candidates[i][at];
        at = previous[i][at];
    }
    return out;
}

} // namespace

QPointF port(const QRectF &node, bool top, const QList<QRectF> &obstacles, qreal inset)
{
    const qreal zoneTop = top ? node.top() - approach : node.bottom();
    const qreal zoneBottom = top ? node.top() : node.bottom() + approach;
    const qreal y = top ? node.top() : node.bottom();
    const qreal middle = node.center().x();
    QList<QRectF> over;
    for (const QRectF &obstacle : obstacles) {
        const QRectF rect = grown(obstacle, clearance);
        if (rect.bottom() > zoneTop && rect.top() < zoneBottom)
            over.append(rect);
    }
    const auto free = [&](qreal x) {
        return std::none_of(over.begin(), over.end(),
                            [x](const QRectF &r) { return x > r.left() && x < r.right(); });
    };
    if (free(middle))
        return {middle, y};
    const qreal lo = node.left() + inset;
    const qreal hi = node.right() - inset;
    // Beside what stands over it, with a little air where there is room.
    for (const qreal margin : {air, qreal(0)}) {
        std::optional<qreal> best;
        for (const QRectF &rect : std::as_const(over)) {
            for (const qreal x : {rect.left() - margin, rect.right() + margin}) {
                if (x < lo || x > hi || !free(x))
                    continue;
                if (!best || std::abs(x - middle) < std::abs(*best - middle))
                    best = x;
            }
        }
        if (best)
            return {*best, y};
    }
    return {middle, y};
}

QList<QPointF> waypoints(QPointF start, QPointF end, const QList<QRectF> &obstacles, qreal left, qreal right)
{
    if (end.y() <= start.y())
        return {start, end};
    QList<QRectF> between;
    for (const QRectF &obstacle : obstacles) {
        const QRectF rect = grown(obstacle, clearance);
        if (rect.bottom() > start.y() && rect.top() < end.y())
            between.append(rect);
    }
    if (!meets(path({start, end}), between))
        return {start, end};

    std::sort(between.begin(), between.end(), [](const QRectF &a, const QRectF &b) { return a.top() < b.top(); });
    QList<Strip> strips;
    for (const QRectF &rect : std::as_const(between)) {
        if (!strips.isEmpty() && rect.top() < strips.last().bottom + minChannel) {
            strips.last().bottom = std::max(strips.last().bottom, rect.bottom());
            strips.last().rects.append(rect);
        } else {
            strips.append({rect.top(), rect.bottom(), {rect}});
        }
    }
    for (Strip &strip : strips) {
        strip.top = std::max(strip.top, start.y());
        strip.bottom = std::min(strip.bottom, end.y());
    }
    // A row that begins within a turn's room of the start (ends within it
    // of the end) is passed in line with the port.
    const bool fromFixed = strips.first().top - start.y() < minChannel;
    const bool toFixed = end.y() - strips.last().bottom < minChannel;
    const QList<qreal> xs = passages(strips, start.x(), end.x(), fromFixed, toFixed, left, right);

    QList<QPointF> points{start};
    const auto add = [&](QPointF point) {
        if (point != points.last())
            points.append(point);
    };
    for (qsizetype i = 0; i < strips.size(); ++i) {
        add({xs[i], strips[i].top});
        add({xs[i], strips[i].bottom});
    }
    add(end);
    // A point in the middle of a straight run adds nothing.
    for (qsizetype i = points.size() - 2; i >= 1; --i) {
        if (points[i - 1].x() == points[i].x() && points[i].x() == points[i + 1].x())
            points.removeAt(i);
    }
    return points;
}

QList<QPointF> route(const QRectF &from, const QRectF &to, const QList<QRectF> &obstacles, qreal left, qreal right,
                     qreal inset)
{
    return waypoints(port(from, false, obstacles, inset), port(to, true, obstacles, inset), obstacles, left, right);
}

QPainterPath path(const QList<QPointF> &points)
{
    QPainterPath out;
    if (points.isEmpty())
        return out;
    out.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        if (a.x() == b.x()) {
            out.lineTo(b);
            continue;
        }
        const qreal d = (b.y() - a.y()) / 2;
        out.cubicTo(a + QPointF(0, d), b - QPointF(0, d), b);
    }
    return out;
}

} // namespace vesk::MapEdgeRoute
