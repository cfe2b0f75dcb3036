/*
 * Writes plot coordinates and data values as short text. A coordinate gets as many digits as the
 * given resolution can tell apart, in scientific form when it is very large or small; without a
 * usable resolution it falls back to a fixed number of significant digits. Data values follow R's
 * spelling of missing and infinite numbers, and a coordinate can instead be matched to the label
 * of the nearest axis tick.
 */
#include "Plots/PlotFormat.h"

#include "Data/CNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

// "-0.0" and "-0" lose their sign: a read-out never shows a negative zero.
QString withoutNegativeZero(QString text)
{
    if (text.startsWith(u'-')) {
        bool onlyZeros = true;
        for (qsizetype i = 1; i < text.size() && onlyZeros; ++i)
            onlyZeros = text[i] == u'0' || text[i] == u'.';
        if (onlyZeros)
            text.remove(0, 1);
    }
    return text;
}

QString localized(double value, const QLocale &locale)
{
    // Zero has no logarithm, so it is answered before the magnitude is taken.
    if (value == 0)
        return locale.toString(0);
    // Rounded to 4 significant digits first, so 9999.7 becomes 1e4 and
    // keeps no decimals.
    const int magnitude = PlotFormat::clampedInt(std::floor(std::log10(std::abs(value))), -400, 400);
    // Four significant digits: 12.3456 has magnitude 1 and gets 2 decimals, "12.35" with a decimal
    // point. 12345 has magnitude 4 and is rounded to tens, 12350.
    const int decimals = std::max(0, 3 - magnitude);
    if (magnitude > 3) {
        const double step = std::pow(10.0, magnitude - 3);
        value = std::round(value / step) * step;
    }
    QLocale plain = locale;
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = plain.toString(value, 'f', std::min(decimals, 20));
    const QString point = plain.decimalPoint();
    // Zeros are cut only behind a decimal point; without this test 1200 would shrink to 12.
    if (decimals > 0 && text.contains(point)) {
        const QString zero = plain.zeroDigit();
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return withoutNegativeZero(text);
}

} // namespace

int PlotFormat::clampedInt(double value, int low, int high)
{
    // Limits are checked before the cast, since converting NaN or an out-of-range double to int is
    // undefined. NaN gives the low end.
    if (std::isnan(value) || value <= low)
        return low;
    if (value >= high)
        return high;
    return int(value);
}

QString PlotFormat::coordinate(double value, double resolution, const QLocale &locale)
{
    if (!std::isfinite(value))
        return QStringLiteral("\u2013");
    const bool usable = resolution > 0 && std::isfinite(resolution);
    const double magnitude = std::abs(value);
    if (value != 0 && (magnitude >= 1e7 || magnitude < 1e-4)) {
        if (!usable)
            return scientific(value, 3);
        // The digits between the value and the resolution: 2.5e7 at a resolution of 1e4 gives 7.4
        // - 4 = 3.4, so 4 significant digits.
        const int digits = clampedInt(std::ceil(std::log10(magnitude) - std::log10(resolution)), 1, 6);
        return scientific(value, digits);
    }
    if (!usable)
        return localized(value, locale);
    // A resolution of 0.01 gives -log10(0.02) = 1.7, so 2 decimals; from 0.5 upwards there are
    // none.
    const int decimals = clampedInt(std::ceil(-std::log10(2 * resolution)), 0, 8);
    return withoutNegativeZero(CNumber::fixed(value, decimals));
}

std::optional<QString> PlotFormat::nearestLabel(double value, const QList<double> &ticks, const QStringList &labels)
{
    if (ticks.isEmpty() || ticks.size() != labels.size())
        return std::nullopt;
    // With a single tick there is no gap to measure, so its label fits at whatever finite
    // distance.
    double snap = std::numeric_limits<double>::infinity();
    if (ticks.size() > 1) {
        QList<double> sorted = ticks;
        std::sort(sorted.begin(), sorted.end());
        for (qsizetype i = 1; i < sorted.size(); ++i)
            snap = std::min(snap, sorted[i] - sorted[i - 1]);
        // Half the smallest gap: ticks 0, 1 and 3 give 0.5, so 1.4 takes the label of 1 and 2
        // takes none.
        snap /= 2;
    }
    qsizetype best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const double distance = std::abs(ticks[i] - value);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // Written as a negation so that a NaN distance, which fails the comparison, also gives no
    // label.
    if (!(bestDistance <= snap))
        return std::nullopt;
    return labels[best];
}

QString PlotFormat::value(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NA");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    // Whole numbers keep all their digits, so 1234567 is not cut to the 6 significant digits used
    // below.
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return withoutNegativeZero(CNumber::fixed(value, 0));
    return CNumber::general(value, 6);
}

QString PlotFormat::scientific(double value, int significant)
{
    // One significant digit stands before the point, so 3 of them leave 2 decimals.
    return CNumber::exponent(value, std::max(significant - 1, 0));
}

} // namespace vesk
