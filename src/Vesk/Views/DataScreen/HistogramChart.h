#pragma once

#include "Data/ColumnInspector.h"

#include <QList>
#include <QWidget>

namespace vesk {

// A column's distribution: equal-width bars over the x range, a count axis
// on the leading edge with about 3 values and about 4 values along the x
// axis, painted. 140 points high.
class HistogramChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int chartHeight = 140;

    HistogramChart(const QList<qint64> &counts, const ColumnInspector::Range &range, QWidget *parent = nullptr);

    const QList<ColumnInspector::Bin> &bins() const { return m_bins; }
    const ColumnInspector::Range &range() const { return m_range; }
    const QList<double> &xTicks() const { return m_xTicks; }
    const QList<double> &yTicks() const { return m_yTicks; }
    // Where the plot area lies and the bar of a bin sits in it, in widget
    // coordinates.
    QRectF plotRect() const;
    QRectF barRect(const ColumnInspector::Bin &bin) const;
    // What a bar reads to assistive technology: "10.4 to 12.75".
    static QString barDescription(const ColumnInspector::Bin &bin);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double xAt(double value, const QRectF &plot) const;
    double yAt(double count, const QRectF &plot) const;

    QList<ColumnInspector::Bin> m_bins;
    ColumnInspector::Range m_range;
    QList<double> m_xTicks;
    QList<double> m_yTicks;
    QFont m_font;
};

} // namespace vesk
