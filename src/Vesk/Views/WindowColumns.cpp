/*
 * Limits how wide a side column may be.
 */
#include "Views/WindowColumns.h"

#include <algorithm>

namespace vesk::WindowColumns {

double columnMax(double lower, double upper, double other, double windowWidth, bool showInspector)
{
    // Written as a negation so that a NaN width also takes this branch.
    if (!(windowWidth > 0))
        return upper;
    const double reserve = showInspector ? 400 : 540;
    return std::min(std::max(windowWidth - other - reserve, lower), upper);
}

} // namespace vesk::WindowColumns
