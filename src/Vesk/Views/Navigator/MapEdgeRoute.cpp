#include "Views/Navigator/MapEdgeRoute.h"

#include <algorithm>
#include <cmath>

namespace vesk::MapEdgeRoute {

namespace {

// Obstacles whose heights overlap, as one horizontal strip.
struct Strip {
    qreal top = 0;
    qreal bottom = 0;
    QList<QRectF> rects;
};

QList<Strip> strips(QList<QRectF> rects)
{
    std::sort(rects.begin(), rects.end(), [](const QRectF &a, const QRectF &b) { return a.top() < b.top(); });
    QList<Strip> out;
    for (const QRectF &rect : rects) {
        if (!out.isEmpty() && rect.top() <= out.last().bottom) {
            out.last().bottom = std::max(out.last().bottom, rect.bottom());
            out.last().rects.append(rect);
        } else {
            out.append({rect.top(), rect.bottom(), {rect}});
        }
    }
    return out;
}

// The x nearest `wanted` where a vertical line passes the strip clear of
// its rectangles, widened by the clearance, within left … right.
qreal passage(const Strip &strip, qreal wanted, qreal left, qreal right)
{
    QList<QRectF> rects = strip.rects;
    std::sort(rects.begin(), rects.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
    qreal best = wanted;
    qreal bestDistance = -1;
    qreal from = left;
    const auto consider = [&](qreal a, qreal b) {
        if (b < a)
            return;
        const qreal x = std::clamp(wanted, a, b);
        const qreal distance = std::abs(x - wanted);
        if (bestDistance < 0 || distance < bestDistance) {
            best = x;
            bestDistance = distance;
        }
    };
    for (const QRectF &rect : std::as_const(rects)) {
        consider(from, rect.left() - clearance);
        from = std::max(from, rect.right() + clearance);
    }
    consider(from, right);
    // No gap at all: straight through, as before.
    return bestDistance < 0 ? wanted : best;
}

} // namespace

QList<QPointF> waypoints(QPointF start, QPointF end, const QList<QRectF> &obstacles, qreal left, qreal right)
{
    QList<QRectF> between;
    for (const QRectF &rect : obstacles) {
        if (rect.bottom() > start.y() && rect.top() < end.y())
            between.append(rect);
    }
    QList<QPointF> points{start};
    const qreal span = end.y() - start.y();
    for (const Strip &strip : strips(between)) {
        const qreal top = std::max(strip.top - 1, start.y());
        const qreal bottom = std::min(strip.bottom + 1, end.y());
        const qreal middle = (top + bottom) / 2;
        const qreal wanted = span > 0 ? start.x() + (end.x() - start.x()) * (middle - start.y()) / span : start.x();
        const qreal x = passage(strip, wanted, left, right);
        points.append(QPointF(x, top));
        points.append(QPointF(x, bottom));
    }
    points.append(end);
    return points;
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
