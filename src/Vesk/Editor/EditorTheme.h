#pragma once

#include "Editor/CodeLanguage.h"
#include "RSyntax/RToken.h"
#include "Support/DynamicColor.h"
#include "Support/StyledText.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QTextLayout>

#include <optional>

class QPalette;

namespace vesk {

// The look of the code editor for one font size and tab width: its fonts
// and line metrics, the colours of text, bands, bracket boxes and gutter,
// and the rule that turns lexed tokens into colours and weights. A value;
// the colours are resolved against the palette a view paints with, so they
// follow light and dark appearance without rebuilding the theme.
//
// Line metrics come from the font: the plain-text layout gives every line
// the font's line spacing and ignores fixed line heights, so `lineHeight`
// is that spacing rounded up (what the layout's lines measure) and the
// baseline sits at the font's ascent.
class EditorTheme {
public:
    // How one token kind is drawn.
    struct TokenStyle {
        enum class Color : quint8 {
            text, comment, operatorColor, keyword, string, number, functionCall, constant, argumentName,
            roxygenTag, frontMatter,
        };
        Color color;
        bool bold = false;

        friend constexpr bool operator==(const TokenStyle &, const TokenStyle &) = default;
    };

    // Sizes in points: at least 6; tab width at least 1.
    EditorTheme(qreal fontSize, int tabWidth);

    qreal fontSize() const noexcept { return m_fontSize; }
    int tabWidth() const noexcept { return m_tabWidth; }
    const QFont &font() const noexcept { return m_font; }
    const QFont &boldFont() const noexcept { return m_boldFont; }
    // max(9, round(fontSize × 0.85)) points; fixed pitch, so its digits
    // line up.
    const QFont &gutterFont() const noexcept { return m_gutterFont; }
    qreal gutterFontSize() const noexcept { return m_gutterFontSize; }
    qreal lineHeight() const noexcept { return m_lineHeight; }
    qreal baselineOffset() const noexcept { return m_baselineOffset; }
    qreal characterWidth() const noexcept { return m_characterWidth; }
    // The default tab interval: tabWidth spaces.
    qreal tabStopDistance() const noexcept { return m_characterWidth * m_tabWidth; }

    // System colours.
    static QColor text(const QPalette &palette);
    static QColor background(const QPalette &palette);
    static QColor comment(const QPalette &palette);
    static QColor operatorColor(const QPalette &palette);
    static QColor gutterNumber(const QPalette &palette);
    static QColor gutterCurrentNumber(const QPalette &palette);
    // Appearance-dependent colours.
    static const DynamicColor keyword;
    static const DynamicColor string;
    static const DynamicColor number;
    static const DynamicColor functionCall;
    static const DynamicColor constant;
    static const DynamicColor argumentName;
    static const DynamicColor roxygenTag;
    static const DynamicColor frontMatter;
    static const DynamicColor currentLine;
    static const DynamicColor chunkBackground;
    static const DynamicColor debugLine;
    static const DynamicColor bracketFill;
    static const DynamicColor bracketStroke;
    static const DynamicColor hoverFill;
    static const DynamicColor codeBlockFill;

    static DynamicColor dynamic(quint32 light, quint32 dark, qreal lightAlpha, qreal darkAlpha);
    static QColor color(TokenStyle::Color color, const QPalette &palette);
    // Identifiers, brackets and punctuation have none: they stay plain text.
    static std::optional<TokenStyle> style(RTokenKind kind) noexcept;

    // Appends the formats of `tokens` (absolute offsets) to `formats`, with
    // starts relative to `base` and each token cut to [base, limit). Only
    // colour and weight: the plain text's font and colour are the base the
    // formats add to.
    void apply(const QList<RToken> &tokens, QList<QTextLayout::FormatRange> &formats, qint64 base, qint64 limit,
               const QPalette &palette) const;

    // A highlighted copy of read-only code at `fontSize` points, lexed in
    // `language` with a tab width of 2; every piece carries the font.
    static StyledText attributedString(const QString &text, qreal fontSize, CodeLanguage language,
                                       const QPalette &palette);

private:
    qreal m_fontSize;
    int m_tabWidth;
    QFont m_font;
    QFont m_boldFont;
    QFont m_gutterFont;
    qreal m_gutterFontSize;
    qreal m_lineHeight;
    qreal m_baselineOffset;
    qreal m_characterWidth;
};

} // namespace vesk
