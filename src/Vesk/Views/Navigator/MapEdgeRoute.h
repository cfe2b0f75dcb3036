#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace vesk {

// The object map's path from an input down to what was made from it,
// around the nodes and titles between: a row the curve would meet is
// passed through a gap, one S-curve from row to row; an edge that meets
// nothing is one S-curve from the start to the end. Pure.
namespace MapEdgeRoute {

// The clearance kept beside a node.
inline constexpr qreal clearance = 5;

// The points the path passes: `start`, for each row of `obstacles` it
// would otherwise meet a point above and below it at the x where it goes
// through, then `end`. Only obstacles wholly between the two count; rows
// closer than a turn needs are one. The path keeps within `left` … `right`.
// `start` lies above `end`.
QList<QPointF> waypoints(QPointF start, QPointF end, const QList<QRectF> &obstacles, qreal left, qreal right);
// Through the points, leaving each and reaching the next going down.
QPainterPath path(const QList<QPointF> &points);

} // namespace MapEdgeRoute

} // namespace vesk
