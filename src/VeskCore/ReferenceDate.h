#pragma once

#include <QDateTime>

#include <optional>

namespace vesk::ReferenceDate {

// Stored dates count seconds (fractional) from 2001-01-01 00:00:00 UTC.
inline constexpr qint64 unixOffsetSeconds = 978307200;

double seconds(const QDateTime &date);
// Nothing for a value QDateTime cannot hold (non-finite, or beyond a few
// hundred thousand years), so a stored number never overflows a conversion.
std::optional<QDateTime> date(double seconds);

} // namespace vesk::ReferenceDate
