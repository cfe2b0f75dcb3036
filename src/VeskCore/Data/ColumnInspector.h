#pragma once

#include "Data/ColumnProfile.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the column inspector shows of one column profile, worked out apart
// from the widgets that lay it out: the overview texts, the statistics or
// date range, the histogram's range, bars and axis values, the row for the
// values outside the most frequent ones, the closing note and the length
// of a share bar. Every text comes from DataFormat as it returns it.
namespace vesk::ColumnInspector {

struct Statistic {
    QString label;
    QString value;
    friend bool operator==(const Statistic &, const Statistic &) = default;
};

struct Range {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const Range &, const Range &) = default;
};

// One equal-width slice of the histogram's range.
struct Bin {
    int id = 0;
    double lower = 0;
    double upper = 0;
    qint64 count = 0;
    // The bar leaves 6 % of the bin's width free on each side.
    double barLower() const { return lower + gap(); }
    double barUpper() const { return upper - gap(); }
    double gap() const { return (upper - lower) * 0.06; }
    friend bool operator==(const Bin &, const Bin &) = default;
};

struct OtherValues {
    QString label;
    qint64 count = 0;
    friend bool operator==(const OtherValues &, const OtherValues &) = default;
};

// The kind shown under the name: "Numeric", "Date-time", or an unknown
// type name as it is.
QString kindName(const ColumnProfile &profile);
// "0" without missing values, else the count and its share: "2 (25%)".
QString missingText(const ColumnProfile &profile);
bool isDateKind(const ColumnProfile &profile);
// "Range" for dates and date-times, "Statistics" otherwise.
QString statisticsTitle(const ColumnProfile &profile);
// Earliest and Latest for dates; Minimum to Standard deviation otherwise,
// each only when the profile has it.
QList<Statistic> statistics(const ColumnProfile &profile);
// Only for a numeric min and max with a ≤ b and a finite width; a single
// value gets a unit-wide range around it.
std::optional<Range> histogramRange(const ColumnProfile &profile);
QList<Bin> bins(const QList<qint64> &counts, const Range &range);
// Present when the listed values leave out distinct values that still
// count at least one non-missing row.
std::optional<OtherValues> otherValues(const ColumnProfile &profile);
std::optional<QString> note(const ColumnProfile &profile);
// The fill of a share bar `trackWidth` long: none for no share, else at
// least 4 points.
double shareWidth(double fraction, double trackWidth);
// A step of 1, 2 or 5 times a power of ten that cuts `span` into about
// `count` parts; 0 when the span is not a positive finite number.
double niceStep(double span, int count);
// The multiples of niceStep(upper − lower, count) inside [lower, upper].
QList<double> niceTicks(double lower, double upper, int count);
// The count axis for a highest bar of `highest`: whole steps from 0 up to
// the highest count rounded up to a step, about `count` of them.
QList<double> countTicks(qint64 highest, int count);

} // namespace vesk::ColumnInspector
