#include "Data/RNumber.h"

#include <cmath>

namespace vesk {

std::optional<qint64> intFromRNumber(std::optional<double> value) noexcept
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    // 9.2e18 rather than 2^63: it leaves room for the rounding below.
    if (std::fabs(*value) >= 9.2e18)
        return std::nullopt;
    return qint64(std::round(*value));
}

} // namespace vesk
