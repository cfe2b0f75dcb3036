/*
 * Supplies the bin's text and place to an AccessibleRow, looking them up in the chart on each
 * call. The lookups in text() and rect() index the bins directly, so isValid() must hold before
 * either is called.
 */
#include "Views/DataScreen/HistogramBarRow.h"

#include "Data/DataFormat.h"
#include "Views/DataScreen/HistogramChart.h"

namespace vesk {

HistogramBarRow::HistogramBarRow(HistogramChart *chart, int bin) : m_chart(chart), m_bin(bin) {}

QWidget *HistogramBarRow::owner() const
{
    return m_chart.data();
}

bool HistogramBarRow::isValid() const
{
    return m_bin >= 0 && m_bin < m_chart->bins().size();
}

QString HistogramBarRow::text(QAccessible::Text t) const
{
    const ColumnInspector::Bin &bin = m_chart->bins().at(m_bin);
    switch (t) {
    case QAccessible::Name: return HistogramChart::barDescription(bin);
    case QAccessible::Value: return DataFormat::count(bin.count);
    default: return {};
    }
}

QRect HistogramBarRow::rect() const
{
    // In the chart's own coordinates, not the screen's, rounded outward to whole pixels.
    return m_chart->barRect(m_chart->bins().at(m_bin)).toAlignedRect();
}

} // namespace vesk
