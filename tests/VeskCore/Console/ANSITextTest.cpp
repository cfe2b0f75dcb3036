/*
 * Checks how console text is split into runs of one style, and the handling of styles beneath
 * that: applying a list of parameters, writing a style as a sequence, finding the style in force
 * at the end of a text, and comparing and hashing. Small helpers build the expected styles. The
 * parse table serves strip() as well, since the joined texts of the expected runs are what
 * stripping must leave.
 */
#include "Console/ANSIText.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QSet>

using vesk::ANSIRun;
using vesk::ANSIStyle;
namespace ANSIText = vesk::ANSIText;
using Color = ANSIStyle::Color;

namespace {

ANSIStyle fg(qint64 index)
{
    ANSIStyle style;
    style.foreground = Color::palette(index);
    return style;
}

ANSIStyle bold()
{
    ANSIStyle style;
    style.bold = true;
    return style;
}

// The style is taken by value because apply() changes its argument in place; a case's starting
// style is therefore not altered.
ANSIStyle applied(const char *parameters, ANSIStyle style = {})
{
    ANSIText::apply(QString::fromLatin1(parameters), style);
    return style;
}

} // namespace

TEST(ANSIText, ParseTable)
{
    struct Case {
        const char *name;
        const char *text;
        QList<ANSIRun> runs;
    };
    const ANSIStyle plain;
    // Neighbouring text of equal style forms one run, so a sequence that changes nothing must not
    // split it. An ESC inside a command does not end it unless a backslash follows, while a line
    // feed does and stays in the text. Some literals are split before a "b" because a hex escape
    // takes in every hex digit that follows it.
    const Case cases[] = {
        {"empty", "", {}},
        {"plain", "abc", {{"abc", plain}}},
        {"red then plain", "\x1b[31mred\x1b[0mplain", {{"red", fg(1)}, {"plain", plain}}},
        {"reset without effect keeps one run", "a\x1b[0mb", {{"ab", plain}}},
        {"erase display vanishes", "a\x1b[2Jb", {{"ab", plain}}},
        {"bold then normal", "a\x1b[1mb\x1b[22mc", {{"a", plain}, {"b", bold()}, {"c", plain}}},
        {"empty parameters reset", "\x1b[1ma\x1b[mb\x1b[1mc\x1b[;md", {{"a", bold()}, {"b", plain}, {"c", bold()}, {"d", plain}}},
        {"mode setting", "a\x1b[?25hb", {{"ab", plain}}},
        {"colon parameters have no effect", "a\x1b[1:3mb", {{"ab", plain}}},
        {"osc ended by BEL", "a\x1b]0;title\x07" "b", {{"ab", plain}}},
        {"osc ended by ST", "a\x1b]0;title\x1b\\b", {{"ab", plain}}},
        {"hyperlink keeps link text", "\x1b]8;;https://x.org\x1b\\link\x1b]8;;\x1b\\", {{"link", plain}}},
        {"osc ended by LF keeps it", "a\x1b]0;t\nb", {{"a\nb", plain}}},
        {"osc with inner ESC", "a\x1b]0;x\x1by\x07" "b", {{"ab", plain}}},
        {"osc cut off", "a\x1b]0;title", {{"a", plain}}},
        {"trailing ESC", "a\x1b", {{"a", plain}}},
        {"trailing ESC [", "a\x1b[", {{"a", plain}}},
        {"trailing ESC [ 3 1", "a\x1b[31", {{"a", plain}}},
        {"charset selection", "a\x1b(Bb", {{"ab", plain}}},
        {"ESC before a control drops only the ESC", "a\x1b\rb", {{"a\rb", plain}}},
        {"ESC ESC [ 1 m", "a\x1b\x1b[1mb", {{"a", plain}, {"b", bold()}}},
        {"final outside range is not consumed", "a\x1b[1\x01" "b", {{"a\x01" "b", plain}}},
        {"control characters stay", "a\rb\bc\td", {{"a\rb\bc\td", plain}}},
        {"same style does not split", "\x1b[31ma\x1b[31mb", {{"ab", fg(1)}}},
        {"non-ASCII text", "\x1b[1m\u00e9t\u00e9 \U0001F600\x1b[0m", {{QString::fromUtf8("\u00e9t\u00e9 \U0001F600"), bold()}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ANSIText::parse(text), c.runs);
        QString joined;
        for (const ANSIRun &run : c.runs)
            joined += run.text;
        EXPECT_EQ(ANSIText::strip(text), joined);
    }
}

TEST(ANSIText, ApplyTable)
{
    ANSIStyle rgb;
    rgb.foreground = Color::rgb(255, 20, 12);
    ANSIStyle all = bold();
    all.dim = all.italic = all.underline = true;
    // The bright codes continue the palette at 8: foreground 97 is 97 - 90 + 8 = 15 and background
    // 100 is 100 - 100 + 8 = 8.
    ANSIStyle bright;
    bright.foreground = Color::palette(15);
    bright.background = Color::palette(8);
    ANSIStyle background;
    background.background = Color::palette(208);
    struct Case {
        const char *parameters;
        ANSIStyle before, after;
    };
    // Parameters act from left to right and an empty one means 0, a reset, so "1;;4" leaves only
    // the underline. A palette index of 300 is ignored, but an rgb part of 300 is limited to 255.
    // When 38 is not followed by a complete colour, it alone is skipped: "38;2;1;2" goes on with
    // 2, 1 and 2, giving dim and bold. The overlong number acts as a reset, since the bold is gone
    // and only the red of 31 remains.
    const Case cases[] = {
        {"", bold(), ANSIStyle()},
        {"1;;4", ANSIStyle(), [] { ANSIStyle s; s.underline = true; return s; }()},
        {";1", fg(2), bold()},
        {"1;2;3;4", ANSIStyle(), all},
        {"22;23;24", all, ANSIStyle()},
        {"97;100", ANSIStyle(), bright},
        {"39", fg(3), ANSIStyle()},
        {"38;5;300", fg(4), fg(4)},
        {"38;5;208", ANSIStyle(), fg(208)},
        {"48;5;208", ANSIStyle(), background},
        {"38;2;300;20;12", ANSIStyle(), rgb},
        {"38;1", ANSIStyle(), bold()},
        {"38;2;1;2", ANSIStyle(), [] { ANSIStyle s = bold(); s.dim = true; return s; }()},
        {"5;7;9;53", ANSIStyle(), ANSIStyle()},
        {"99999999999999999999999;31", bold(), [] { ANSIStyle s = fg(1); return s; }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parameters);
        EXPECT_EQ(applied(c.parameters, c.before), c.after);
    }
}

TEST(ANSIText, SequenceRoundTrips)
{
    ANSIStyle mixed;
    mixed.foreground = Color::palette(208);
    mixed.background = Color::rgb(1, 2, 3);
    ANSIStyle underlined;
    underlined.underline = true;
    underlined.foreground = Color::palette(9);
    ANSIStyle boldRed = bold();
    boldRed.foreground = Color::palette(1);
    struct Case {
        ANSIStyle style;
        const char *sequence;
    };
    // The leading 0 clears whatever was in force, which lets the same sequence give the same style
    // after any text. Colours take the shortest form: palette 1 is 31, palette 9 is 91, and 208
    // needs the long 38;5 form.
    const Case cases[] = {
        {ANSIStyle(), "\x1b[0m"},
        {boldRed, "\x1b[0;1;31m"},
        {underlined, "\x1b[0;4;91m"},
        {mixed, "\x1b[0;38;5;208;48;2;1;2;3m"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sequence);
        EXPECT_EQ(ANSIText::sequence(c.style), QString::fromLatin1(c.sequence));
        // Self-contained wherever it is placed.
        EXPECT_EQ(ANSIText::endStyle(QStringLiteral("\x1b[1;2;3;4;45;92mx") + ANSIText::sequence(c.style)), c.style);
    }
    EXPECT_TRUE(ANSIStyle().isPlain());
    EXPECT_FALSE(bold().isPlain());
}

TEST(ANSIText, EndStyle)
{
    // The 22 takes back only the bold, so the red set by the same earlier sequence is still in
    // force.
    EXPECT_EQ(ANSIText::endStyle(u"x\x1b[1;31my\x1b[22m"), fg(1));
    EXPECT_EQ(ANSIText::endStyle(u"no escapes"), ANSIStyle());
    // A cut-off sequence changes nothing.
    EXPECT_EQ(ANSIText::endStyle(u"\x1b[1mx\x1b[3"), bold());
}

TEST(ANSIText, IsNumeric)
{
    // Only digits and semicolons count as numeric, and the empty string does too because it stands
    // for a reset. The two refused forms "?25" and "1:3" are ones that leave the style alone in
    // the parse table.
    EXPECT_TRUE(ANSIText::isNumeric(u""));
    EXPECT_TRUE(ANSIText::isNumeric(u"1;;38;5;2"));
    EXPECT_FALSE(ANSIText::isNumeric(u"?25"));
    EXPECT_FALSE(ANSIText::isNumeric(u"1:3"));
    EXPECT_FALSE(ANSIText::isNumeric(u"1 "));
}

TEST(ANSIStyle, ColorsCompareAndHashByCaseAndPayload)
{
    EXPECT_EQ(Color::palette(1), Color::palette(1));
    // Both have nothing but zeros as payload, so only the kind of colour tells them apart.
    EXPECT_NE(Color::palette(0), Color::rgb(0, 0, 0));
    EXPECT_NE(Color::rgb(1, 2, 3), Color::rgb(1, 2, 4));
    // Five styles go in, but fg(1) occurs twice, so equal styles must also hash alike for the set
    // to hold four.
    const QSet<ANSIStyle> styles{ANSIStyle(), bold(), fg(1), fg(1), applied("38;2;1;2;3")};
    EXPECT_EQ(styles.size(), 4);
}
