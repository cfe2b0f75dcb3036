/*
 * Checks the colours, weights and underlines given to R code and to console output with ANSI
 * escapes. Both stylers return a StyledText, a plain text with format ranges over it, and the
 * tests compare those ranges with colours taken from the same palette. R code is checked piece by
 * piece from a table, in a light and a dark palette. Console output is checked by looking up a
 * known phrase and reading the format at its start, partly on captured output read from data
 * files.
 */
#include "BuildPaths.h"
#include "Console/ANSIText.h"
#include "Support/ANSIAttributed.h"
#include "Support/CodeColors.h"
#include "Support/RHighlight.h"
#include "Support/SystemColors.h"

#include <QFile>
#include <QPalette>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Stands for a colour without a palette, so one table of cases can serve both light and dark.
enum class Role { label, secondary, operatorColor, string, number, keyword, constant, function };

QColor colorOf(Role role, const QPalette &palette)
{
    switch (role) {
    case Role::label: return SystemColors::label(palette);
    case Role::secondary: return SystemColors::secondaryLabel(palette);
    case Role::operatorColor: return CodeColors::operatorColor(palette);
    case Role::string: return CodeColors::string(palette);
    case Role::number: return CodeColors::number(palette);
    case Role::keyword: return CodeColors::keyword(palette);
    case Role::constant: return CodeColors::constant(palette);
    case Role::function: return CodeColors::function(palette);
    }
    // Reached just for a value outside the enum, and gives an invalid colour. The switch has no
    // default, so a compiler can warn when a new role is not handled.
    return {};
}

// One expected range: its exact text, its colour and whether it is set in the heavier weight.
struct Piece {
    const char16_t *text;
    Role role;
    bool bold = false;
};

// Base and Text are set by hand so that these two do not depend on the desktop's theme. The roles
// left alone keep the application's defaults.
QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    return palette;
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    return palette;
}

QString fixture(const char *name)
{
    QFile file(vesk::test::sourceDir() + QStringLiteral("/tests/VeskCore/Console/data/") + QString::fromLatin1(name));
    // EXPECT does not stop the test: a missing file is reported here, and the caller goes on with
    // an empty string.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

QTextCharFormat formatOf(const StyledText &styled, const QString &piece)
{
    // Finds the first occurrence and reads the format of its first character, so a phrase must
    // start inside the styled part and must not occur earlier with another style. If it is
    // missing, the failure is reported and the lookup goes on with -1.
    const qsizetype at = styled.text.indexOf(piece);
    EXPECT_GE(at, 0) << piece.toStdString();
    return styled.formatAt(at);
}

} // namespace

TEST(RHighlight, ColoursPiecesOfR)
{
    struct Case {
        const char *name;
        const char16_t *code;
        std::vector<Piece> pieces;
    };
    // The pieces cover the code without gaps, spaces included, and neighbours of one colour are
    // not merged: "<-" is two operator pieces. A name takes the function colour when the
    // parenthesis follows directly, so f is a function in "f(1)" but a plain label in "f (1)". A
    // string without its closing quote runs on over the line feed to the end.
    const Case cases[] = {
        {"assignment and call", u"x <- f(1)",
         {{u"x", Role::label}, {u" ", Role::label}, {u"<", Role::operatorColor}, {u"-", Role::operatorColor},
          {u" ", Role::label}, {u"f", Role::function}, {u"(", Role::label}, {u"1", Role::number},
          {u")", Role::label}}},
        {"a space before the parenthesis", u"f (1)",
         {{u"f", Role::label}, {u" ", Role::label}, {u"(", Role::label}, {u"1", Role::number}, {u")", Role::label}}},
        {"an escaped quote", u"\"a\\\"b\" + 1",
         {{u"\"a\\\"b\"", Role::string}, {u" ", Role::label}, {u"+", Role::operatorColor}, {u" ", Role::label},
          {u"1", Role::number}}},
        {"an unterminated string", u"x <- 'abc\ndef",
         {{u"x", Role::label}, {u" ", Role::label}, {u"<", Role::operatorColor}, {u"-", Role::operatorColor},
          {u" ", Role::label}, {u"'abc\ndef", Role::string}}},
        {"a comment ends before the line feed", u"# note\nx",
         {{u"# note", Role::secondary}, {u"\n", Role::label}, {u"x", Role::label}}},
        {"numbers and dotted names", u".5+.x 1e5L",
         {{u".5", Role::number}, {u"+", Role::operatorColor}, {u".x", Role::label}, {u" ", Role::label},
          {u"1e5L", Role::number}}},
        {"constants", u"T|F|NA_complex_|NA_real_",
         {{u"T", Role::constant}, {u"|", Role::operatorColor}, {u"F", Role::constant}, {u"|", Role::operatorColor},
          {u"NA_complex_", Role::label}, {u"|", Role::operatorColor}, {u"NA_real_", Role::constant}}},
        {"keywords and backticks", u"if (`a b`) next",
         {{u"if", Role::keyword, true}, {u" ", Role::label}, {u"(", Role::label}, {u"`a b`", Role::label},
          {u")", Role::label}, {u" ", Role::label}, {u"next", Role::keyword, true}}},
        {"non-ASCII names", u"größe <- λ(1)",
         {{u"größe", Role::label}, {u" ", Role::label}, {u"<", Role::operatorColor}, {u"-", Role::operatorColor},
          {u" ", Role::label}, {u"λ", Role::function}, {u"(", Role::label}, {u"1", Role::number},
          {u")", Role::label}}},
    };
    for (const QPalette &palette : {lightPalette(), darkPalette()}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const StyledText styled = RHighlight::attributed(QString::fromUtf16(c.code), 12, palette);
            // Has to stop the test on a mismatch, because the loop below indexes the formats by
            // the number of expected pieces.
            ASSERT_EQ(styled.formats.size(), qsizetype(c.pieces.size()));
            for (size_t i = 0; i < c.pieces.size(); ++i) {
                const QTextLayout::FormatRange &range = styled.formats[qsizetype(i)];
                SCOPED_TRACE(testing::Message() << "piece " << i);
                EXPECT_EQ(styled.text.mid(range.start, range.length), QString::fromUtf16(c.pieces[i].text));
                EXPECT_EQ(range.format.foreground().color(), colorOf(c.pieces[i].role, palette));
                // The heavier weight is DemiBold and not Bold, for the keywords here as for the
                // bold console text below.
                EXPECT_EQ(range.format.font().weight(), c.pieces[i].bold ? QFont::DemiBold : QFont::Normal);
            }
        }
    }
    // Empty code gives no range at all, rather than one of length zero.
    EXPECT_TRUE(RHighlight::attributed(QString(), 12, lightPalette()).formats.isEmpty());
    // Light and dark take their own values.
    EXPECT_NE(CodeColors::string(lightPalette()), CodeColors::string(darkPalette()));
}

TEST(ANSIAttributed, StylesCapturedConsoleOutput)
{
    const QPalette palette = lightPalette();
    // A grey unlike the palette's black text, so a match shows that the colour passed in was used
    // for unstyled output.
    const QColor base(0x33, 0x33, 0x33);

    const QString out = fixture("r-cli-stdout.txt");
    const StyledText styled = ANSIAttributed::make(out, 12, base, palette);
    // The ranges count in the text without escapes, so the styler and strip() must agree on what
    // remains.
    EXPECT_EQ(styled.text, ANSIText::strip(out));
    const QTextCharFormat bright = formatOf(styled, QStringLiteral("bright on yellow"));
    // Bright colours look like the normal ones.
    EXPECT_EQ(bright.foreground().color(), SystemColors::blue(palette));
    // A yellow background is expected as the system orange at a quarter of its opacity, which
    // keeps the text on it readable.
    QColor yellow = SystemColors::orange(palette);
    yellow.setAlphaF(0.25f);
    EXPECT_EQ(bright.background().color(), yellow);
    // A colour from the 256-colour cube, whose levels are 0, 95, 135, 175, 215 and 255. This one
    // has the levels 5, 3 and 0, which is index 16 + 5*36 + 3*6 = 214.
    EXPECT_EQ(formatOf(styled, QStringLiteral("orange 256")).foreground().color(), QColor(255, 175, 0));
    EXPECT_EQ(formatOf(styled, QStringLiteral("rgb")).foreground().color(), QColor(0, 175, 255));
    EXPECT_EQ(formatOf(styled, QStringLiteral(" \n")).foreground().color(), base);

    const QString err = fixture("r-cli-stderr.txt");
    const StyledText messages = ANSIAttributed::make(err, 12, base, palette);
    EXPECT_EQ(messages.text, ANSIText::strip(err));
    EXPECT_FALSE(messages.text.contains(QStringLiteral("https://")));
    EXPECT_EQ(formatOf(messages, QStringLiteral("Fitting models")).font().weight(), QFont::DemiBold);
    // The leading space belongs to the lookup: the format is read at that space, which has to be
    // back at the normal weight and the base colour.
    EXPECT_EQ(formatOf(messages, QStringLiteral(" Loaded ")).font().weight(), QFont::Normal);
    EXPECT_EQ(formatOf(messages, QStringLiteral(" Loaded ")).foreground().color(), base);
    EXPECT_TRUE(formatOf(messages, QStringLiteral("italic")).font().italic());
    EXPECT_EQ(formatOf(messages, QStringLiteral("red")).foreground().color(), SystemColors::red(palette));
    EXPECT_EQ(formatOf(messages, QStringLiteral("\"3\"")).foreground().color(), SystemColors::blue(palette));

    const QString errorOutput = fixture("r-cli-error-stderr.txt");
    EXPECT_EQ(ANSIAttributed::make(errorOutput, 12, base, palette).text, ANSIText::strip(errorOutput));
}

TEST(ANSIAttributed, ColoursAndAttributes)
{
    const QPalette palette = darkPalette();
    const QColor base = SystemColors::label(palette);
    using Color = ANSIStyle::Color;
    // Index 9 is the bright form of 1, and both give the same colour.
    EXPECT_EQ(ANSIAttributed::color(Color::palette(9), palette), ANSIAttributed::color(Color::palette(1), palette));
    EXPECT_EQ(ANSIAttributed::color(Color::palette(16), palette), QColor(0, 0, 0));
    // The last corner of the cube: 16 + 5*36 + 5*6 + 5 = 231, full in all three channels. Index 16
    // is the opposite corner, black.
    EXPECT_EQ(ANSIAttributed::color(Color::palette(231), palette), QColor(255, 255, 255));
    // The grey ramp from 232 to 255 is the label colour with falling opacity, from 0.98 to 0.39,
    // so it follows the palette instead of being a fixed grey.
    EXPECT_NEAR(ANSIAttributed::color(Color::palette(232), palette).alphaF(), 0.98, 0.005);
    EXPECT_NEAR(ANSIAttributed::color(Color::palette(255), palette).alphaF(), 0.39, 0.005);
    // rgb() leaves the opacity out, so this compares the tint alone.
    EXPECT_EQ(ANSIAttributed::color(Color::palette(255), palette).rgb(), base.rgb());
    EXPECT_EQ(ANSIAttributed::color(Color::rgb(1, 2, 3), palette), QColor(1, 2, 3));

    // Code 2 starts dim and 22 ends it, 4 starts the underline and 24 ends it. Without the escapes
    // the text is "dim line", so index 0 lies in the dim word and index 4 is the "l" of the
    // underlined one.
    const StyledText styled = ANSIAttributed::make(QStringLiteral("\x1b[2mdim\x1b[22m \x1b[4mline\x1b[24m"), 11,
                                                   base, palette);
    QColor dim = base;
    // Dim text keeps the base colour and drops to 0.6 of its opacity.
    dim.setAlphaF(0.6f);
    EXPECT_EQ(styled.formatAt(0).foreground().color(), dim);
    EXPECT_TRUE(styled.formatAt(4).fontUnderline());
    EXPECT_FALSE(styled.formatAt(0).fontUnderline());
    EXPECT_TRUE(ANSIAttributed::make(QString(), 11, base, palette).formats.isEmpty());
}
