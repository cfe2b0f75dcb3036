/*
 * Checks how a single escape sequence is recognised in a text: its kind, its parameters, its final
 * character and the index where reading goes on. The table's texts begin with the escape, and what
 * follows a finished one shows where it must stop. The second test begins in the middle of a text.
 */
#include "Console/ANSISequence.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using vesk::ANSISequence;
using Kind = ANSISequence::Kind;

TEST(ANSISequence, FindsEachKindAndItsEnd)
{
    struct Case {
        const char *name;
        QString text;
        Kind kind;
        QString parameters;
        // Zero unless a control sequence reached its final character; the other kinds leave it at
        // zero even when they are complete.
        char16_t final;
        qsizetype end;
    };
    const QString e = QStringLiteral("\x1b");
    // Terminators are consumed, breaking characters are not. The colour sequence takes seven
    // units, so end 7 is the x. The title's BEL is its tenth unit and counts, giving 10, but "[12"
    // before a line break ends at 4, on the break itself. Anything cut off by the end of the text
    // is incomplete with end 0, so nothing is consumed.
    const Case cases[] = {
        {"colour", e + QStringLiteral("[1;31mx"), Kind::controlSequence, QStringLiteral("1;31"), u'm', 7},
        {"no parameters", e + QStringLiteral("[Kx"), Kind::controlSequence, QString(), u'K', 3},
        {"private parameters", e + QStringLiteral("[?25lx"), Kind::controlSequence, QStringLiteral("?25"), u'l', 6},
        {"broken by a control", e + QStringLiteral("[12\nx"), Kind::controlSequence, QStringLiteral("12"), 0, 4},
        {"broken by a letter past the range", e + QStringLiteral("[1\u00e9"), Kind::controlSequence, QStringLiteral("1"), 0, 3},
        {"title to BEL", e + QStringLiteral("]0;title\ax"), Kind::operatingSystemCommand, QString(), 0, 10},
        {"link to ESC \\", e + QStringLiteral("]8;;u") + e + QStringLiteral("\\x"), Kind::operatingSystemCommand, QString(), 0, 8},
        {"command before a line break", e + QStringLiteral("]0;t\nx"), Kind::operatingSystemCommand, QString(), 0, 5},
        {"charset with an intermediate", e + QStringLiteral("(Bx"), Kind::escape, QString(), 0, 3},
        {"keypad mode", e + QStringLiteral("=x"), Kind::escape, QString(), 0, 2},
        {"escape broken by a control", e + QStringLiteral("(\nx"), Kind::escape, QString(), 0, 2},
        {"lone escape", e, Kind::incomplete, QString(), 0, 0},
        {"control sequence cut off", e + QStringLiteral("[1;3"), Kind::incomplete, QString(), 0, 0},
        {"command cut off", e + QStringLiteral("]0;ti"), Kind::incomplete, QString(), 0, 0},
        {"escape cut off after an intermediate", e + QStringLiteral("("), Kind::incomplete, QString(), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ANSISequence sequence = ANSISequence::at(c.text, 0);
        EXPECT_EQ(sequence.kind, c.kind);
        EXPECT_EQ(sequence.parameters.toString(), c.parameters);
        EXPECT_EQ(sequence.final, c.final);
        EXPECT_EQ(sequence.end, c.end);
    }
}

TEST(ANSISequence, StartsAtTheGivenIndex)
{
    const QString text = QStringLiteral("ab\x1b[0mcd");
    const ANSISequence sequence = ANSISequence::at(text, 2);
    EXPECT_EQ(sequence.kind, Kind::controlSequence);
    EXPECT_EQ(sequence.parameters.toString(), QStringLiteral("0"));
    // The end is an index into the whole text, not a length: four units from index 2 give 6.
    EXPECT_EQ(sequence.end, 6);
}
