/*
 * Presents one bin of a chart as an accessible interface of its own, reading the chart afresh on
 * each call. The chart is held weakly, so an interface that outlives it turns invalid, and the
 * methods that look up the bin check isValid() first.
 */
#include "Views/DataScreen/HistogramBarAccessible.h"

#include "Data/DataFormat.h"
#include "Views/DataScreen/HistogramChart.h"

#include <QAccessible>
#include <QWidget>
#include <QWindow>

namespace vesk {

HistogramBarAccessible::HistogramBarAccessible(HistogramChart *chart, int bin) : m_chart(chart), m_bin(bin) {}

bool HistogramBarAccessible::isValid() const
{
    return m_chart && m_bin >= 0 && m_bin < m_chart->bins().size();
}

QWindow *HistogramBarAccessible::window() const
{
    // The handle is null until the top-level window has its native window.
    return m_chart ? m_chart->window()->windowHandle() : nullptr;
}

QAccessibleInterface *HistogramBarAccessible::parent() const
{
    return m_chart ? QAccessible::queryAccessibleInterface(m_chart.data()) : nullptr;
}

QString HistogramBarAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    const ColumnInspector::Bin &bin = m_chart->bins().at(m_bin);
    switch (t) {
    case QAccessible::Name: return HistogramChart::barDescription(bin);
    case QAccessible::Value: return DataFormat::count(bin.count);
    default: return {};
    }
}

QRect HistogramBarAccessible::rect() const
{
    if (!isValid())
        return {};
    // Rounds outward to whole pixels, then moves the corner to screen coordinates; the size
    // carries over unchanged.
    const QRect local = m_chart->barRect(m_chart->bins().at(m_bin)).toAlignedRect();
    return QRect(m_chart->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State HistogramBarAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.readOnly = true;
    state.invisible = !m_chart->isVisible();
    return state;
}

} // namespace vesk
