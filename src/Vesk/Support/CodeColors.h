#pragma once

#include "Support/DynamicColor.h"

#include <QColor>

class QPalette;

namespace vesk {

// The palette of RHighlight, separate from the editor's and with values of
// its own. Resolved against the palette of the view that draws.
namespace CodeColors {

const DynamicColor &stringColor();
const DynamicColor &numberColor();
const DynamicColor &keywordColor();
const DynamicColor &constantColor();
const DynamicColor &functionColor();

QColor string(const QPalette &palette);
QColor number(const QPalette &palette);
QColor keyword(const QPalette &palette);
QColor constant(const QPalette &palette);
QColor function(const QPalette &palette);
// The secondary label colour.
QColor operatorColor(const QPalette &palette);

} // namespace CodeColors

} // namespace vesk
