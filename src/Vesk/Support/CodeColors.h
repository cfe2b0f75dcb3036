#pragma once

#include <QColor>

class QPalette;

namespace vesk {

// The palette of RHighlight, separate from the editor's and with values of
// its own. Resolved against the palette of the view that draws.
namespace CodeColors {

QColor string(const QPalette &palette);
QColor number(const QPalette &palette);
QColor keyword(const QPalette &palette);
QColor constant(const QPalette &palette);
QColor function(const QPalette &palette);
// The secondary label colour.
QColor operatorColor(const QPalette &palette);

} // namespace CodeColors

} // namespace vesk
