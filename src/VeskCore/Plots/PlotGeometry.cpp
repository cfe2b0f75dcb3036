/*
 * Turns the JSON description of a plot into a PlotGeometry and maps between data values and view
 * positions. fromJson() checks the panel strictly but lets broken points, bars or axes fall back,
 * then hands everything to the constructor, which counts the series. Each mapping starts from
 * plotRect(), which places the region inside the rectangle the image currently occupies, so no
 * view position is stored and resizing needs no update. The user coordinates of a log axis are
 * base 10 logarithms while marks hold plain data values, so viewPoint() and viewRect() take
 * logarithms before calling viewX() and viewY(), and dataPoint() raises 10 to the result.
 */
#include "Plots/PlotGeometry.h"

#include <QSet>

#include <cmath>
#include <limits>
#include <ostream>

namespace vesk {

namespace {

// A JSON array of numbers only; anything else counts as absent.
std::optional<QList<double>> numbers(const JSONValue *value)
{
    // An empty array passes and gives an empty list, which callers must tell apart from an absent
    // one.
    if (!value || !value->array())
        return std::nullopt;
    QList<double> out;
    out.reserve(value->array()->size());
    for (const JSONValue &element : *value->array()) {
        const auto number = element.number();
        // One bad element discards the whole list: skipping it would shift later entries away from
        // their partners in the parallel lists.
        if (!number)
            return std::nullopt;
        out.append(*number);
    }
    return out;
}

bool isTrue(const JSONValue *value)
{
    return value && value->boolean().value_or(false);
}

// The integer part, toward zero; entries that are not finite or do not fit
// 64 bits fall back.
qint64 integerPart(double value, qint64 fallback)
{
    if (!std::isfinite(value))
        return fallback;
    const double truncated = std::trunc(value);
    // Converting a double outside the range of qint64 is undefined, so the bounds sit just inside
    // 2^63, about 9.223e18. 3.9 gives 3, -3.9 gives -3 and 1e19 gives the fallback.
    if (truncated <= -9.2e18 || truncated >= 9.2e18)
        return fallback;
    return qint64(truncated);
}

PlotGeometry::Axis decodeAxis(const JSONValue *value)
{
    if (!value || !value->object())
        return PlotGeometry::Axis::none();
    const auto kind = (*value)["kind"].string();
    if (!kind)
        return PlotGeometry::Axis::none();
    if (*kind == QLatin1String("numeric"))
        return PlotGeometry::Axis::numeric();
    if (*kind != QLatin1String("category"))
        return PlotGeometry::Axis::none();
    const auto ticks = numbers(value->find(u"at"));
    const JSONValue *labels = value->find(u"labels");
    // Ticks and labels are paired by position, so a differing count makes the axis none() instead
    // of pairing them wrongly.
    if (!ticks || !labels || !labels->array() || labels->array()->size() != ticks->size())
        return PlotGeometry::Axis::none();
    QStringList texts;
    // A label that is not a string becomes an empty text and keeps its place, so later labels stay
    // with their ticks.
    for (const JSONValue &label : *labels->array())
        texts.append(label.string().value_or(QString()));
    return PlotGeometry::Axis::category(*ticks, texts, isTrue(value->find(u"discrete")));
}

} // namespace

PlotGeometry::PlotGeometry(PlotSpan usrX, PlotSpan usrY, QRectF region, PlotZoom window, bool xLog, bool yLog,
                           Axis xAxis, Axis yAxis, QList<Point> points, bool pointsTruncated, QList<Bar> bars,
                           bool barsHorizontal, bool isHistogram, bool zoomable)
    : m_usrX(usrX), m_usrY(usrY), m_region(region), m_window(window), m_xLog(xLog), m_yLog(yLog),
      m_xAxis(std::move(xAxis)), m_yAxis(std::move(yAxis)), m_points(std::move(points)),
      m_pointsTruncated(pointsTruncated), m_bars(std::move(bars)), m_barsHorizontal(barsHorizontal),
      m_isHistogram(isHistogram), m_zoomable(zoomable)
{
    // Reads the member, as the parameter `points` has already been moved from. The count of
    // distinct series decides whether tooltip() names the series.
    QSet<qint64> series;
    for (const Point &point : m_points)
        series.insert(point.series);
    m_seriesCount = int(series.size());
}

std::optional<PlotGeometry> PlotGeometry::fromJson(const JSONValue *json)
{
    if (!json || !json->object())
        return std::nullopt;
    const JSONValue *panel = json->find(u"panel");
    if (!panel || !panel->object())
        return std::nullopt;
    const auto usr = numbers(panel->find(u"usr"));
    const auto region = numbers(panel->find(u"region"));
    const auto xlim = numbers(panel->find(u"xlim"));
    const auto ylim = numbers(panel->find(u"ylim"));
    // The sizes must be checked before the elements are indexed below.
    if (!usr || usr->size() != 4 || !region || region->size() != 4 || !xlim || xlim->size() != 2 || !ylim
        || ylim->size() != 2) {
        return std::nullopt;
    }
    const PlotSpan usrX((*usr)[0], (*usr)[1]);
    const PlotSpan usrY((*usr)[2], (*usr)[3]);
    // viewX(), viewY() and hit() divide by the length of these spans, so equal ends must not get
    // through. A reversed span, from > to, is accepted.
    if (!usrX.isUsable() || !usrY.isUsable())
        return std::nullopt;
    // The list runs left, right, bottom, top, in fractions of the image with y upward. The
    // QRectF's top() therefore holds the lower edge, which plotRect() turns over.
    const QRectF area((*region)[0], (*region)[2], (*region)[1] - (*region)[0], (*region)[3] - (*region)[2]);
    const QRectF standard = area.normalized();
    // The negated comparisons also reject a width or height that is not a number. Edges may
    // overshoot the image by 0.01 to leave room for rounding.
    if (!(standard.width() > 0) || !(standard.height() > 0) || standard.left() < -0.01 || standard.right() > 1.01
        || standard.top() < -0.01 || standard.bottom() > 1.01) {
        return std::nullopt;
    }

    QList<Point> points;
    if (const JSONValue *p = json->find(u"points"); p && p->object()) {
        const auto xs = numbers(p->find(u"x"));
        const auto ys = numbers(p->find(u"y"));
        // Coordinates of unequal length cannot be paired, so no point is kept; the rest of the
        // plot still loads.
        if (xs && ys && xs->size() == ys->size()) {
            const QList<double> indexes = numbers(p->find(u"index")).value_or(QList<double>());
            const QList<double> series = numbers(p->find(u"series")).value_or(QList<double>());
            for (qsizetype i = 0; i < xs->size(); ++i) {
                Point point;
                point.x = (*xs)[i];
                point.y = (*ys)[i];
                // The index and series lists may be short or absent. The third point without an
                // index gets 2 + 1 = 3, and a point without a series belongs to series 1.
                point.index = i < indexes.size() ? integerPart(indexes[i], i + 1) : i + 1;
                point.series = i < series.size() ? integerPart(series[i], 1) : 1;
                points.append(point);
            }
        }
    }

    QList<Bar> bars;
    bool barsHorizontal = false;
    bool isHistogram = false;
    if (const JSONValue *b = json->find(u"bars"); b && b->object()) {
        const auto x0 = numbers(b->find(u"x0"));
        const auto x1 = numbers(b->find(u"x1"));
        const auto y0 = numbers(b->find(u"y0"));
        const auto y1 = numbers(b->find(u"y1"));
        if (x0 && x1 && y0 && y1 && x0->size() == x1->size() && x0->size() == y0->size()
            && x0->size() == y1->size()) {
            const JSONValue *labels = b->find(u"labels");
            const JSONValue::Array *labelList = labels ? labels->array() : nullptr;
            for (qsizetype i = 0; i < x0->size(); ++i) {
                // The index records the position in the list, from which tooltip() numbers a bar
                // without a label.
                Bar bar{(*x0)[i], (*x1)[i], (*y0)[i], (*y1)[i], std::nullopt, i};
                if (labelList && i < labelList->size())
                    bar.label = labelList->at(i).string();
                bars.append(bar);
            }
        }
        // Both flags are read even when the corner lists were rejected.
        barsHorizontal = isTrue(b->find(u"horizontal"));
        isHistogram = isTrue(b->find(u"histogram"));
    }

    const JSONValue *points_ = json->find(u"points");
    return PlotGeometry(usrX, usrY, area, PlotZoom{PlotSpan((*xlim)[0], (*xlim)[1]), PlotSpan((*ylim)[0], (*ylim)[1])},
                        isTrue(panel->find(u"xlog")), isTrue(panel->find(u"ylog")), decodeAxis(json->find(u"xaxis")),
                        decodeAxis(json->find(u"yaxis")), std::move(points),
                        points_ && points_->object() && isTrue(points_->find(u"truncated")), std::move(bars),
                        barsHorizontal, isHistogram, isTrue(json->find(u"zoomable")));
}

QRectF PlotGeometry::plotRect(const QRectF &image) const
{
    const QRectF region = m_region.normalized();
    // region.bottom() is the upper edge in upward fractions, hence 1 - bottom. With x from 0.1 to
    // 0.9 and y from 0.2 to 0.8, an image of 500 by 400 at the origin gives left 50, top 0.2 * 400
    // = 80, width 400 and height 240.
    return QRectF(image.left() + region.left() * image.width(), image.top() + (1 - region.bottom()) * image.height(),
                  region.width() * image.width(), region.height() * image.height());
}

double PlotGeometry::viewX(double value, const QRectF &plot) const
{
    // `value` is in user coordinates, so already a logarithm on a log axis. A reversed axis needs
    // no special case, as numerator and divisor change sign together.
    return plot.left() + plot.width() * (value - m_usrX.from) / (m_usrX.to - m_usrX.from);
}

double PlotGeometry::viewY(double value, const QRectF &plot) const
{
    return plot.bottom() - plot.height() * (value - m_usrY.from) / (m_usrY.to - m_usrY.from);
}

std::optional<QPointF> PlotGeometry::viewPoint(double x, double y, const QRectF &image) const
{
    if (m_xLog) {
        // Written as a negation so that a value that is not a number is turned away along with
        // zero and negatives.
        if (!(x > 0))
            return std::nullopt;
        x = std::log10(x);
    }
    if (m_yLog) {
        if (!(y > 0))
            return std::nullopt;
        y = std::log10(y);
    }
    const QRectF plot = plotRect(image);
    return QPointF(viewX(x, plot), viewY(y, plot));
}

std::optional<std::pair<double, double>> PlotGeometry::dataPoint(const QPointF &point, const QRectF &image) const
{
    const QRectF plot = plotRect(image);
    // The half point of slack lets a pointer right on the border still read out; the result may
    // then lie slightly beyond the user coordinates. The plot must have a positive width and
    // height, because the divisions below rely on it.
    const QRectF grown = plot.adjusted(-0.5, -0.5, 0.5, 0.5);
    if (!(point.x() >= grown.left() && point.x() < grown.right() && point.y() >= grown.top()
          && point.y() < grown.bottom())) {
        return std::nullopt;
    }
    double x = m_usrX.from + m_usrX.length() * (point.x() - plot.left()) / plot.width();
    double y = m_usrY.from + m_usrY.length() * (plot.bottom() - point.y()) / plot.height();
    if (m_xLog)
        x = std::pow(10.0, x);
    if (m_yLog)
        y = std::pow(10.0, y);
    return std::pair(x, y);
}

QRectF PlotGeometry::viewRect(const Bar &bar, const QRectF &image) const
{
    const QRectF plot = plotRect(image);
    auto mapX = [&](double v) {
        // Zero has no logarithm, yet a bar usually starts there, so such an end is put on the
        // plot's edge and the bar stays visible.
        if (m_xLog)
            return v > 0 ? viewX(std::log10(v), plot) : plot.left();
        return viewX(v, plot);
    };
    auto mapY = [&](double v) {
        if (m_yLog)
            return v > 0 ? viewY(std::log10(v), plot) : plot.bottom();
        return viewY(v, plot);
    };
    const double ax = mapX(bar.x0), bx = mapX(bar.x1), ay = mapY(bar.y0), by = mapY(bar.y1);
    // Sorting the corners gives a rectangle with positive sides whichever way the bar or the axis
    // runs; y always needs it, since larger values lie higher up.
    const QRectF rect(QPointF(std::min(ax, bx), std::min(ay, by)), QPointF(std::max(ax, bx), std::max(ay, by)));
    return rect.intersected(plot);
}

QRectF PlotGeometry::aspectFit(const QSizeF &size, const QRectF &rect)
{
    if (!(size.width() > 0 && size.height() > 0 && rect.width() > 0 && rect.height() > 0))
        return rect;
    // The smaller ratio makes both sides fit: 200 by 100 in 300 by 300 takes min(1.5, 3) = 1.5 and
    // becomes 300 by 150, with 75 free above and below.
    const double scale = std::min(rect.width() / size.width(), rect.height() / size.height());
    const QSizeF scaled = size * scale;
    const QPointF center = rect.center();
    return QRectF(center - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

// Prints only the numbers of points and bars, so geometries that compare unequal can print the
// same text.
void PrintTo(const PlotGeometry &geometry, std::ostream *os)
{
    *os << "PlotGeometry(usrX ";
    PrintTo(geometry.m_usrX, os);
    *os << ", usrY ";
    PrintTo(geometry.m_usrY, os);
    *os << ", region " << geometry.m_region.x() << "," << geometry.m_region.y() << " " << geometry.m_region.width()
        << "x" << geometry.m_region.height() << ", " << geometry.m_points.size() << " points, "
        << geometry.m_bars.size() << " bars)";
}

} // namespace vesk
