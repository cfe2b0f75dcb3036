#pragma once

#include <QAccessibleWidget>

namespace vesk {

class HistogramChart;

// The histogram as assistive technology reads it: a chart named
// "Histogram" whose children are its bars, each labelled with its bin's
// bounds ("10.4 to 12.75") and valued with its count.
class HistogramAccessible : public QAccessibleWidget {
public:
    explicit HistogramAccessible(HistogramChart *chart);
    ~HistogramAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    HistogramChart *chart() const;
    // Makes the factory known to Qt's accessibility, once.
    static void install();

private:
    mutable QList<QAccessible::Id> m_bars;
};

} // namespace vesk
