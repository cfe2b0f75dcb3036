/*
 * Each function sets a light and a dark value in fixed components and resolves the pair at once
 * against the caller's palette, so nothing is cached and a change of palette shows at the next
 * call. operatorColor has no pair and passes on the system colour.
 */
#include "Support/CodeColors.h"

#include "Support/DynamicColor.h"
#include "Support/SystemColors.h"

namespace vesk::CodeColors {

QColor string(const QPalette &palette)
{
    return DynamicColor::fromComponents(0.77, 0.1, 0.09, 0.99, 0.53, 0.44).resolved(palette);
}

QColor number(const QPalette &palette)
{
    return DynamicColor::fromComponents(0.11, 0, 0.81, 0.82, 0.75, 0.5).resolved(palette);
}

QColor keyword(const QPalette &palette)
{
    return DynamicColor::fromComponents(0.61, 0.14, 0.58, 0.99, 0.37, 0.64).resolved(palette);
}

QColor constant(const QPalette &palette)
{
    return DynamicColor::fromComponents(0.43, 0.22, 0.76, 0.72, 0.6, 0.98).resolved(palette);
}

QColor function(const QPalette &palette)
{
    return DynamicColor::fromComponents(0.11, 0.43, 0.51, 0.4, 0.8, 0.85).resolved(palette);
}

QColor operatorColor(const QPalette &palette)
{
    return SystemColors::secondaryLabel(palette);
}

} // namespace vesk::CodeColors
