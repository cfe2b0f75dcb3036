#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// The texts of plot read-outs and tooltips. Everything but the coordinate
// without a usable resolution is written the C way, whatever the locale.
namespace vesk::PlotFormat {

// A numeric axis's read-out; the resolution is data units per view point.
// Without a usable resolution the value follows `locale` with 1 to 4
// significant digits and no grouping.
QString coordinate(double value, double resolution, const QLocale &locale = QLocale::system());
// The label of the tick nearest the value, within half the smallest gap
// between ticks; none when the lists do not pair up.
std::optional<QString> nearestLabel(double value, const QList<double> &ticks, const QStringList &labels);
// A tooltip's value: "%.0f" for whole numbers below 1e15, else "%.6g".
QString value(double value);
// Exponent notation with `significant` digits, as 4.20e+08.
QString scientific(double value, int significant);

// The integer nearest `value` within [low, high]; a value that is not a
// number gives `low`.
int clampedInt(double value, int low, int high);

} // namespace vesk::PlotFormat
