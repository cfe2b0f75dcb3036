/*
 * Turns a column's bin counts into a painted histogram. The constructor fixes the bins and the
 * ticks of both axes; everything that depends on size is worked out again from plotRect() on each
 * call. Painting and the accessible bars both go through barRect(), so what is read out lies where
 * it is drawn.
 */
#include "Views/DataScreen/HistogramChart.h"

#include "Data/DataFormat.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/DataScreen/HistogramAccessible.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vesk {

namespace {

// Used both to measure the labels and to paint them, so the margin fits the text.
QString countLabel(double value)
{
    // Halves away from zero, as std::round does.
    return DataFormat::count(qint64(std::round(value)));
}

constexpr qreal tickLength = 4;
constexpr qreal labelGap = 3;

} // namespace

// The count ticks wait for the body because they need the highest bin; without bins that is 0.
HistogramChart::HistogramChart(const QList<qint64> &counts, const ColumnInspector::Range &range, QWidget *parent)
    : QWidget(parent), m_bins(ColumnInspector::bins(counts, range)), m_range(range),
      m_xTicks(ColumnInspector::niceTicks(range.lower, range.upper, 4)), m_font(SystemFonts::monospaced(10))
{
    qint64 highest = 0;
    for (const ColumnInspector::Bin &bin : m_bins)
        highest = std::max(highest, bin.count);
    m_yTicks = ColumnInspector::countTicks(highest, 3);
    setFixedHeight(chartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each bar reads its bounds and count; known before the name is set,
    // which makes Qt build the chart's interface.
    HistogramAccessible::install();
    setAccessibleName(QStringLiteral("Histogram"));
}

QSize HistogramChart::sizeHint() const
{
    return QSize(220, chartHeight);
}

QString HistogramChart::barDescription(const ColumnInspector::Bin &bin)
{
    return DataFormat::number(bin.lower, 5) + QStringLiteral(" to ") + DataFormat::number(bin.upper, 5);
}

// The margins come from the labels. With count labels 18 wide, text 12 high and a last x label 20
// wide, a 220 by 140 chart has left 23, top 6 and bottom margin 19, which leaves a plot of 187 by
// 115. The plot never gets smaller than 1 by 1. Half a line at the top makes room for a count
// label centred on the highest line.
QRectF HistogramChart::plotRect() const
{
    const QFontMetricsF metrics(m_font);
    qreal labelWidth = 0;
    for (double value : m_yTicks)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(countLabel(value)));
    // Room for half of the first and last x labels beside the plot.
    qreal edge = 0;
    if (!m_xTicks.isEmpty())
        edge = metrics.horizontalAdvance(DataFormat::number(m_xTicks.last(), 4)) / 2;
    const qreal left = labelWidth + labelGap + 2;
    const qreal top = metrics.height() / 2;
    const qreal bottom = tickLength + labelGap + metrics.height();
    return QRectF(left, top, std::max<qreal>(1, width() - left - std::max<qreal>(edge, 2)),
                  std::max<qreal>(1, height() - top - bottom));
}

// Maps linearly: in a range of 0 to 10, the value 2.5 lies a quarter of the way across. The
// negated test also catches a NaN span, and an empty range puts every value at the left edge.
double HistogramChart::xAt(double value, const QRectF &plot) const
{
    const double span = m_range.upper - m_range.lower;
    if (!(span > 0))
        return plot.left();
    return plot.left() + (value - m_range.lower) / span * plot.width();
}

// The last tick marks the top of the plot, not the highest count: with a last tick of 40, a count
// of 10 reaches a quarter of the height. The floor of 1 avoids dividing by zero when there are no
// counts.
double HistogramChart::yAt(double count, const QRectF &plot) const
{
    const double top = m_yTicks.isEmpty() ? 1 : std::max(1.0, m_yTicks.last());
    return plot.bottom() - count / top * plot.height();
}

QRectF HistogramChart::barRect(const ColumnInspector::Bin &bin) const
{
    const QRectF plot = plotRect();
    const double left = xAt(bin.barLower(), plot);
    const double right = xAt(bin.barUpper(), plot);
    const double top = yAt(double(bin.count), plot);
    return QRectF(QPointF(left, top), QPointF(right, plot.bottom()));
}

void HistogramChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QFontMetricsF metrics(m_font);
    painter.setFont(m_font);
    const QColor grid = SystemColors::separator(palette());
    const QColor text = SystemColors::secondaryLabel(palette());

    for (double value : m_yTicks) {
        // The half pixel centres a 1-pixel line on a pixel row, so antialiasing does not smear it
        // over two.
        const double y = std::round(yAt(value, plot)) + 0.5;
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        const QString label = countLabel(value);
        painter.setPen(text);
        const QRectF box(0, y - metrics.height() / 2, plot.left() - labelGap, metrics.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, label);
    }
    for (double value : m_xTicks) {
        const double x = std::round(xAt(value, plot)) + 0.5;
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom() + tickLength));
        if (!std::isfinite(value))
            continue;
        const QString label = DataFormat::number(value, 4);
        const qreal advance = metrics.horizontalAdvance(label);
        painter.setPen(text);
        // One pixel more on each side than the measured text keeps rounding from cutting it.
        painter.drawText(QRectF(x - advance / 2 - 1, plot.bottom() + tickLength + labelGap, advance + 2, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }

    // On the group's ground, the grid's own.
    const QColor fill = SystemColors::chartInk(palette(), 0.8, SystemColors::controlBackground(palette()));
    // Bars come last, so they cover the grid lines.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    for (const ColumnInspector::Bin &bin : m_bins) {
        if (bin.count <= 0)
            continue;
        const QRectF bar = barRect(bin);
        // isValid() is false for a bar without width or height, such as when the range is empty.
        if (!bar.isValid() || !std::isfinite(bar.left()) || !std::isfinite(bar.right()))
            continue;
        // The radius is at most half of each side, so a bar 1 pixel high gets 0.5 vertically, not
        // 2.
        painter.drawRoundedRect(bar, std::min(2.0, bar.width() / 2), std::min(2.0, bar.height() / 2));
    }
}

} // namespace vesk
