#pragma once

#include "Views/AccessibleRow.h"

#include <QPointer>

namespace vesk {

class HistogramChart;

// One bar of a histogram for assistive technology (AccessibleRow's
// source): its bin's bounds as its name, its count as its value, its place
// on the chart.
class HistogramBarRow final : public AccessibleRow::Source {
public:
    HistogramBarRow(HistogramChart *chart, int bin);

    QWidget *owner() const override;
    QWidget *canvas() const override { return owner(); }
    bool isValid() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    void addState(QAccessible::State &state) const override { state.readOnly = true; }

    int bin() const { return m_bin; }

private:
    QPointer<HistogramChart> m_chart;
    int m_bin;
};

} // namespace vesk
