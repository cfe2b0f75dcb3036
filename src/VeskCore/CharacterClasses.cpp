/*
 * Sorts characters by Unicode general category, not by ASCII range or locale, and trims blanks
 * from text views on that basis.
 */
#include "CharacterClasses.h"

#include <QChar>

namespace vesk::CharacterClasses {

bool isLetter(char32_t scalar) noexcept
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    // Marks count as letters, so "e" followed by U+0301 stays letters throughout.
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return true;
    default: return false;
    }
}

bool isDecimalDigit(char32_t scalar) noexcept
{
    return QChar::category(scalar) == QChar::Number_DecimalDigit;
}

bool isAlphanumeric(char32_t scalar) noexcept
{
    switch (QChar::category(scalar)) {
    case QChar::Number_DecimalDigit:
    // Unlike isDecimalDigit, this also accepts numbers such as "Ⅷ" and "²".
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return isLetter(scalar);
    }
}

bool isHorizontalSpace(QChar c) noexcept
{
    // Tab is a control character, hence its own test; line feeds match neither.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedHorizontally(QStringView text) noexcept
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text[start]))
        ++start;
    // For all-blank text start has already reached end, so the result is empty.
    while (end > start && isHorizontalSpace(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

} // namespace vesk::CharacterClasses
