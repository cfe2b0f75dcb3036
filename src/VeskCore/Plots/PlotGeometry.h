#pragma once

#include "JSONValue.h"
#include "Plots/PlotSpan.h"
#include "Plots/PlotZoom.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <iosfwd>
#include <optional>
#include <utility>
#include <variant>

namespace vesk {

// The coordinate system and marks of one plot drawing, as R describes them
// beside the image: where the plot region sits in the image, the user
// coordinates at its edges, the axis limits, log axes, axis labelling, and
// the points and bars drawn. View rectangles and points are in view points
// with the origin at the top left and y growing downward.
class PlotGeometry {
public:
    class Axis {
    public:
        enum class Kind { Category, Numeric, None };

        static Axis category(QList<double> ticks, QStringList labels, bool discrete)
        {
            Axis axis(Kind::Category);
            axis.m_ticks = std::move(ticks);
            axis.m_labels = std::move(labels);
            axis.m_discrete = discrete;
            return axis;
        }
        static Axis numeric() { return Axis(Kind::Numeric); }
        static Axis none() { return Axis(Kind::None); }

        Kind kind() const noexcept { return m_kind; }
        // Tick positions along the axis in data units; category axes only.
        const QList<double> &ticks() const noexcept { return m_ticks; }
        const QStringList &labels() const noexcept { return m_labels; }
        // A read-out on a discrete axis names the nearest tick's label.
        bool isDiscrete() const noexcept { return m_discrete; }

        friend bool operator==(const Axis &, const Axis &) = default;

    private:
        explicit Axis(Kind kind) : m_kind(kind) {}
        Kind m_kind;
        QList<double> m_ticks;
        QStringList m_labels;
        bool m_discrete = false;
    };

    struct Point {
        double x = 0;
        double y = 0;
        // The number its tooltip shows; by default its 1-based position.
        qint64 index = 0;
        qint64 series = 1;
        friend bool operator==(const Point &, const Point &) = default;
    };

    struct Bar {
        double x0 = 0;
        double x1 = 0;
        double y0 = 0;
        double y1 = 0;
        std::optional<QString> label;
        // 0-based position in the list R sent.
        qint64 index = 0;
        friend bool operator==(const Bar &, const Bar &) = default;
    };

    // What lies under the pointer: a point with its view position, or a bar
    // with its view rectangle clipped to the plot region.
    class Hit;

    // The pointer's position as text on each axis; never both absent.
    struct Readout {
        std::optional<QString> x;
        std::optional<QString> y;
        friend bool operator==(const Readout &, const Readout &) = default;
    };

    struct Tooltip {
        struct Line {
            QString label;
            QString value;
            friend bool operator==(const Line &, const Line &) = default;
        };
        QString title;
        QList<Line> lines;
        friend bool operator==(const Tooltip &, const Tooltip &) = default;
    };

    PlotGeometry(PlotSpan usrX, PlotSpan usrY, QRectF region, PlotZoom window, bool xLog, bool yLog, Axis xAxis,
                 Axis yAxis, QList<Point> points, bool pointsTruncated, QList<Bar> bars, bool barsHorizontal,
                 bool isHistogram, bool zoomable);

    // Nothing when the value is missing, not an object, or lacks a usable
    // "panel"; malformed optional parts fall back to their defaults.
    static std::optional<PlotGeometry> fromJson(const JSONValue *json);
    static std::optional<PlotGeometry> fromJson(const JSONValue &json) { return fromJson(&json); }

    PlotSpan usrX() const noexcept { return m_usrX; }
    PlotSpan usrY() const noexcept { return m_usrY; }
    // Fractions of the image, x from the left and y up from the bottom;
    // always read normalized.
    QRectF region() const noexcept { return m_region; }
    PlotZoom window() const noexcept { return m_window; }
    bool xLog() const noexcept { return m_xLog; }
    bool yLog() const noexcept { return m_yLog; }
    const Axis &xAxis() const noexcept { return m_xAxis; }
    const Axis &yAxis() const noexcept { return m_yAxis; }
    const QList<Point> &points() const noexcept { return m_points; }
    bool pointsTruncated() const noexcept { return m_pointsTruncated; }
    const QList<Bar> &bars() const noexcept { return m_bars; }
    bool barsHorizontal() const noexcept { return m_barsHorizontal; }
    bool isHistogram() const noexcept { return m_isHistogram; }
    bool zoomable() const noexcept { return m_zoomable; }
    int seriesCount() const noexcept { return m_seriesCount; }

    // The plot region inside the rectangle the image occupies in the view.
    QRectF plotRect(const QRectF &image) const;
    // Nothing when a coordinate cannot be shown on a log axis.
    std::optional<QPointF> viewPoint(double x, double y, const QRectF &image) const;
    // Nothing outside the plot region (grown by half a point).
    std::optional<std::pair<double, double>> dataPoint(const QPointF &point, const QRectF &image) const;
    // Clipped to the plot region; possibly null.
    QRectF viewRect(const Bar &bar, const QRectF &image) const;
    // The largest rectangle of the size's proportions centred in `rect`.
    static QRectF aspectFit(const QSizeF &size, const QRectF &rect);

    // The nearest point within `radius` of the pointer; else, inside the
    // plot region only, the bar that contains it or the nearest bar along
    // the value axis whose column holds it. Ties go to the earlier mark.
    std::optional<Hit> hit(QPointF pointer, const QRectF &image, double radius) const;
    std::optional<Readout> readout(QPointF pointer, const QRectF &image) const;
    Tooltip tooltip(const Hit &hit) const;
    // The dragged rectangle inside the plot region; a side shorter than
    // `minimum` makes a band across the whole region.
    std::optional<QRectF> selection(QPointF from, QPointF to, const QRectF &image, double minimum) const;
    // The axis limits that show the selection, undoing R's axis extension;
    // none when nothing would change or the range is degenerate.
    std::optional<PlotZoom> zoom(const QRectF &selection, const QRectF &image) const;
    // min <= c < max on both axes.
    static bool contains(const QRectF &rect, QPointF point);

    friend bool operator==(const PlotGeometry &, const PlotGeometry &) = default;
    friend void PrintTo(const PlotGeometry &geometry, std::ostream *os);

private:
    QString exact(double value, const Axis &axis, PlotSpan span) const;
    std::optional<PlotSpan> limits(double from, double to, PlotSpan usr, PlotSpan window, bool log) const;

    double viewX(double value, const QRectF &plot) const;
    double viewY(double value, const QRectF &plot) const;

    PlotSpan m_usrX;
    PlotSpan m_usrY;
    QRectF m_region;
    PlotZoom m_window;
    bool m_xLog;
    bool m_yLog;
    Axis m_xAxis;
    Axis m_yAxis;
    QList<Point> m_points;
    bool m_pointsTruncated;
    QList<Bar> m_bars;
    bool m_barsHorizontal;
    bool m_isHistogram;
    bool m_zoomable;
    int m_seriesCount = 0;
};

class PlotGeometry::Hit {
public:
    struct PointHit {
        Point point;
        QPointF at;
        friend bool operator==(const PointHit &, const PointHit &) = default;
    };
    struct BarHit {
        Bar bar;
        QRectF rect;
        friend bool operator==(const BarHit &, const BarHit &) = default;
    };
    static Hit point(const Point &point, QPointF at) { return Hit(PointHit{point, at}); }
    static Hit bar(const Bar &bar, QRectF rect) { return Hit(BarHit{bar, rect}); }
    const PointHit *asPoint() const { return std::get_if<PointHit>(&m_value); }
    const BarHit *asBar() const { return std::get_if<BarHit>(&m_value); }
    friend bool operator==(const Hit &, const Hit &) = default;

private:
    template<typename T> explicit Hit(T value) : m_value(std::move(value)) {}
    std::variant<PointHit, BarHit> m_value;
};

} // namespace vesk
