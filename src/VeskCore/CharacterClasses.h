#pragma once

#include <QStringView>
#include <QtGlobal>

namespace vesk {

// Character classes of Unicode scalars in the sense of the platform's
// character sets: a letter comes with the combining marks that belong to it.
namespace CharacterClasses {

// Letters of any script and combining marks.
bool isLetter(char32_t scalar) noexcept;
// Decimal digits of any script.
bool isDecimalDigit(char32_t scalar) noexcept;
// Letters, marks and numbers of any kind.
bool isAlphanumeric(char32_t scalar) noexcept;
// Tab and the space separators: white space that is no line break.
bool isHorizontalSpace(QChar c) noexcept;
// Without the horizontal space at both ends; line breaks stay.
QStringView trimmedHorizontally(QStringView text) noexcept;

} // namespace CharacterClasses

} // namespace vesk
