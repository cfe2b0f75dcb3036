/*
 * Checks an index of line starts against hand-worked tables and against indexes rebuilt from
 * scratch. The edit tests change a QString first, then give the index the replaced range, the
 * length of the replacement and the text as it stands after the edit. The change that comes back
 * must be enough to map old lines to new ones, which the random test proves by comparing starts on
 * both sides of the edit. A last table covers how a stored range moves when the text around it is
 * edited.
 */
#include "RSyntax/RLineIndex.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

QList<qint64> starts(const QString &text) { return RLineIndex(text).lineStarts(); }

} // namespace

TEST(RLineIndex, EmptyText)
{
    const RLineIndex empty;
    // A text of length 0 still has one line, starting at 0, and an offset past the end such as 5
    // falls back to that line.
    EXPECT_EQ(empty.lineStarts(), QList<qint64>{0});
    EXPECT_EQ(empty.lineCount(), 1);
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.lineContaining(5), 0);
    EXPECT_EQ(RLineIndex(QString()), empty);
}

TEST(RLineIndex, LineStartsForEveryBreakKind)
{
    struct Case {
        const char *name;
        QString text;
        QList<qint64> starts;
    };
    // "\r\n" is one break but "\n\r" is two, so "a\n\rb" starts lines at 0, 2 and 3. A break at
    // the end of the text opens an empty last line whose start equals the length, as with "a\n"
    // and its start at 2.
    const Case cases[] = {
        {"LF", "a\nb", {0, 2}},
        {"CR LF", "a\r\nb", {0, 3}},
        {"CR", "a\rb", {0, 2}},
        {"trailing LF", "a\n", {0, 2}},
        {"trailing CR", "a\r", {0, 2}},
        {"two CR LF", "\r\n\r\n", {0, 2, 4}},
        {"LF then CR", "a\n\rb", {0, 2, 3}},
        {"CR CR", "\r\r", {0, 1, 2}},
        {"no break", "abc", {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(starts(c.text), c.starts);
    }
}

TEST(RLineIndex, CRLFPairAcrossChunkBoundaryIsOneBreak)
{
    // The CR lands at offset 16383 and the LF at 16384, so a scan reading 16384 units at a time
    // meets them in different blocks. Counting them apart would add a start at 16384. The lone CR
    // below checks the reverse: its break must count without an LF after it.
    QString text(16383, u'x');
    text += "\r\nabc";
    EXPECT_EQ(starts(text), (QList<qint64>{0, 16385}));
    QString lone(16383, u'x');
    lone += "\rabc";
    EXPECT_EQ(starts(lone), (QList<qint64>{0, 16384}));
}

TEST(RLineIndex, Queries)
{
    const RLineIndex index(QString("ab\r\ncd"));
    EXPECT_EQ(index.rangeOfLine(0, false), (TextRange{0, 3}));
    EXPECT_EQ(index.rangeOfLine(0, true), (TextRange{0, 4}));
    EXPECT_EQ(index.rangeOfLine(1, false), (TextRange{4, 2}));
    EXPECT_EQ(index.rangeOfLine(1, true), (TextRange{4, 2}));
    // Line numbers and offsets out of range are clamped to the first or last line.
    EXPECT_EQ(index.startOfLine(-3), 0);
    EXPECT_EQ(index.startOfLine(99), 4);
    EXPECT_EQ(index.lineContaining(-1), 0);
    EXPECT_EQ(index.lineContaining(3), 0);
    EXPECT_EQ(index.lineContaining(4), 1);
    EXPECT_EQ(index.lineContaining(6), 1);
    EXPECT_EQ(index.lineContaining(60), 1);
    EXPECT_EQ(index.lines({1, 3}), (RLineRange{0, 1}));
    EXPECT_EQ(index.lines({1, 2}), (RLineRange{0, 0}));
    EXPECT_EQ(index.lines({5, 0}), (RLineRange{1, 1}));
}

TEST(RLineIndex, EditsReturnTheirChange)
{
    struct Case {
        const char *name;
        QString before;
        TextRange replaced;
        QString replacement;
        // Holds the line where the change begins, the number of old lines removed after it, and
        // the number of new lines inserted there.
        RLineIndex::Change change;
        QList<qint64> starts;
    };
    // The change depends on how CR and LF pair up after the edit. An LF put behind the CR of
    // "a\rb" drops the start at 2 and adds one at 3, hence {0, 1, 1}. A CR put before the LF of
    // "a\nb" merely shifts the start from 2 to 3, hence {0, 0, 0}.
    const Case cases[] = {
        {"insert LF", "ab", {1, 0}, "\n", {0, 0, 1}, {0, 2}},
        {"delete LF", "a\nb", {1, 1}, "", {0, 1, 0}, {0}},
        {"LF joins a CR", "a\rb", {2, 0}, "\n", {0, 1, 1}, {0, 3}},
        {"CR before an LF", "a\nb", {1, 0}, "\r", {0, 0, 0}, {0, 3}},
        {"split a CR LF pair", "a\r\nb", {2, 0}, "x", {0, 0, 1}, {0, 2, 4}},
        {"delete the CR of a pair", "a\r\nb", {1, 1}, "", {0, 0, 0}, {0, 2}},
        {"delete between CR and LF", "a\rX\nb", {2, 1}, "", {0, 1, 0}, {0, 3}},
        {"delete the LF of a pair", "a\r\nb", {2, 1}, "", {0, 1, 1}, {0, 2}},
        {"letter in a line", "a\nbc\nd", {3, 0}, "x", {1, 0, 0}, {0, 2, 6}},
        {"insert at start", "ab", {0, 0}, "\n", {0, 0, 1}, {0, 1}},
        {"CR at end of text", "ab", {2, 0}, "\r", {0, 0, 1}, {0, 3}},
        {"replace lines", "a\nb\nc\nd", {1, 4}, "\r\n", {0, 2, 1}, {0, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RLineIndex index(c.before);
        QString after = c.before;
        after.replace(c.replaced.location, c.replaced.length, c.replacement);
        EXPECT_EQ(index.replaceCharacters(c.replaced, c.replacement.size(), after), c.change);
        EXPECT_EQ(index.lineStarts(), c.starts);
        EXPECT_EQ(index, RLineIndex(after));
    }
}

TEST(RLineIndex, TypingInALineShiftsOnlyLaterStarts)
{
    QString text = "l0\nl1\nl2\nl3\nl4\nline5\nl6\nl7\nl8\nl9";
    RLineIndex index(text);
    const QList<qint64> before = index.lineStarts();
    text.insert(17, u'z');
    EXPECT_EQ(index.replaceCharacters({17, 0}, 1, text), (RLineIndex::Change{5, 0, 0}));
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_EQ(index.lineStarts()[i], before[i] + (i >= 6 ? 1 : 0)) << i;
}

TEST(RLineIndex, RandomEditsMatchARebuild)
{
    // Line breaks dominate the alphabet so that pairs are joined and split often.
    const QString alphabet = QStringLiteral("\r\n\r\nab");
    // The fixed seed makes a failing round and step repeatable.
    QRandomGenerator random(20261215);
    for (int round = 0; round < 200; ++round) {
        QString text;
        // One index lives through all 60 steps, so an error left by an early edit can still
        // surface later.
        RLineIndex index(text);
        for (int step = 0; step < 60; ++step) {
            // bounded() excludes its upper limit, so the + 1 lets an edit begin at the very end of
            // the text and lets len reach the smaller of 4 and what is left.
            const qint64 loc = random.bounded(qint64(text.size()) + 1);
            const qint64 len = random.bounded(std::min<qint64>(4, text.size() - loc) + 1);
            QString replacement;
            const int n = random.bounded(4);
            for (int i = 0; i < n; ++i)
                replacement += alphabet[random.bounded(int(alphabet.size()))];
            const QString before = text;
            text.replace(loc, len, replacement);
            const RLineIndex::Change change = index.replaceCharacters({loc, len}, replacement.size(), text);
            const RLineIndex rebuilt(text);
            ASSERT_EQ(index, rebuilt) << "round " << round << " step " << step;
            // Lines after the changed band are old lines, shifted.
            const RLineIndex old(before);
            const qint64 shift = change.insertedLines - change.removedLines;
            for (qint64 l = change.line + change.insertedLines + 1; l < rebuilt.lineCount(); ++l)
                ASSERT_EQ(rebuilt.startOfLine(l), old.startOfLine(l - shift) + replacement.size() - len);
            for (qint64 l = 0; l <= change.line; ++l)
                ASSERT_EQ(rebuilt.startOfLine(l), old.startOfLine(l));
        }
    }
}

TEST(TextRange, AdjustedAcrossAnEdit)
{
    struct Case {
        const char *name;
        TextRange range;
        TextRange edit;
        qint64 newLength;
        std::optional<TextRange> expected;
    };
    // An insertion touching either edge stays outside the range: at 10 it pushes {10, 5} to 12, at
    // 15 it changes nothing. An edit over the start pulls its replacement in, so {8, 4} replaced
    // by one unit leaves 1 + 3 units from 8. Deleting the whole of a non-empty range gives
    // nullopt, but a caret survives at the deletion point.
    const Case cases[] = {
        {"edit before", {10, 5}, {0, 2}, 4, TextRange{12, 5}},
        {"edit inside", {10, 5}, {12, 1}, 3, TextRange{10, 7}},
        {"edit covers, replaced", {10, 5}, {8, 10}, 1, TextRange{8, 1}},
        {"edit covers, deleted", {10, 5}, {8, 10}, 0, std::nullopt},
        {"edit over start", {10, 5}, {8, 4}, 1, TextRange{8, 4}},
        {"delete over end", {10, 5}, {13, 4}, 0, TextRange{10, 3}},
        {"insert at start", {10, 5}, {10, 0}, 2, TextRange{12, 5}},
        {"insert at end", {10, 5}, {15, 0}, 2, TextRange{10, 5}},
        {"caret in deletion", {10, 0}, {8, 10}, 0, TextRange{8, 0}},
        {"edit after", {10, 5}, {20, 3}, 0, TextRange{10, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.range.adjusted(c.edit, c.newLength), c.expected);
    }
}
