// The pointer side of a plot geometry: hit testing, read-outs, tooltips,
// drag selections and the zoom they ask for.
#include "Plots/PlotGeometry.h"

#include "Plots/PlotFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

// Leaving out the right and bottom edges means that where two bars touch, the shared edge belongs
// to one of them only. A rectangle without area contains nothing.
bool PlotGeometry::contains(const QRectF &rect, QPointF point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top()
        && point.y() < rect.bottom();
}

std::optional<PlotGeometry::Hit> PlotGeometry::hit(QPointF pointer, const QRectF &image, double radius) const
{
    const QRectF plot = plotRect(image);
    // The plot is grown by the radius so that a point drawn at its edge can be hit from just
    // outside.
    if (!contains(plot.adjusted(-radius, -radius, radius, radius), pointer))
        return std::nullopt;

    // One linear pass; the mapping of viewPoint() inlined with the plot
    // rectangle computed once.
    const double sx = plot.width() / m_usrX.length();
    // View points per user unit. Both scales rely on usr spans of non-zero length, and a reversed
    // axis simply gives a negative scale.
    const double sy = plot.height() / m_usrY.length();
    qsizetype best = -1;
    // Distances stay squared throughout, which spares a square root per point.
    double bestSquared = radius * radius;
    QPointF bestAt;
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        double x = m_points[i].x;
        double y = m_points[i].y;
        if (m_xLog) {
            // Such a point has no place on a log axis, so it cannot be hit, in line with
            // viewPoint().
            if (!(x > 0))
                continue;
            x = std::log10(x);
        }
        if (m_yLog) {
            if (!(y > 0))
                continue;
            y = std::log10(y);
        }
        const double vx = plot.left() + (x - m_usrX.from) * sx;
        const double vy = plot.bottom() - (y - m_usrY.from) * sy;
        const double dx = vx - pointer.x();
        const double dy = vy - pointer.y();
        const double squared = dx * dx + dy * dy;
        // The first candidate may lie exactly on the radius, later ones must be strictly nearer.
        // With radius 8, a point at distance 8 passes as 64 <= 64, and a second one at the same
        // distance fails 64 < 64. A distance that is not a number fails both tests.
        if (best < 0 ? squared <= bestSquared : squared < bestSquared) {
            best = i;
            bestSquared = squared;
            bestAt = QPointF(vx, vy);
        }
    }
    // A point within reach wins over a bar, even when the pointer is inside that bar.
    if (best >= 0)
        return Hit::point(m_points[best], bestAt);

    if (!contains(plot, pointer))
        return std::nullopt;
    qsizetype nearest = -1;
    double nearestDistance = std::numeric_limits<double>::infinity();
    QRectF nearestRect;
    for (qsizetype i = 0; i < m_bars.size(); ++i) {
        const QRectF rect = viewRect(m_bars[i], image);
        // A bar clipped away entirely shows nothing that could be pointed at.
        if (rect.isNull() || (!(rect.width() > 0) && !(rect.height() > 0)))
            continue;
        // A containing bar ends the search at once, even if an earlier bar was already noted as
        // nearest.
        if (contains(rect, pointer))
            return Hit::bar(m_bars[i], rect);
        double distance;
        if (!m_barsHorizontal) {
            if (pointer.x() < rect.left() || pointer.x() > rect.right())
                continue;
            // The distance is clamped because the column test includes the right edge and
            // contains() does not. For a bar with x from 10 to 20 and y from 50 to 90, a pointer
            // at (20, 60) gives max(-10, -30) = -10, which becomes 0.
            distance = std::max(0.0, std::max(rect.top() - pointer.y(), pointer.y() - rect.bottom()));
        } else {
            if (pointer.y() < rect.top() || pointer.y() > rect.bottom())
                continue;
            distance = std::max(0.0, std::max(rect.left() - pointer.x(), pointer.x() - rect.right()));
        }
        if (nearest < 0 || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
            nearestRect = rect;
        }
    }
    if (nearest >= 0)
        return Hit::bar(m_bars[nearest], nearestRect);
    return std::nullopt;
}

std::optional<PlotGeometry::Readout> PlotGeometry::readout(QPointF pointer, const QRectF &image) const
{
    const QRectF plot = plotRect(image);
    // Must come before dataPoint(), whose half point of slack would let a pointer through to a
    // division by zero on an empty plot.
    if (!(plot.width() > 0) || !(plot.height() > 0))
        return std::nullopt;
    const auto data = dataPoint(pointer, image);
    if (!data)
        return std::nullopt;
    auto text = [](double value, const Axis &axis, PlotSpan usr, double extent, bool log) -> std::optional<QString> {
        switch (axis.kind()) {
        case Axis::Kind::Numeric: {
            // Data units per view point: a span of 0 to 100 across 400 points gives 0.25.
            double resolution = std::abs(usr.to - usr.from) / extent;
            // On a log axis the span counts powers of ten, and the slope of 10^u is 10^u times ln
            // 10. Two decades across 400 points give 0.005, which at the value 100 becomes 0.005 *
            // 100 * 2.3026, about 1.15 data units per point.
            if (log)
                resolution *= std::abs(value) * 2.302585092994046;
            return PlotFormat::coordinate(value, resolution);
        }
        case Axis::Kind::Category:
            // Between the ticks of a category axis that is not discrete, a position has no name,
            // so that axis stays without text.
            if (axis.isDiscrete())
                return PlotFormat::nearestLabel(value, axis.ticks(), axis.labels());
            return std::nullopt;
        case Axis::Kind::None:
            break;
        }
        return std::nullopt;
    };
    Readout readout{text(data->first, m_xAxis, m_usrX, plot.width(), m_xLog),
                    text(data->second, m_yAxis, m_usrY, plot.height(), m_yLog)};
    if (!readout.x && !readout.y)
        return std::nullopt;
    return readout;
}

QString PlotGeometry::exact(double value, const Axis &axis, PlotSpan span) const
{
    if (axis.kind() == Axis::Kind::Category && !axis.ticks().isEmpty()) {
        const double length = std::abs(span.to - span.from);
        // Matches a tick despite rounding: the tolerance is 1e-9 of the span but never under 1e-9,
        // so a span of 50 allows 5e-8. A value on no tick is written as a number.
        const double tolerance = length >= 1 ? length * 1e-9 : 1e-9;
        for (qsizetype i = 0; i < axis.ticks().size(); ++i) {
            if (std::abs(axis.ticks()[i] - value) <= tolerance)
                return i < axis.labels().size() ? axis.labels()[i] : QString();
        }
    }
    return PlotFormat::value(value);
}

PlotGeometry::Tooltip PlotGeometry::tooltip(const Hit &hit) const
{
    if (const Hit::PointHit *p = hit.asPoint()) {
        QString title = QStringLiteral("#") + QString::number(p->point.index);
        // With a single series its number would say nothing, so the prefix appears from two on, as
        // in "Series 2 · #5".
        if (m_seriesCount >= 2)
            title = QStringLiteral("Series ") + QString::number(p->point.series) + QStringLiteral(" \u00B7 ") + title;
        return Tooltip{title,
                       {{QStringLiteral("x"), exact(p->point.x, m_xAxis, m_usrX)},
                        {QStringLiteral("y"), exact(p->point.y, m_yAxis, m_usrY)}}};
    }
    // A hit holds either a point or a bar, so asBar() cannot be null once asPoint() was.
    const Bar &bar = hit.asBar()->bar;
    // On a linear axis the value is the signed length, so a stacked bar from 3 to 8 shows 5. A log
    // axis has no zero to measure from, so the bar's end is shown, here 8.
    const double extent = m_barsHorizontal ? (m_xLog ? bar.x1 : bar.x1 - bar.x0) : (m_yLog ? bar.y1 : bar.y1 - bar.y0);
    QString title;
    if (bar.label && !bar.label->isEmpty()) {
        title = *bar.label;
    } else if (m_isHistogram) {
        title = PlotFormat::value(std::min(bar.x0, bar.x1)) + QStringLiteral(" \u2013 ")
              + PlotFormat::value(std::max(bar.x0, bar.x1));
    } else {
        title = QStringLiteral("Bar ") + QString::number(bar.index + 1);
    }
    QString label = QStringLiteral("Value");
    if (m_isHistogram) {
        // All heights are examined, not just the hit bar's, so every bar of a histogram gets the
        // same label. isfinite() is needed because an infinite height equals its own truncation.
        const bool counts = std::all_of(m_bars.begin(), m_bars.end(),
                                        [](const Bar &b) { return std::isfinite(b.y1) && b.y1 == std::trunc(b.y1); });
        label = counts ? QStringLiteral("Count") : QStringLiteral("Density");
    }
    return Tooltip{title, {{label, PlotFormat::value(extent)}}};
}

std::optional<QRectF> PlotGeometry::selection(QPointF from, QPointF to, const QRectF &image, double minimum) const
{
    const QRectF plot = plotRect(image);
    const double left = std::max(std::min(from.x(), to.x()), plot.left());
    const double right = std::min(std::max(from.x(), to.x()), plot.right());
    const double top = std::max(std::min(from.y(), to.y()), plot.top());
    const double bottom = std::min(std::max(from.y(), to.y()), plot.bottom());
    // A drag that lies wholly beside the plot leaves the clamped edges in reverse order.
    if (!(left <= right) || !(top <= bottom))
        return std::nullopt;
    const double width = right - left;
    const double height = bottom - top;
    // Too small both ways counts as a click rather than a selection.
    if (width < minimum && height < minimum)
        return std::nullopt;
    // In a plot at x 50 to 450 and y 80 to 320 with a minimum of 10, a drag from (100, 200) to
    // (300, 204) is 4 high and becomes x 100 to 300 over the full height.
    if (height < minimum)
        return QRectF(left, plot.top(), width, plot.height());
    if (width < minimum)
        return QRectF(plot.left(), top, plot.width(), height);
    return QRectF(left, top, width, height);
}

// Converts the fractions to user coordinates and shrinks them about their centre by k, so that R's
// extension of the new limits brings back the dragged range. With usr -4 to 104 and window 0 to
// 100, k is 1.08; fractions 0.25 and 0.75 give 23 and 77, and 27 / 1.08 = 25 either side of 50
// gives 25 to 75.
std::optional<PlotSpan> PlotGeometry::limits(double from, double to, PlotSpan usr, PlotSpan window, bool log) const
{
    // `from` and `to` are fractions of the plot region along the axis.
    const double u0 = usr.from + (usr.to - usr.from) * from;
    const double u1 = usr.from + (usr.to - usr.from) * to;
    if (!std::isfinite(u0) || !std::isfinite(u1) || u0 == u1)
        return std::nullopt;
    const double c = (u0 + u1) * 0.5;
    const double width = std::abs(u1 - u0);
    // Refuses ranges so narrow that rounding would swamp them, relative to the centre from 1
    // upward and absolute below that.
    if (std::abs(c) >= 1 ? !(width > std::abs(c) * 1e-12) : !(width > 1e-12))
        return std::nullopt;
    const double a = log ? std::log10(window.from) : window.from;
    const double b = log ? std::log10(window.to) : window.to;
    const double difference = b - a;
    const double ratio = (usr.to - usr.from) / difference;
    // A ratio of 1 means the axis was not extended. Equal limits, or limits without a finite
    // logarithm, give no usable ratio and fall back to 1.08; abs() covers spans running in
    // opposite directions.
    const double k = std::isfinite(ratio) && difference != 0 ? std::clamp(std::abs(ratio), 1.0, 1.08) : 1.08;
    // On a reversed axis `low` ends up the larger one, which keeps the axis's direction.
    double low = c + (u0 - c) / k;
    double high = c + (u1 - c) / k;
    // Limits are passed on in data units, and the power can overflow to infinity, which the check
    // below catches.
    if (log) {
        low = std::pow(10.0, low);
        high = std::pow(10.0, high);
    }
    if (!std::isfinite(low) || !std::isfinite(high) || low == high)
        return std::nullopt;
    return PlotSpan(low, high);
}

std::optional<PlotZoom> PlotGeometry::zoom(const QRectF &selection, const QRectF &image) const
{
    const QRectF plot = plotRect(image);
    if (!m_zoomable || !(plot.width() > 0) || !(plot.height() > 0))
        return std::nullopt;
    // An axis the selection covers to within half a point keeps its present limits, so a band from
    // selection() zooms the other axis only.
    const bool fullWidth = selection.left() <= plot.left() + 0.5 && selection.right() >= plot.right() - 0.5;
    const bool fullHeight = selection.top() <= plot.top() + 0.5 && selection.bottom() >= plot.bottom() - 0.5;
    PlotZoom next = m_window;
    if (!fullWidth) {
        const auto x = limits((selection.left() - plot.left()) / plot.width(),
                              (selection.right() - plot.left()) / plot.width(), m_usrX, m_window.x, m_xLog);
        // One axis without usable limits cancels the whole zoom instead of applying half of it.
        if (!x)
            return std::nullopt;
        next.x = *x;
    }
    if (!fullHeight) {
        // View y grows downward, so the selection's bottom gives the start. In a plot from 80 to
        // 320, a selection from 140 to 260 gives 60 / 240 = 0.25 and 180 / 240 = 0.75.
        const auto y = limits((plot.bottom() - selection.bottom()) / plot.height(),
                              (plot.bottom() - selection.top()) / plot.height(), m_usrY, m_window.y, m_yLog);
        if (!y)
            return std::nullopt;
        next.y = *y;
    }
    if (next == m_window)
        return std::nullopt;
    return next;
}

} // namespace vesk
