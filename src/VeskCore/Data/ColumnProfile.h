#pragma once

#include "Data/DataColumnKind.h"
#include "Data/ProfileValue.h"
#include "Data/TopValue.h"
#include "JSONValue.h"

#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// The summary of one column of a data view as R computes it: counts, range,
// centre and spread, a histogram in R's bin order and the most frequent
// values in R's order. Every field has a default, so a reply is read
// leniently.
struct ColumnProfile {
    QString name;
    QString type = QStringLiteral("unknown");
    qint64 n = 0;
    qint64 missing = 0;
    std::optional<qint64> unique;
    std::optional<ProfileValue> min;
    std::optional<ProfileValue> max;
    std::optional<double> mean;
    std::optional<double> median;
    std::optional<double> sd;
    QList<qint64> histogram;
    QList<TopValue> top;

    // The name: two profiles of one column are the same item in lists.
    const QString &id() const noexcept { return name; }
    DataColumnKind kind() const { return DataColumnKind::fromRType(type); }
    // 0 without values; not clamped.
    double missingFraction() const { return n < 1 ? 0.0 : double(missing) / double(n); }

    // One profile object; fails only when the value is not an object.
    static Result<ColumnProfile> fromJson(const JSONValue &value);
    // The "profile" reply: one profile object or an array of them; any
    // element that is not an object fails the whole list.
    static Result<QList<ColumnProfile>> list(const JSONValue &reply);

    friend bool operator==(const ColumnProfile &, const ColumnProfile &) = default;
    friend void PrintTo(const ColumnProfile &profile, std::ostream *os);
};

size_t qHash(const ColumnProfile &profile, size_t seed = 0) noexcept;

} // namespace vesk
