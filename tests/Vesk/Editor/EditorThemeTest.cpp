/*
 * Checks the sizes, fonts and colours that a theme hands to the editor, and the format ranges it
 * builds from them. Font metrics are measured first, as the gutter and the line bands depend on
 * them, then the table from token kind to style, then the step that turns tokens into ranges. The
 * last test takes the whole path from source text to styled text for read-only code. Colours are
 * compared under palettes filled in by the tests, so the desktop's own scheme does not decide
 * those results.
 */
#include "Editor/EditorTheme.h"

#include <QFontMetricsF>
#include <QPalette>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

// Sizes passed to the constructor are requests: the theme raises those that are too small and
// derives the gutter font, the tab stops and the line height from what is left. The expected
// distances are built from the theme's own character width, so they hold for whichever monospaced
// font the machine has.
TEST(EditorTheme, MetricsFollowTheFont)
{
    // A requested size of 4 comes back as 6, the value a too small font is raised to.
    EXPECT_EQ(EditorTheme(4, 2).fontSize(), 6);
    // Zero and negative tab widths both become 1, so a tab still advances by one character instead
    // of by nothing or backwards.
    EXPECT_EQ(EditorTheme(13, 0).tabWidth(), 1);
    EXPECT_EQ(EditorTheme(13, -1).tabWidth(), 1);
    EXPECT_EQ(EditorTheme(13, 0).tabStopDistance(), EditorTheme(13, 0).characterWidth());
    EXPECT_EQ(EditorTheme(13, 4).tabStopDistance(), 4 * EditorTheme(13, 4).characterWidth());
    // The gutter font is two smaller than the editor font but not below 9: 13 gives 11, 12 gives
    // 10, 11 gives 9, and 6 gives 9 instead of 4.
    EXPECT_EQ(EditorTheme(13, 2).gutterFontSize(), 11);
    EXPECT_EQ(EditorTheme(12, 2).gutterFontSize(), 10);
    EXPECT_EQ(EditorTheme(11, 2).gutterFontSize(), 9);
    EXPECT_EQ(EditorTheme(6, 2).gutterFontSize(), 9);
    EXPECT_EQ(EditorTheme(13, 2).boldFont().weight(), QFont::DemiBold);
    // Every character one advance wide, in both weights (fontconfig's
    // fixed-pitch flag is missing from some monospaced fonts).
    for (const QFont &font : {EditorTheme(13, 2).font(), EditorTheme(13, 2).boldFont()}) {
        const QFontMetricsF metrics(font);
        const qreal advance = metrics.horizontalAdvance(QLatin1Char('0'));
        EXPECT_GT(advance, 0);
        // The sample mixes narrow, wide and blank characters, which would differ clearly in a
        // proportional font. The 0.01 allows for fractional advances.
        for (QChar c : QStringLiteral("iMW._ |m{<"))
            EXPECT_NEAR(metrics.horizontalAdvance(c), advance, 0.01) << QString(c).toStdString();
    }

    // The line height is what the plain-text layout gives each line of
    // the editor font, so the gutter and the bands line up with the text.
    for (qreal size : {9.0, 12.0, 13.0, 17.0}) {
        SCOPED_TRACE(size);
        const EditorTheme theme(size, 2);
        // The font's line spacing may be fractional. It is rounded up to a whole number, so rows
        // stacked in the gutter do not drift from the text.
        EXPECT_EQ(theme.lineHeight(), std::ceil(QFontMetricsF(theme.font()).lineSpacing()));
        QPlainTextEdit edit;
        edit.setFont(theme.font());
        edit.setPlainText(QStringLiteral("x <- 1\ny"));
        edit.resize(300, 200);
        edit.show();
        // Blocks count from 0, so this is the line "y". Its height can be read only after the
        // block has been laid out, which is why the editor is filled, sized and shown first.
        const QTextBlock second = edit.document()->findBlockByNumber(1);
        EXPECT_EQ(second.layout()->lineAt(0).height(), theme.lineHeight());
        // The baseline is the font's ascent as it stands, without the rounding up that the line
        // height gets.
        EXPECT_EQ(theme.baselineOffset(), QFontMetricsF(theme.font()).ascent());
    }
}

TEST(EditorTheme, TokenKindsTakeTheirColoursAndWeights)
{
    using C = EditorTheme::TokenStyle::Color;
    // An empty style means that the kind is drawn as plain text. The flag beside a colour asks for
    // the heavier weight, which differs from the colour: a section marker shares the comment
    // colour but is bold.
    struct Row {
        RTokenKind kind;
        std::optional<EditorTheme::TokenStyle> style;
    };
    const Row rows[] = {
        {RTokenKind::comment, {{C::comment, false}}},       {RTokenKind::roxygen, {{C::comment, false}}},
        {RTokenKind::roxygenTag, {{C::roxygenTag, true}}},  {RTokenKind::sectionMarker, {{C::comment, true}}},
        {RTokenKind::string, {{C::string, false}}},         {RTokenKind::number, {{C::number, false}}},
        {RTokenKind::keyword, {{C::keyword, true}}},        {RTokenKind::constant, {{C::constant, false}}},
        {RTokenKind::operator_, {{C::operatorColor, false}}}, {RTokenKind::functionCall, {{C::functionCall, false}}},
        {RTokenKind::argumentName, {{C::argumentName, false}}}, {RTokenKind::identifier, std::nullopt},
        {RTokenKind::bracket, std::nullopt},                {RTokenKind::punctuation, std::nullopt},
        {RTokenKind::markdownHeading, {{C::text, true}}},   {RTokenKind::yamlFrontMatter, {{C::frontMatter, false}}},
        {RTokenKind::chunkHeader, {{C::comment, false}}},
    };
    // Ties the table to the enumeration: a newly added kind fails here until it has a row. Keep
    // one row for each kind, as only the count is compared. The assertion stops the test before
    // the loop.
    ASSERT_EQ(std::size(rows), allRTokenKinds.size());
    for (const Row &row : rows) {
        SCOPED_TRACE(rTokenKindName(row.kind));
        EXPECT_EQ(EditorTheme::style(row.kind), row.style);
    }
}

TEST(EditorTheme, ApplyCutsTokensToTheLimit)
{
    const EditorTheme theme(13, 2);
    QPalette palette;
    // The white base makes this a light palette, which is why the keyword colour is compared with
    // resolved(false) below.
    palette.setColor(QPalette::Base, Qt::white);
    const QList<RToken> tokens = {
        {RTokenKind::keyword, 10, 8},    // reaches past the limit
        {RTokenKind::identifier, 12, 2}, // plain text
        {RTokenKind::string, 20, 3},     // at the limit
        {RTokenKind::number, 14, 0},     // empty
        {RTokenKind::comment, 8, 4},     // starts before the base
    };
    QList<QTextLayout::FormatRange> formats;
    // 9 is the base that starts are measured from and 15 is the end, exclusive, both in the
    // tokens' own coordinates. The keyword covers 10 to 18, so it becomes start 10 - 9 = 1 and
    // length 15 - 10 = 5. The comment covers 8 to 12, so it loses its first character and becomes
    // start 0, length 3. The other tokens leave no range.
    theme.apply(tokens, formats, 9, 15, palette);
    // Must hold before the ranges are indexed. The order of the ranges follows the order of the
    // tokens, not their positions, so the one starting at 0 comes second.
    ASSERT_EQ(formats.size(), 2);
    EXPECT_EQ(formats[0].start, 1);
    EXPECT_EQ(formats[0].length, 5);
    EXPECT_EQ(formats[0].format.foreground().color(), EditorTheme::keyword.resolved(false));
    EXPECT_EQ(formats[0].format.fontWeight(), QFont::DemiBold);
    EXPECT_EQ(formats[1].start, 0);
    EXPECT_EQ(formats[1].length, 3);
    // A regular token leaves the weight unset instead of setting a normal one, so the weight of
    // the text underneath stays in force.
    EXPECT_FALSE(formats[1].format.hasProperty(QTextFormat::FontWeight));
}

TEST(EditorTheme, ColoursFollowThePalette)
{
    QPalette light;
    light.setColor(QPalette::Base, QColor(0xfa, 0xfa, 0xfa));
    light.setColor(QPalette::Text, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::Text, Qt::white);
    // The same named colour holds one value for light palettes and another for dark ones, and the
    // palette passed in decides between them.
    EXPECT_EQ(EditorTheme::keyword.resolved(light), QColor(0x9B, 0x23, 0x93));
    EXPECT_EQ(EditorTheme::keyword.resolved(dark), QColor(0xFC, 0x5F, 0xA3));
    // The tolerance leaves room for an alpha kept in 8 bits: 11/255 is about 0.043 and 12/255
    // about 0.047, and both pass.
    EXPECT_NEAR(EditorTheme::currentLine.resolved(light).alphaF(), 0.045, 0.003);
    // rgb() leaves the alpha out, so this compares the tint alone: a dark palette lightens the
    // current line with white.
    EXPECT_EQ(EditorTheme::currentLine.resolved(dark).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(EditorTheme::background(dark), QColor(0x1e, 0x1e, 0x20));
    EXPECT_EQ(EditorTheme::gutterCurrentNumber(dark), QColor(Qt::white));
    EXPECT_LT(EditorTheme::gutterNumber(dark).alphaF(), 1);
}

TEST(EditorTheme, HighlightsReadOnlyCode)
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    // Empty text gives an empty list, not one range of length 0.
    EXPECT_TRUE(EditorTheme::attributedString(QString(), 12, CodeLanguage::r, palette).formats.isEmpty());

    // The offsets used below: the section line takes 0 to 11 and its line feed 12, "if" starts at
    // 13, the space after it is 15, and the quoted string starts at 20.
    const QString code = QStringLiteral("## Part ----\nif (x) \"a\"");
    const StyledText styled = EditorTheme::attributedString(code, 12, CodeLanguage::r, palette);
    EXPECT_EQ(styled.text, code);
    // The pieces cover the text in order, each with a whole font.
    int at = 0;
    for (const QTextLayout::FormatRange &range : styled.formats) {
        // Each range must begin where the one before it ended, so a gap or an overlap fails here,
        // and the check after the loop catches a tail left without a format.
        EXPECT_EQ(range.start, at);
        EXPECT_TRUE(range.format.hasProperty(QTextFormat::FontFamilies));
        at = range.start + range.length;
    }
    EXPECT_EQ(at, code.size());
    EXPECT_EQ(styled.formatAt(0).font().weight(), QFont::DemiBold);
    EXPECT_EQ(styled.formatAt(0).foreground().color(), EditorTheme::comment(palette));
    EXPECT_EQ(styled.formatAt(13).foreground().color(), EditorTheme::keyword.resolved(palette));
    // The space after "if" has a format of its own in the plain text colour. Unlike apply, which
    // skips plain tokens, this path has to cover the text between the coloured pieces as well.
    EXPECT_EQ(styled.formatAt(15).foreground().color(), EditorTheme::text(palette));
    EXPECT_EQ(styled.formatAt(20).foreground().color(), EditorTheme::string.resolved(palette));
    EXPECT_EQ(styled.formatAt(20).font().weight(), QFont::Normal);

    // A chunk header is comment-coloured and regular.
    const StyledText chunk =
        EditorTheme::attributedString(QStringLiteral("```{r}\nx\n```\n"), 12, CodeLanguage::rMarkdown, palette);
    EXPECT_EQ(chunk.formatAt(0).foreground().color(), EditorTheme::comment(palette));
    EXPECT_EQ(chunk.formatAt(0).font().weight(), QFont::Normal);
}
