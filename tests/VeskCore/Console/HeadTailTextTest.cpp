/*
 * Exercises a buffer that keeps the start and the newest end of appended text within two byte
 * limits and puts a marker line where the middle was. Tests build a value with `appended`, then
 * compare its `text()` with literals or with `expectedText`, a second calculation that sees the
 * whole input at once. `HeadTailTextInspector` exposes the stored head, tail and dropped counts,
 * because the shown text alone cannot prove that memory stays bounded. The stored tail may be
 * longer than the shown one, so several tests check both.
 */
#include "Console/HeadTailText.h"
#include "Console/OutputChunks.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

namespace vesk {

// Reads the stored parts, so tests can check what is kept, not only shown.
struct HeadTailTextInspector {
    static QByteArray head(const HeadTailText &value) { return value.m_head; }
    static QByteArray tail(const HeadTailText &value) { return value.m_tail; }
    static bool headFull(const HeadTailText &value) { return value.m_headFull; }
    static qsizetype droppedBytes(const HeadTailText &value) { return value.m_droppedBytes; }
    static qsizetype droppedLines(const HeadTailText &value) { return value.m_droppedLines; }
};

} // namespace vesk

using vesk::HeadTailText;
using vesk::HeadTailTextInspector;
namespace OutputChunks = vesk::OutputChunks;

namespace {

// Makes one append per piece, in list order, so a case can place the border between two appends
// exactly where it matters.
HeadTailText appended(qsizetype headLimit, qsizetype tailLimit, const QStringList &pieces)
{
    HeadTailText value(headLimit, tailLimit);
    for (const QString &piece : pieces)
        value.append(piece);
    return value;
}

// What text() must give for `whole`, computed in one go from the whole text.
QString expectedText(const QByteArray &whole, qsizetype headLimit, qsizetype tailLimit)
{
    // The boundary search moves forward, so the head may pass its limit to finish a character.
    // With "abcd€xyz" and a limit of 5, offset 5 lies inside the 3-byte euro sign and the head
    // ends at 7.
    const qsizetype headEnd
        = whole.size() <= headLimit ? whole.size() : OutputChunks::scalarBoundary(whole, headLimit);
    const QByteArray head = whole.first(headEnd);
    const QByteArray rest = whole.sliced(headEnd);
    // When the rest fits the tail limit nothing is omitted, so the text comes back without a
    // marker or an added line feed.
    if (rest.size() <= tailLimit)
        return QString::fromUtf8(whole);
    // Here the forward move shortens the tail, which therefore stays within its limit.
    const qsizetype cut = OutputChunks::scalarBoundary(rest, rest.size() - tailLimit);
    // Counts line feeds in the omitted bytes, so dropping part of a single line reports 0 lines.
    const qsizetype lines = OutputChunks::lineBreaks(rest.first(cut));
    QByteArray result = head;
    // The marker needs a line of its own. An empty head does not end with a line feed either, so
    // with a head limit of 0 the result starts with one.
    if (!result.endsWith('\n'))
        result += '\n';
    result += "\u2026 " + QByteArray::number(lines) + (lines == 1 ? " line" : " lines")
        + " of output omitted \u2026\n";
    return QString::fromUtf8(result + rest.sliced(cut));
}

} // namespace

TEST(HeadTailText, LimitsAreRaisedToTheirMinimums)
{
    // A tail limit of 0 becomes 1, and a negative head limit becomes 0.
    const HeadTailText value(-3, 0);
    EXPECT_EQ(value.headLimit(), 0);
    EXPECT_EQ(value.tailLimit(), 1);
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(value.isTruncated());
    EXPECT_EQ(value.text(), QString());
}

TEST(HeadTailText, ElevenBytesOverFiveAndFour)
{
    // Five bytes fill the head and six go to the tail. `text()` shows just the last four, so "fg"
    // is hidden although nothing has been dropped from storage yet.
    const HeadTailText value = appended(5, 4, {"abcdefghijk"});
    EXPECT_EQ(HeadTailTextInspector::head(value), "abcde");
    // Not trimmed yet: 6 bytes have not passed twice the tail limit.
    EXPECT_EQ(HeadTailTextInspector::tail(value), "fghijk");
    EXPECT_EQ(HeadTailTextInspector::droppedBytes(value), 0);
    EXPECT_TRUE(value.isTruncated());
    EXPECT_EQ(value.text(), QString::fromUtf8("abcde\n\u2026 0 lines of output omitted \u2026\nhijk"));
    // Reading the text changes nothing.
    EXPECT_EQ(value, appended(5, 4, {"abcdefghijk"}));
}

TEST(HeadTailText, MarkerTable)
{
    // Each row gives the limits, the appends in order and the exact text. In "singular", "ab\n"
    // fills the 3-byte head, the tail keeps "xyz", and the omitted "c\n" holds one line feed. In
    // the last row the head is exactly full after "ab", so "\nxy" belongs to the tail, which keeps
    // "y".
    struct Case {
        const char *name;
        qsizetype headLimit, tailLimit;
        QStringList pieces;
        const char *text;
    };
    const Case cases[] = {
        {"within limits", 4, 4, {"ab\n", "cd\n", "e"}, "ab\ncd\ne"},
        {"exactly at limits", 2, 2, {"ab", "cd"}, "abcd"},
        {"singular", 3, 3, {"ab\n", "c\nxyz"}, "ab\n\u2026 1 line of output omitted \u2026\nxyz"},
        {"plural", 3, 2, {"ab\n", "1\n2\n3\nyz"}, "ab\n\u2026 3 lines of output omitted \u2026\nyz"},
        {"head without final line feed", 2, 2, {"ab", "1\n2\nyz"}, "ab\n\u2026 2 lines of output omitted \u2026\nyz"},
        {"head limit zero", 0, 2, {"x\ny\nzz"}, "\n\u2026 2 lines of output omitted \u2026\nzz"},
        {"head limit zero, nothing dropped", 0, 3, {"ab\n"}, "ab\n"},
        {"head open after exact fit", 2, 1, {"ab", "\nxy"}, "ab\n\u2026 1 line of output omitted \u2026\ny"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HeadTailText value = appended(c.headLimit, c.tailLimit, c.pieces);
        EXPECT_EQ(value.text(), QString::fromUtf8(c.text));
        // The flag must agree with the marker in both directions, including the rows where the
        // text fits exactly.
        EXPECT_EQ(value.isTruncated(), value.text().contains(QStringLiteral(" of output omitted ")));
    }
}

TEST(HeadTailText, CutsOnlyAtCharacterBoundaries)
{
    // "€" is 3 bytes; the head limit of 5 falls on its second byte.
    const HeadTailText head = appended(5, 100, {QString::fromUtf8("abcd\u20acxyz")});
    EXPECT_EQ(HeadTailTextInspector::head(head), QByteArray("abcd\u20ac"));
    EXPECT_TRUE(HeadTailTextInspector::headFull(head));
    EXPECT_EQ(head.text(), QString::fromUtf8("abcd\u20acxyz"));

    // A 4-byte emoji straddling the tail cut is dropped whole, never halved.
    const HeadTailText tail = appended(0, 3, {QString::fromUtf8("a\U0001F600bc")});
    // The text has 1 + 4 + 2 bytes. Keeping 3 would cut at offset 4, inside the emoji, so the cut
    // moves to 5 and two bytes remain.
    EXPECT_EQ(tail.text(), QString::fromUtf8("\n\u2026 0 lines of output omitted \u2026\nbc"));
    EXPECT_FALSE(tail.text().contains(QChar::ReplacementCharacter));
}

TEST(HeadTailText, EmptyAppendChangesNothing)
{
    HeadTailText value(0, 4);
    value.append(QString());
    value.appendUtf8(QByteArrayView());
    EXPECT_EQ(value, HeadTailText(0, 4));
    // A head limit of 0 is reached before any text arrives, yet an empty append must not mark the
    // head as full.
    EXPECT_FALSE(HeadTailTextInspector::headFull(value));
}

TEST(HeadTailText, TextDoesNotDependOnHowAppendsAreSplit)
{
    // Lines of mixed widths, with 2-, 3- and 4-byte characters.
    QString whole;
    // Every fifth entry has no line feed and runs into the next one, so line lengths vary as well
    // as character widths.
    for (int i = 0; i < 400; ++i)
        whole += QStringLiteral("%1 ").arg(i) + QString::fromUtf8(i % 3 ? "\u00e9t\u00e9 \u20ac" : "\U0001F600")
            + QString(i % 7, QLatin1Char('x')) + (i % 5 ? QStringLiteral("\n") : QString());
    const QByteArray bytes = whole.toUtf8();
    struct Limits { qsizetype head, tail; };
    // The whole text is about 6,000 bytes. The pairs cover no head with the smallest tail, small
    // and medium cuts, a head that takes most of the text, and a tail so large that nothing is
    // omitted.
    for (const Limits limits : {Limits{0, 1}, Limits{7, 5}, Limits{100, 333}, Limits{5000, 64}, Limits{1, 100000}}) {
        SCOPED_TRACE(testing::Message() << limits.head << "/" << limits.tail);
        const QString expected = expectedText(bytes, limits.head, limits.tail);
        EXPECT_EQ(appended(limits.head, limits.tail, {whole}).text(), expected);

        // The seed comes from the limits, so a failing pair repeats with the same cuts.
        QRandomGenerator random(limits.head * 31 + limits.tail);
        HeadTailText pieces(limits.head, limits.tail);
        HeadTailText bytewise(limits.head, limits.tail);
        for (qsizetype at = 0; at < whole.size();) {
            qsizetype length = random.bounded(1, 40);
            length = std::min(length, whole.size() - at);
            // Never split a surrogate pair: append() takes whole characters.
            if (at + length < whole.size() && whole.at(at + length).isLowSurrogate())
                ++length;
            pieces.append(QStringView(whole).sliced(at, length));
            at += length;
        }
        // Single bytes hand over incomplete characters, which `appendUtf8` must join again to
        // reach the same text.
        for (const char byte : bytes)
            bytewise.appendUtf8(QByteArrayView(&byte, 1));
        EXPECT_EQ(pieces.text(), expected);
        EXPECT_EQ(bytewise.text(), expected);
        // The stored tail may grow to twice its limit before it is trimmed; `text()` makes the
        // exact cut.
        EXPECT_LE(HeadTailTextInspector::tail(pieces).size(), 2 * limits.tail);
    }
}

TEST(HeadTailText, SingleHugeLineStaysBounded)
{
    HeadTailText value(20000, 60000);
    const QByteArray block(64 * 1024, 'x');
    for (int i = 0; i < 800; ++i) // 50 MiB without a line feed
        value.appendUtf8(block);
    value.append(QStringLiteral("end"));
    EXPECT_EQ(HeadTailTextInspector::head(value).size(), 20000);
    EXPECT_LE(HeadTailTextInspector::tail(value).size(), 2 * 60000);
    // Megabytes are dropped here, but no line feed is among them.
    EXPECT_EQ(HeadTailTextInspector::droppedLines(value), 0);
    const QString text = value.text();
    EXPECT_TRUE(text.startsWith(QString(20000, QLatin1Char('x')) + QString::fromUtf8("\n\u2026 0 lines of output")));
    // The 60000 bytes of tail are 59997 of the block's characters plus the 3 of "end".
    EXPECT_TRUE(text.endsWith(QString(59997, QLatin1Char('x')) + QStringLiteral("end")));
    // The extra 1 is the line feed put between the head and the marker.
    EXPECT_EQ(text.size(), 20000 + 1 + QString::fromUtf8("\u2026 0 lines of output omitted \u2026\n").size() + 60000);
}

TEST(HeadTailText, DroppedCountsOnlyGrow)
{
    HeadTailText value(2, 3);
    qsizetype lastBytes = 0, lastLines = 0;
    for (int i = 0; i < 100; ++i) {
        // The first append and every fourth after it is a line feed, so both counters have
        // something to count.
        value.append(i % 4 ? QStringLiteral("ab") : QStringLiteral("\n"));
        EXPECT_GE(HeadTailTextInspector::droppedBytes(value), lastBytes);
        EXPECT_GE(HeadTailTextInspector::droppedLines(value), lastLines);
        EXPECT_LE(HeadTailTextInspector::tail(value).size(), 6);
        lastBytes = HeadTailTextInspector::droppedBytes(value);
        lastLines = HeadTailTextInspector::droppedLines(value);
    }
    // The head takes "\n" and then the first byte of "ab"; the "b" already goes to the tail.
    EXPECT_EQ(HeadTailTextInspector::head(value), "\na");
}
