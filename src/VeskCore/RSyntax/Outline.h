#pragma once

#include "RSyntax/OutlineItem.h"
#include "RSyntax/RSourceLanguage.h"

#include <QList>
#include <QString>

namespace vesk {

// The landmarks of a script, line by line: sections and functions of R
// code, and in R Markdown also chunks and headings. A small scanner of four
// patterns; it knows nothing of strings or statements that span lines.
namespace Outline {

// The items in line order. The last result is kept (one entry for the whole
// program) and given back while the text and language stay the same, since
// the jump bar asks again at every caret move.
QList<OutlineItem> items(const QString &text, RSourceLanguage language);

// The same without the kept result.
QList<OutlineItem> scan(const QString &text, RSourceLanguage language);

} // namespace Outline
} // namespace vesk
