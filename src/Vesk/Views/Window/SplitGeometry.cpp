/*
 * Turns a split's height and a share into a console height within its minimums, and a pointer
 * position back into a share.
 */
#include "Views/Window/SplitGeometry.h"

#include <algorithm>
#include <cmath>

namespace vesk::SplitGeometry {

double usableShare(double stored)
{
    return std::isfinite(stored) ? stored : defaultShare;
}

double consoleHeight(double total, double share, double minTop, double minBottom)
{
    // With total 300, minTop 200 and minBottom 150, upper is 150, not 100: the console's minimum
    // wins.
    const double upper = std::max(minBottom, total - minTop);
    const double wanted = std::max(total * share, minBottom);
    return std::min(upper, wanted);
}

std::optional<double> dragShare(double y, double total, double minTop, double minBottom)
{
    // Written this way, the test also rejects NaN.
    if (!(total > 0))
        return std::nullopt;
    const double share = (total - y) / total;
    return consoleHeight(total, share, minTop, minBottom) / total;
}

} // namespace vesk::SplitGeometry
