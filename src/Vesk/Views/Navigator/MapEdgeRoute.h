#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace vesk {

// The object map's path from an input down to what was made from it,
// around the nodes and titles between. The path leaves the input's bottom
// and enters the other's top going down, at the points of those edges
// nearest their centres that nothing stands over; between them it passes
// each row in its way through a gap, one S-curve from gap to gap in the
// free space between rows, and it keeps `clearance` from every other node
// and title all the way. An edge that meets nothing is one S-curve. Pure.
namespace MapEdgeRoute {

// The room kept on every side of a node or a title.
inline constexpr qreal clearance = 5;
// How far above a node's top (below its bottom) the path runs straight
// into (out of) it: room for the arrowhead.
inline constexpr qreal approach = 12;

// Where the path meets `node`: on its top edge when `top`, else on its
// bottom edge; the point nearest the middle, at least `inset` from the
// corners, whose `approach` above (below) it stays `clearance` from every
// obstacle. The middle when there is no such point.
QPointF port(const QRectF &node, bool top, const QList<QRectF> &obstacles, qreal inset);
// The points the path passes: `start`, for each row of `obstacles` it
// would otherwise meet a point at the top and the bottom of that row at
// the x where it goes through, then `end`. Only obstacles that reach
// between the two heights count. The path keeps within `left` … `right`;
// `start` lies above `end`.
QList<QPointF> waypoints(QPointF start, QPointF end, const QList<QRectF> &obstacles, qreal left, qreal right);
// From `from`'s bottom to `to`'s top, both ports chosen as above.
QList<QPointF> route(const QRectF &from, const QRectF &to, const QList<QRectF> &obstacles, qreal left, qreal right,
                     qreal inset);
// Through the points, leaving each and reaching the next going down.
QPainterPath path(const QList<QPointF> &points);

} // namespace MapEdgeRoute

} // namespace vesk
