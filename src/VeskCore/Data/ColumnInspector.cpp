/*
 * Turns a column profile into the texts and numbers an inspector draws, keeping no state: each
 * function works from its arguments alone. Profile fields pass through DataFormat for display, and
 * fields that are absent drop their row or give none. For a histogram, histogramRange decides
 * whether there is a drawable range, and that range then goes to bins together with the counts.
 * niceTicks and countTicks both take their step from niceStep, the first for a range of values and
 * the second for an axis that starts at 0.
 */
#include "Data/ColumnInspector.h"

#include "Data/DataFormat.h"

#include <cmath>

namespace vesk {

QString ColumnInspector::kindName(const ColumnProfile &profile)
{
    return profile.kind().displayName();
}

QString ColumnInspector::missingText(const ColumnProfile &profile)
{
    if (profile.missing < 1)
        return QStringLiteral("0");
    return DataFormat::count(profile.missing) + QStringLiteral(" (") + DataFormat::percent(profile.missing, profile.n) +
           u')';
}

bool ColumnInspector::isDateKind(const ColumnProfile &profile)
{
    const DataColumnKind::Kind kind = profile.kind().kind();
    return kind == DataColumnKind::Kind::Date || kind == DataColumnKind::Kind::DateTime;
}

QString ColumnInspector::statisticsTitle(const ColumnProfile &profile)
{
    return isDateKind(profile) ? QStringLiteral("Range") : QStringLiteral("Statistics");
}

QList<ColumnInspector::Statistic> ColumnInspector::statistics(const ColumnProfile &profile)
{
    // Text passes through unchanged, which is how a date bound keeps its wording; a number is
    // written with five significant digits.
    const auto shown = [](const ProfileValue &value) {
        if (const QString *text = value.textValue())
            return *text;
        return DataFormat::number(value.numberValue().value_or(0), 5);
    };
    QList<Statistic> rows;
    const bool dates = isDateKind(profile);
    if (profile.min)
        rows.append({dates ? QStringLiteral("Earliest") : QStringLiteral("Minimum"), shown(*profile.min)});
    if (profile.max)
        rows.append({dates ? QStringLiteral("Latest") : QStringLiteral("Maximum"), shown(*profile.max)});
    // Dates end here even when the profile carries a mean, median or deviation, so those never
    // appear under a date range.
    if (dates)
        return rows;
    if (profile.mean)
        rows.append({QStringLiteral("Mean"), DataFormat::number(*profile.mean, 5)});
    if (profile.median)
        rows.append({QStringLiteral("Median"), DataFormat::number(*profile.median, 5)});
    if (profile.sd)
        rows.append({QStringLiteral("Standard deviation"), DataFormat::number(*profile.sd, 5)});
    return rows;
}

std::optional<ColumnInspector::Range> ColumnInspector::histogramRange(const ColumnProfile &profile)
{
    // A text or absent bound is NaN here, and fails the finite test.
    const double a = profile.min ? profile.min->numberValue().value_or(NAN) : NAN;
    const double b = profile.max ? profile.max->numberValue().value_or(NAN) : NAN;
    if (!std::isfinite(a) || !std::isfinite(b))
        return std::nullopt;
    // A single value has no width to divide into bins: 3 becomes the range 2.5 to 3.5.
    if (a == b)
        return Range{a - 0.5, b + 0.5};
    // A reversed range, or one too wide for a double (−1e308 to 1e308),
    // would give the painter bins of no or infinite width.
    if (a > b || !std::isfinite(b - a))
        return std::nullopt;
    return Range{a, b};
}

QList<ColumnInspector::Bin> ColumnInspector::bins(const QList<qint64> &counts, const Range &range)
{
    QList<Bin> out;
    if (counts.isEmpty())
        return out;
    const double width = (range.upper - range.lower) / double(counts.size());
    out.reserve(counts.size());
    // Both edges are computed from the index, not by adding widths up, so one bin's upper edge is
    // exactly the next one's lower edge. Four counts over 0 to 10 give a width of 2.5, and bin 1
    // runs from 2.5 to 5.
    for (qsizetype i = 0; i < counts.size(); ++i)
        out.append({int(i), range.lower + width * double(i), range.lower + width * double(i + 1), counts[i]});
    return out;
}

std::optional<ColumnInspector::OtherValues> ColumnInspector::otherValues(const ColumnProfile &profile)
{
    const qint64 listed = profile.top.size();
    if (!profile.unique || *profile.unique <= listed || listed == 0)
        return std::nullopt;
    qint64 covered = 0;
    for (const TopValue &top : profile.top)
        covered += top.count;
    const qint64 distinct = *profile.unique - listed;
    // With n 100, 10 missing, 12 distinct values and two listed ones counting 30 and 20, the row
    // reads "10 other values" with a count of 40.
    const qint64 rest = (profile.n - profile.missing) - covered;
    if (rest < 1)
        return std::nullopt;
    return OtherValues{DataFormat::count(distinct) + (distinct == 1 ? QStringLiteral(" other value") : QStringLiteral(" other values")),
                       rest};
}

std::optional<QString> ColumnInspector::note(const ColumnProfile &profile)
{
    if (profile.kind().kind() == DataColumnKind::Kind::List)
        return QStringLiteral("No summary for list columns.");
    // This test must precede the next one: an empty column also has missing equal to n, and would
    // be reported as all missing.
    if (profile.n == 0)
        return QStringLiteral("The column is empty.");
    if (profile.missing == profile.n)
        return QStringLiteral("All values are missing.");
    return std::nullopt;
}

double ColumnInspector::shareWidth(double fraction, double trackWidth)
{
    // Written as a negation so that NaN gives no bar as well; NaN would pass a test for fraction
    // <= 0.
    if (!(fraction > 0))
        return 0;
    if (fraction >= 1)
        return std::max(trackWidth, 4.0);
    return std::max(fraction * trackWidth, 4.0);
}

double ColumnInspector::niceStep(double span, int count)
{
    if (!std::isfinite(span) || span <= 0 || count < 1)
        return 0;
    const double raw = span / double(count);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / magnitude;
    // The fraction lies from 1 up to 10, and the limits pick the step near it. A span of 10 in 4
    // parts gives raw 2.5 and magnitude 1, hence a step of 2; a raw step of 8 becomes 10.
    const double nice = fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 10;
    return nice * magnitude;
}

QList<double> ColumnInspector::niceTicks(double lower, double upper, int count)
{
    QList<double> ticks;
    const double step = niceStep(upper - lower, count);
    if (!(step > 0) || !std::isfinite(step))
        return ticks;
    // The tolerance of a billionth of a step keeps a bound that is itself a multiple. In doubles
    // 0.3 / 0.1 is 2.9999999999999996, and a plain floor would lose the tick at 0.3.
    const double first = std::ceil(lower / step - 1e-9);
    const double last = std::floor(upper / step + 1e-9);
    // A step too fine for the magnitudes leaves the multiples unreachable.
    if (!(last - first < 100))
        return ticks;
    // Each tick is multiplied out from k, so rounding errors do not add up along the axis. For 3
    // to 17 and count 5 the step is 2, k runs from 2 to 8 and the ticks from 4 to 16.
    for (double k = first; k <= last; ++k) {
        const double value = k * step;
        // No "-0" label.
        ticks.append(value == 0 ? 0.0 : value);
    }
    return ticks;
}

QList<double> ColumnInspector::countTicks(qint64 highest, int count)
{
    // Counts are whole, so a step below 1 is raised to 1, and a highest count of 0 is treated as 1
    // to leave an axis of 0 and 1. A highest count of 37 with count 4 gives step 10 and ticks from
    // 0 to 40.
    const double step = std::max(1.0, niceStep(double(std::max<qint64>(highest, 1)), count));
    const double top = std::ceil(double(std::max<qint64>(highest, 1)) / step) * step;
    QList<double> ticks;
    for (double value = 0; value <= top + step * 1e-9; value += step)
        ticks.append(value);
    return ticks;
}

} // namespace vesk
