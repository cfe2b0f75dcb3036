#pragma once

#include "Console/ANSIRun.h"
#include "Console/ANSIStyle.h"

#include <QList>
#include <QString>
#include <QStringView>

// Terminal escape sequences in R's output. SGR sequences (ESC [ ... m) set
// the style; every other recognised sequence (cursor movement, erasing,
// operating-system commands such as titles and hyperlinks, two-character
// escapes) is dropped without effect. A sequence cut off by the end of the
// text is dropped too.
namespace vesk::ANSIText {

// The visible text as runs; runs are never empty and neighbours differ in
// style.
QList<ANSIRun> parse(QStringView text);

// The text with every recognised escape sequence removed; other control
// characters (CR, BS, TAB) stay.
QString strip(QStringView text);

// Applies the parameters of one SGR sequence (the text between ESC [ and m)
// to `style`.
void apply(QStringView parameters, ANSIStyle &style);

// The style in force after the whole text, starting from the plain style.
ANSIStyle endStyle(QStringView text);

// One SGR sequence that sets exactly `style` whatever was in force before;
// it always starts with the reset code: ESC [ 0 ; ... m.
QString sequence(const ANSIStyle &style);

// Whether every character is a decimal digit or ";" (true when empty).
bool isNumeric(QStringView parameters) noexcept;

} // namespace vesk::ANSIText
