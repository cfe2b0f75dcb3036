#pragma once

#include "Support/StyledText.h"

#include <QSet>
#include <QString>

class QPalette;

namespace vesk {

// Colours a piece of R code with a small scanner of its own (no tokenizer,
// no line states), for read-only code outside the editor: approval cards,
// hover cards, the history pane. Every piece carries its font and colour.
namespace RHighlight {

// The reserved words drawn as keywords, in semibold.
const QSet<QString> &keywords();
// Constant names; "NA_complex_" is not among them.
const QSet<QString> &constants();
// "<-|>=!&%~+-*/^$@:", each a piece of its own.
bool isOperatorCharacter(char32_t c) noexcept;

// `fontSize` in points, with no lower limit.
StyledText attributed(const QString &code, qreal fontSize, const QPalette &palette);

} // namespace RHighlight

} // namespace vesk
