/*
 * Gives a histogram chart an accessible interface with one child for each bin. Qt asks the
 * installed factory for an interface by class name, and the chart's interface then makes its
 * children on demand, in bin order. Their ids are kept in one list, where position equals bin
 * number, and are released with the chart's interface.
 */
#include "Views/DataScreen/HistogramAccessible.h"

#include "Views/AccessibleRow.h"
#include "Views/DataScreen/HistogramBarRow.h"
#include "Views/DataScreen/HistogramChart.h"

#include <QAccessible>

namespace vesk {

namespace {

// Qt offers a factory other classes as well; null leaves those to the next factory.
QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String(HistogramChart::staticMetaObject.className()))
        if (auto *chart = qobject_cast<HistogramChart *>(object))
            return new HistogramAccessible(chart);
    return nullptr;
}

} // namespace

void HistogramAccessible::install()
{
    // The initialiser of a static local runs once, however many charts call this.
    static const bool installed = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(installed);
}

HistogramAccessible::HistogramAccessible(HistogramChart *chart) : QAccessibleWidget(chart, QAccessible::Chart) {}

HistogramAccessible::~HistogramAccessible()
{
    for (const QAccessible::Id id : std::as_const(m_bars))
        QAccessible::deleteAccessibleInterface(id);
}

HistogramChart *HistogramAccessible::chart() const
{
    return static_cast<HistogramChart *>(widget());
}

int HistogramAccessible::childCount() const
{
    return int(chart()->bins().size());
}

// Fills the list up to the asked index, so child(2) on an empty list registers bars 0, 1 and 2.
QAccessibleInterface *HistogramAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // One interface a bar, registered once and released with the chart's.
    while (m_bars.size() <= index) {
        auto *bar = new AccessibleRow(std::make_unique<HistogramBarRow>(chart(), int(m_bars.size())));
        m_bars.append(QAccessible::registerAccessibleInterface(bar));
    }
    return QAccessible::accessibleInterface(m_bars.at(index));
}

int HistogramAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (qsizetype i = 0; i < m_bars.size(); ++i) {
        if (QAccessible::accessibleInterface(m_bars.at(i)) == child)
            return int(i);
    }
    return -1;
}

// Takes screen coordinates, as Qt's accessibility does, and returns the first bar that contains
// the point.
QAccessibleInterface *HistogramAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface *bar = child(i);
        if (bar && bar->rect().contains(x, y))
            return bar;
    }
    return nullptr;
}

} // namespace vesk
