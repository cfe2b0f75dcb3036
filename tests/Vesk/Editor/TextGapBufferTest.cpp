/*
 * Compares TextGapBuffer with a plain QString. The first test makes the same random edits to both
 * and checks size, a range and one character after each step, then the whole text. The second uses
 * a short text and fixed numbers to show how ranges outside the text are cut to fit.
 */
#include "Editor/TextGapBuffer.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace vesk;

// Edits and reads in any order, the gap moving between them and the buffer
// growing past its spare room, always give what the same edits of a flat
// string give.
TEST(TextGapBuffer, EditsAndReadsMatchAFlatString)
{
    // The fixed seed repeats the same edits on each run, so a failing step can be reached again.
    QRandomGenerator random(7);
    QString flat = QStringLiteral("x <- 1\ny <- 2\n");
    TextGapBuffer text(flat);
    for (int step = 0; step < 3000; ++step) {
        // bounded() leaves out its upper limit; + 1 lets an edit fall at the very end.
        const qint64 at = random.bounded(int(flat.size() + 1));
        const qint64 removed = random.bounded(int(std::min<qint64>(6, flat.size() - at) + 1));
        // Now and then a long paste, so the gap must grow.
        const int pieceLength = step % 250 == 0 ? 3000 : random.bounded(4);
        const QString piece = QString(QLatin1Char(char('a' + random.bounded(26)))).repeated(pieceLength);
        flat.replace(at, removed, piece);
        text.replace(at, removed, piece);
        ASSERT_EQ(text.size(), flat.size()) << "step " << step;
        const qint64 from = random.bounded(int(flat.size() + 1));
        const qint64 length = random.bounded(int(std::min<qint64>(40, flat.size() - from) + 1));
        ASSERT_EQ(text.view(from, length), QStringView(flat).mid(from, length)) << "step " << step;
        // from may be one past the last character, where at() has nothing to read.
        ASSERT_EQ(text.at(std::min(from, flat.size() - 1)), flat.at(std::min(from, flat.size() - 1)));
    }
    EXPECT_EQ(text.toString(), flat);
    EXPECT_TRUE(text == flat);
    EXPECT_EQ(text.whole(), flat);
}

TEST(TextGapBuffer, RangesAreClampedToTheText)
{
    TextGapBuffer text(QStringLiteral("abcdef"));
    // The text is now "abcXYdef", and the offsets below count in it.
    text.replace(3, 0, QStringLiteral("XY"));
    struct Case {
        const char *name;
        qint64 from;
        qint64 length;
        const char *expected;
    };
    // A start of -3 becomes 0 while the length stays 2, giving "ab".
    const Case cases[] = {
        {"straddling the gap", 2, 4, "cXYd"},
        {"past the end", 6, 10, "ef"},
        {"before the start", -3, 2, "ab"},
        {"empty at the end", 8, 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text.view(c.from, c.length), QLatin1String(c.expected)) << c.name;
    text.replace(6, 99, QStringLiteral("!"));
    EXPECT_EQ(text.toString(), QStringLiteral("abcXYd!"));
    // Edits follow the same rule: two characters from -5 are "ab".
    text.replace(-5, 2, QString());
    EXPECT_EQ(text.toString(), QStringLiteral("cXYd!"));
    EXPECT_FALSE(text == QStringLiteral("cXYd?"));
    text.clear();
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(text.whole(), QString());
}
