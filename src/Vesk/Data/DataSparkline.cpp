/*
 * Turns a column profile into bar rectangles for the header to fill. A histogram wins over the top
 * values; either becomes a list of fractions, which one shared layout sets against the right edge
 * and snaps to device pixels. Without usable data the chart comes back empty.
 */
#include "Data/DataSparkline.h"

#include <cmath>

namespace vesk {

namespace {

qreal onPixel(qreal value, qreal ratio)
{
    return std::round(value * ratio) / ratio;
}

} // namespace

DataSparkline DataSparkline::make(const ColumnProfile &profile, const QRectF &r, qreal devicePixelRatio,
                                  qreal hairline)
{
    DataSparkline chart;
    QList<double> fractions;
    const bool histogram = !profile.histogram.isEmpty();
    if (!histogram) {
        if (profile.top.isEmpty() || profile.n < 1)
            return chart;
        const qsizetype count = qMin(profile.top.size(), qsizetype(maxTopBars));
        // The square root lifts rare values: a share of 0.04 is drawn at 0.2, one of 0.25 at 0.5.
        for (qsizetype i = 0; i < count; ++i)
            fractions.append(std::sqrt(qMax(0.0, double(profile.top[i].count) / double(profile.n))));
    } else {
        const qsizetype k = profile.histogram.size();
        const qsizetype budget = qMax(qsizetype(1), qsizetype(std::floor(r.width() * 0.5)));
        QList<qint64> counts;
        if (k > budget) {
            // Rounded up so the bars fit the budget: 100 bins in a width of 96 have a budget of
            // 48, so groups of 3 give 34 bars.
            const qsizetype group = (k + budget - 1) / budget;
            for (qsizetype start = 0; start < k; start += group) {
                qint64 sum = 0;
                for (qsizetype i = start; i < qMin(k, start + group); ++i)
                    sum += profile.histogram[i];
                counts.append(sum);
            }
        } else {
            counts = profile.histogram;
        }
        // Starting at 1 avoids dividing by zero when all counts are 0.
        qint64 largest = 1;
        for (const qint64 count : std::as_const(counts))
            largest = qMax(largest, count);
        for (const qint64 count : std::as_const(counts))
            fractions.append(double(count) / double(largest));
    }
    if (fractions.isEmpty())
        return chart;
    const qreal ratio = qMax(devicePixelRatio, qreal(1));
    const qreal bottom = r.y() + r.height();
    const qreal step = qMin(r.width() / qreal(fractions.size()), maxStep);
    const qreal x0 = r.x() + r.width() - step * qreal(fractions.size());
    // From a step of 4 up, one point is left as a gap between bars.
    const qreal barWidth = step >= 4 ? qMax(step - 1, qreal(1)) : qMax(step, qreal(1));
    for (qsizetype i = 0; i < fractions.size(); ++i) {
        const double f = fractions[i];
        // An empty bin draws nothing but keeps its place; the negated test also skips NaN.
        if (!(f > 0))
            continue;
        const qreal height = qMax(std::round(qMin(f, 1.0) * r.height()), qreal(1));
        const qreal left = onPixel(x0 + step * qreal(i), ratio);
        const qreal right = onPixel(x0 + step * qreal(i) + barWidth, ratio);
        const qreal top = onPixel(bottom - height, ratio);
        chart.bars.append(QRectF(left, top, qMax(right - left, 1 / ratio), onPixel(bottom, ratio) - top));
    }
    if (histogram)
        chart.baseline = QRectF(x0, bottom, r.x() + r.width() - x0, hairline);
    return chart;
}

} // namespace vesk
