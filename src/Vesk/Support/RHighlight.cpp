/*
 * Colours R code in a single pass without building a syntax tree. attributed splits the text into
 * code points, lets the first character of each token choose how far it reaches, and appends that
 * slice with its format. The slices join without gaps, so the result has the same text as the
 * input, white space and unfinished strings included. Word lists and the next character decide how
 * a name is coloured.
 */
#include "Support/RHighlight.h"

#include "CharacterClasses.h"
#include "Support/CodeColors.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QChar>
#include <QPalette>

#include <vector>

namespace vesk::RHighlight {

namespace {

// A code point with its UTF-16 offset: tokens are matched on code points, but cut from the QString
// by offset.
struct Scalar {
    char32_t value;
    qsizetype offset;
};

std::vector<Scalar> scalars(const QString &text)
{
    std::vector<Scalar> out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out.push_back({QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()), i});
            i += 2;
        } else {
            // A surrogate without its partner passes through as a value of its own, so no unit is
            // lost.
            out.push_back({unit, i});
            ++i;
        }
    }
    return out;
}

} // namespace

const QSet<QString> &keywords()
{
    static const QSet<QString> words{
        QStringLiteral("if"),  QStringLiteral("else"), QStringLiteral("repeat"), QStringLiteral("while"),
        QStringLiteral("function"), QStringLiteral("for"), QStringLiteral("in"), QStringLiteral("next"),
        QStringLiteral("break"), QStringLiteral("return"),
    };
    return words;
}

const QSet<QString> &constants()
{
    static const QSet<QString> words{
        QStringLiteral("TRUE"),     QStringLiteral("FALSE"),         QStringLiteral("NULL"),
        QStringLiteral("NA"),       QStringLiteral("NA_integer_"),   QStringLiteral("NA_real_"),
        QStringLiteral("NA_character_"), QStringLiteral("Inf"),      QStringLiteral("NaN"),
        QStringLiteral("T"),        QStringLiteral("F"),
    };
    return words;
}

bool isOperatorCharacter(char32_t c) noexcept
{
    static constexpr char16_t operators[] = u"<-|>=!&%~+-*/^$@:";
    for (char16_t op : operators) {
        // The array includes the literal's closing zero; testing `op` keeps a NUL character from
        // counting as an operator.
        if (op && c == op)
            return true;
    }
    return false;
}

StyledText attributed(const QString &code, qreal fontSize, const QPalette &palette)
{
    using CharacterClasses::isAlphanumeric;
    using CharacterClasses::isDecimalDigit;
    using CharacterClasses::isLetter;
    const QFont regular = SystemFonts::monospaced(fontSize, QFont::Normal);
    const QFont semibold = SystemFonts::monospaced(fontSize, QFont::DemiBold);
    const QColor label = SystemColors::label(palette);
    auto format = [&](const QColor &color, bool bold = false) {
        QTextCharFormat f;
        f.setFont(bold ? semibold : regular);
        f.setForeground(color);
        return f;
    };

    const std::vector<Scalar> s = scalars(code);
    const size_t n = s.size();
    // The index after the last code point maps to the length of the text, so a token that reaches
    // the end can be cut like the others.
    auto offset = [&](size_t index) { return index < n ? s[index].offset : code.size(); };
    StyledText out;
    size_t i = 0;
    while (i < n) {
        const char32_t c = s[i].value;
        size_t end = i + 1;
        QTextCharFormat style;
        if (c == U'"' || c == U'\'' || c == U'`') {
            // A backslash takes the next character with it, so an escaped quote does not close the
            // string. This can step past the end: for a quote, "a" and a final backslash, n is 3
            // and `end` becomes 4, which the clamp below brings back to 3. An unclosed string runs
            // to the end of the code.
            while (end < n && s[end].value != c)
                end += s[end].value == U'\\' ? 2 : 1;
            end = std::min(end + 1, n);
            style = format(c == U'`' ? label : CodeColors::string(palette));
        } else if (c == U'#') {
            // The line break stays outside the comment and becomes a token of its own.
            while (end < n && s[end].value != U'\n')
                ++end;
            style = format(SystemColors::secondaryLabel(palette));
        } else if (isDecimalDigit(c) || (c == U'.' && i + 1 < n && isDecimalDigit(s[i + 1].value))) {
            // Deliberately loose: letters and dots are taken too, which covers "0x1F", "1L" and
            // "1.5". A sign ends the number, so "1e-5" becomes "1e", "-" and "5".
            while (end < n && (isAlphanumeric(s[end].value) || s[end].value == U'.'))
                ++end;
            style = format(CodeColors::number(palette));
        } else if (isLetter(c) || c == U'_' || c == U'.') {
            while (end < n && (isAlphanumeric(s[end].value) || s[end].value == U'_' || s[end].value == U'.'))
                ++end;
            // The lists come before the parenthesis test, so "if(" is a keyword and not a call.
            // The parenthesis must follow directly: in "f (x)" the "f" gets the label colour.
            const QString word = code.mid(offset(i), offset(end) - offset(i));
            if (keywords().contains(word))
                style = format(CodeColors::keyword(palette), true);
            else if (constants().contains(word))
                style = format(CodeColors::constant(palette));
            else if (end < n && s[end].value == U'(')
                style = format(CodeColors::function(palette));
            else
                style = format(label);
        } else {
            // Anything else is one code point per token, so "<-" is appended as two pieces of the
            // same format.
            style = format(isOperatorCharacter(c) ? CodeColors::operatorColor(palette) : label);
        }
        out.append(code.mid(offset(i), offset(end) - offset(i)), style);
        i = end;
    }
    return out;
}

} // namespace vesk::RHighlight
