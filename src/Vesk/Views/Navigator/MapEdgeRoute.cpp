#include "Views/Navigator/MapEdgeRoute.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

namespace {

// Rows this close are passed as one: no room to turn between them.
constexpr qreal mergeGap = 12;
constexpr int samples = 240;

// The first sample of the path inside an obstacle widened by less than the
// clearance, if any.
std::optional<QPointF> firstHit(const QPainterPath &route, const QList<Strip> &rows)
{
    for (int i = 0; i <= samples; ++i) {
        const QPointF at = route.pointAtPercent(qreal(i) / samples);
        for (const Strip &row : rows) {
            for (const QRectF &rect : row.rects) {
                if (rect.adjusted(-clearance + 1, 0, clearance - 1, 0).contains(at))
                    return at;
            }
        }
    }
    return std::nullopt;
}

} // namespace

QList<QPointF> waypoints(QPointF start, QPointF end, const QList<QRectF> &obstacles, qreal left, qreal right)
{
    // Only what lies wholly between the two rows: the neighbours beside
    // the start and the end are passed by the curve's ends going down.
    QList<QRectF> between;
    for (const QRectF &rect : obstacles) {
        if (rect.top() > start.y() && rect.bottom() < end.y())
            between.append(rect);
    }
    QList<Strip> rows;
    for (const Strip &strip : strips(between)) {
        if (!rows.isEmpty() && strip.top - rows.last().bottom < mergeGap) {
            rows.last().bottom = std::max(rows.last().bottom, strip.bottom);
            rows.last().rects.append(strip.rects);
        } else {
            rows.append(strip);
        }
    }
    // A row is passed through a gap only where the curve would meet it:
    // an edge that meets nothing stays one S-curve.
    QList<std::optional<qreal>> passages(rows.size());
    const auto points = [&] {
        QList<QPointF> out{start};
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!passages[i])
                continue;
            out.append(QPointF(*passages[i], std::max(rows[i].top - 1, start.y())));
            out.append(QPointF(*passages[i], std::min(rows[i].bottom + 1, end.y())));
        }
        out.append(end);
        return out;
    };
    for (qsizetype pass = 0; pass < rows.size(); ++pass) {
        const std::optional<QPointF> hit = firstHit(path(points()), rows);
        if (!hit)
            break;
        qsizetype row = 0;
        while (row + 1 < rows.size() && hit->y() > rows[row].bottom)
            ++row;
        if (passages[row])
            break;
        passages[row] = passage(rows[row], hit->x(), left, right);
    }
    return points();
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
