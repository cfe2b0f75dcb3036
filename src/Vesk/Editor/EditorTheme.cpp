/*
 * Decides how code looks: it derives fonts and line metrics from a font size, and maps token kinds
 * to colours and weights. A kind goes through style() to a named colour and a bold flag, and
 * color() resolves that name against the palette at hand; apply() does both for a list of tokens
 * and appends layout formats. attributedString() builds a theme of its own, lexes a whole text,
 * runs apply() over its lines and fills the stretches between the styled tokens, so that its
 * result covers the text without gaps.
 */
#include "Editor/EditorTheme.h"

#include "RSyntax/RSourceSnapshot.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QFontMetricsF>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Halves away from zero, as the metrics are specified.
qreal rounded(qreal value) { return std::round(value); }

} // namespace

// Each pair is the light appearance's RGB value, then the dark one's; where two more numbers
// follow, they are the opacities in the same order.
const DynamicColor EditorTheme::keyword = DynamicColor::fromRgb(0x9B2393, 0xFC5FA3);
const DynamicColor EditorTheme::string = DynamicColor::fromRgb(0xB8412C, 0xF28B6E);
const DynamicColor EditorTheme::number = DynamicColor::fromRgb(0x1F55C8, 0x8CB4FF);
const DynamicColor EditorTheme::functionCall = DynamicColor::fromRgb(0x2A7580, 0x67B7A4);
const DynamicColor EditorTheme::constant = DynamicColor::fromRgb(0x6D38AE, 0xC4A2FF);
const DynamicColor EditorTheme::argumentName = DynamicColor::fromRgb(0x7F5A26, 0xD8B47C);
const DynamicColor EditorTheme::roxygenTag = DynamicColor::fromRgb(0x6F5A9E, 0xB4A2E6);
const DynamicColor EditorTheme::frontMatter = DynamicColor::fromRgb(0x2F6E8C, 0x82B9D6);
// Black over a light background and white over a dark one, at a few percent opacity, so the band
// tints whatever background lies under it.
const DynamicColor EditorTheme::currentLine = DynamicColor::fromRgb(0x000000, 0xFFFFFF, 0.045, 0.06);
const DynamicColor EditorTheme::chunkBackground = DynamicColor::fromRgb(0x000000, 0xFFFFFF, 0.035, 0.045);
const DynamicColor EditorTheme::debugLine = DynamicColor::fromRgb(0x34C759, 0x30D158, 0.18, 0.2);
const DynamicColor EditorTheme::bracketFill = DynamicColor::fromRgb(0x000000, 0xFFFFFF, 0.08, 0.14);
const DynamicColor EditorTheme::bracketStroke = DynamicColor::fromRgb(0x000000, 0xFFFFFF, 0.28, 0.32);
const DynamicColor EditorTheme::hoverFill = DynamicColor::fromRgb(0x000000, 0xFFFFFF, 0.06, 0.1);
const DynamicColor EditorTheme::codeBlockFill = DynamicColor::fromRgb(0x000000, 0xFFFFFF, 0.05, 0.08);

// Initializers run in the order the members are declared, so m_fontSize is already raised to its
// minimum when the fonts are made from it. The gutter size for 13 points is 11.05, rounded to 11;
// for 8 points it is 6.8, rounded to 7 and then raised to 9.
EditorTheme::EditorTheme(qreal fontSize, int tabWidth)
    : m_fontSize(std::max<qreal>(fontSize, 6)), m_tabWidth(std::max(tabWidth, 1)),
      m_font(SystemFonts::monospaced(m_fontSize, QFont::Normal)),
      m_boldFont(SystemFonts::monospaced(m_fontSize, QFont::DemiBold)),
      m_gutterFontSize(std::max<qreal>(9, rounded(m_fontSize * 0.85)))
{
    // Set in the body because m_gutterFont is declared before m_gutterFontSize: an initializer for
    // it would read the size before it had a value.
    m_gutterFont = SystemFonts::monospaced(m_gutterFontSize, QFont::Normal);
    // The regular font alone is measured. The width of a space stands for a column, and
    // tabStopDistance() multiplies it by the tab width.
    const QFontMetricsF metrics(m_font);
    m_lineHeight = std::ceil(metrics.lineSpacing());
    m_baselineOffset = metrics.ascent();
    m_characterWidth = metrics.horizontalAdvance(QLatin1Char(' '));
}

QColor EditorTheme::text(const QPalette &palette) { return SystemColors::label(palette); }
QColor EditorTheme::background(const QPalette &palette) { return SystemColors::textBackground(palette); }
// Comments, operators and gutter numbers share the secondary label colour; the current line's
// number takes the text's label colour and so stands out in the gutter.
QColor EditorTheme::comment(const QPalette &palette) { return SystemColors::secondaryLabel(palette); }
QColor EditorTheme::operatorColor(const QPalette &palette) { return SystemColors::secondaryLabel(palette); }
QColor EditorTheme::gutterNumber(const QPalette &palette) { return SystemColors::secondaryLabel(palette); }
QColor EditorTheme::gutterCurrentNumber(const QPalette &palette) { return SystemColors::label(palette); }

DynamicColor EditorTheme::dynamic(quint32 light, quint32 dark, qreal lightAlpha, qreal darkAlpha)
{
    return DynamicColor::fromRgb(light, dark, lightAlpha, darkAlpha);
}

QColor EditorTheme::color(TokenStyle::Color color, const QPalette &palette)
{
    using C = TokenStyle::Color;
    // There is no default case, so a compiler can warn when a colour is added to the enum and not
    // here. The return after the switch covers a value outside the enum.
    switch (color) {
    case C::text: return text(palette);
    case C::comment: return comment(palette);
    case C::operatorColor: return operatorColor(palette);
    case C::keyword: return keyword.resolved(palette);
    case C::string: return string.resolved(palette);
    case C::number: return number.resolved(palette);
    case C::functionCall: return functionCall.resolved(palette);
    case C::constant: return constant.resolved(palette);
    case C::argumentName: return argumentName.resolved(palette);
    case C::roxygenTag: return roxygenTag.resolved(palette);
    case C::frontMatter: return frontMatter.resolved(palette);
    }
    return text(palette);
}

// No style differs from the plain text colour: apply() emits no format for the former, while a
// heading needs one, having the text's colour but a bold weight.
std::optional<EditorTheme::TokenStyle> EditorTheme::style(RTokenKind kind) noexcept
{
    using C = TokenStyle::Color;
    switch (kind) {
    case RTokenKind::comment: return TokenStyle{C::comment};
    case RTokenKind::roxygen: return TokenStyle{C::comment};
    case RTokenKind::roxygenTag: return TokenStyle{C::roxygenTag, true};
    case RTokenKind::sectionMarker: return TokenStyle{C::comment, true};
    case RTokenKind::string: return TokenStyle{C::string};
    case RTokenKind::number: return TokenStyle{C::number};
    case RTokenKind::keyword: return TokenStyle{C::keyword, true};
    case RTokenKind::constant: return TokenStyle{C::constant};
    case RTokenKind::operator_: return TokenStyle{C::operatorColor};
    case RTokenKind::functionCall: return TokenStyle{C::functionCall};
    case RTokenKind::argumentName: return TokenStyle{C::argumentName};
    case RTokenKind::identifier:
    case RTokenKind::bracket:
    case RTokenKind::punctuation: return std::nullopt;
    case RTokenKind::markdownHeading: return TokenStyle{C::text, true};
    case RTokenKind::yamlFrontMatter: return TokenStyle{C::frontMatter};
    case RTokenKind::chunkHeader: return TokenStyle{C::comment};
    }
    return std::nullopt;
}

void EditorTheme::apply(const QList<RToken> &tokens, QList<QTextLayout::FormatRange> &formats, qint64 base,
                        qint64 limit, const QPalette &palette) const
{
    for (const RToken &token : tokens) {
        const std::optional<TokenStyle> tokenStyle = style(token.kind);
        if (!tokenStyle)
            continue;
        // With base 100 and limit 120, a token at 95 to 105 becomes start 0, length 5. One that
        // begins at 120 has nothing left after the cut and is skipped.
        const qint64 start = std::max(token.location, base);
        const qint64 end = std::min(token.end(), limit);
        if (end <= start)
            continue;
        QTextCharFormat format;
        format.setForeground(color(tokenStyle->color, palette));
        // The weight is set for bold styles alone; for the others the base font's own weight shows
        // through.
        if (tokenStyle->bold)
            format.setFontWeight(QFont::DemiBold);
        formats.append({int(start - base), int(end - start), format});
    }
}

StyledText EditorTheme::attributedString(const QString &text, qreal fontSize, CodeLanguage language,
                                         const QPalette &palette)
{
    const EditorTheme theme(fontSize, 2);
    StyledText out;
    out.text = text;
    if (text.isEmpty())
        return out;
    QTextCharFormat plain;
    plain.setFont(theme.font());
    plain.setForeground(EditorTheme::text(palette));

    const RSourceSnapshot snapshot(text, toSourceLanguage(language));
    QList<QTextLayout::FormatRange> tokens;
    // Base 0 and the full size as limit keep the ranges as offsets into the whole text, across all
    // lines.
    for (qint64 line = 0; line < snapshot.lineCount(); ++line)
        theme.apply(snapshot.tokens(line), tokens, 0, text.size(), palette);
    // Plain pieces fill the gaps between the styled tokens; each piece
    // carries the whole font, so a reader of one range needs no other.
    int at = 0;
    // Relies on the ranges being in ascending order without overlap, as `at` only tracks the end
    // of the last one. For "x <- 1" the styled ranges are 2 to 4 and 5 to 6, so plain pieces are
    // added for 0 to 2 and 4 to 5.
    for (const QTextLayout::FormatRange &range : std::as_const(tokens)) {
        if (range.start > at)
            out.formats.append({at, range.start - at, plain});
        QTextCharFormat format = plain;
        format.setForeground(range.format.foreground());
        // The weight apply() set serves as the bold mark here and is turned into the theme's
        // complete bold font.
        if (range.format.fontWeight() == QFont::DemiBold)
            format.setFont(theme.boldFont());
        out.formats.append({range.start, range.length, format});
        at = range.start + range.length;
    }
    // The text after the last styled token, or the whole text when no token was styled.
    if (at < text.size())
        out.formats.append({at, int(text.size()) - at, plain});
    return out;
}

} // namespace vesk
