/*
 * Converts dates to seconds and back by way of whole Unix milliseconds.
 */
#include "ReferenceDate.h"

#include <cmath>

namespace vesk::ReferenceDate {

double seconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - unixOffsetSeconds * 1000) / 1000.0;
}

std::optional<QDateTime> date(double seconds)
{
    // The bound keeps the milliseconds near 1e16, within qint64.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e13)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)) + unixOffsetSeconds * 1000, Qt::UTC);
}

} // namespace vesk::ReferenceDate
