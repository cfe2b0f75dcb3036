/*
 * Checks how console output is cut into pieces bounded in bytes and lines, and how a run of such
 * pieces stays bounded by dropping chunks from its middle. A split returns frozen pieces, which
 * are finished, and one live piece, which later output may still change. Each piece must render on
 * its own as it does in the whole text, so a style in force at a cut is repeated at the start of
 * the next piece. The run tests write the same output in different portions and compare the kept
 * chunks, their identifiers and the omitted counts.
 */
#include "Console/ANSIText.h"
#include "Console/OutputChunks.h"
#include "Console/OutputRun.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>

#include <tuple>

using vesk::ANSIRun;
using vesk::ANSIStyle;
using vesk::OutputRun;
namespace ANSIText = vesk::ANSIText;
namespace OutputChunks = vesk::OutputChunks;

namespace {

QString lines(int from, int count)
{
    QString text;
    for (int i = from; i < from + count; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    return text;
}

// Every visible UTF-16 unit with its style, to compare how texts render.
QList<std::pair<QChar, ANSIStyle>> rendered(const QString &text)
{
    QList<std::pair<QChar, ANSIStyle>> units;
    // Comparing units with styles, not raw strings, lets two texts match when their escape
    // sequences differ but look the same, as happens when a cut adds a colour prefix.
    for (const ANSIRun &run : ANSIText::parse(text)) {
        for (const QChar c : run.text)
            units.append({c, run.style});
    }
    return units;
}

} // namespace

TEST(OutputChunksSplit, WithinLimitsComesBackWhole)
{
    // Exactly 200 lines is still within the limit; the next test shows that one more line forces a
    // cut.
    const QString text = lines(0, 200);
    const OutputChunks::Split split = OutputChunks::split(text, OutputChunks::maxBytes, OutputChunks::maxLines);
    EXPECT_TRUE(split.frozen.isEmpty());
    EXPECT_EQ(split.live, text);
    // Text that needs no cut must come back sharing the input's data, without a copy.
    EXPECT_TRUE(split.live.isSharedWith(text));
}

TEST(OutputChunksSplit, CutsAfterTheLineLimit)
{
    const OutputChunks::Split split = OutputChunks::split(lines(0, 201), OutputChunks::maxBytes, OutputChunks::maxLines);
    EXPECT_EQ(split.frozen, QStringList{lines(0, 200)});
    EXPECT_EQ(split.live, QStringLiteral("line 200\n"));
}

TEST(OutputChunksSplit, ByteLimitTable)
{
    const QString euro = QString::fromUtf8("\u20ac");
    const QString emoji = QString::fromUtf8("\U0001F600");
    struct Case {
        const char *name;
        QString text;
        // Limits that are too small are raised: 3 bytes becomes 16, so 20 characters split into 16
        // and 4, and 0 lines becomes 1.
        qsizetype maxBytes, maxLines;
        QStringList frozen;
        // The live text includes any carried style. In the last row the 4-byte bold sequence and
        // 12 letters fill the 16 bytes, so the rest starts with a sequence that resets and sets
        // bold again.
        QString live;
    };
    // A character that crosses the byte limit is finished first: 5999 letters and a 3-byte euro
    // sign make a piece of 6002 bytes. A cut otherwise moves back to just after the last line
    // feed, or to before an escape sequence. In the moved escape row, 16 bytes would end two
    // letters after the sequence, so the piece stops at its 10 plain letters.
    const Case cases[] = {
        {"7000 bytes", QString(7000, u'a'), 6000, 200, {QString(6000, u'a')}, QString(1000, u'a')},
        {"character over the limit", QString(5999, u'a') + euro + QString(10, u'b'), 6000, 200,
         {QString(5999, u'a') + euro}, QString(10, u'b')},
        {"surrogate pair over the limit", QString(5998, u'a') + emoji + QString(10, u'b'), 6000, 200,
         {QString(5998, u'a') + emoji}, QString(10, u'b')},
        {"cut after the last line feed", QString(10, u'a') + u'\n' + QString(10, u'b'), 16, 200,
         {QString(10, u'a') + u'\n'}, QString(10, u'b')},
        {"byte limit below 16", QString(20, u'x'), 3, 200, {QString(16, u'x')}, QString(4, u'x')},
        {"line limit 0", QStringLiteral("a\nb\nc"), 6000, 0, {QStringLiteral("a\n"), QStringLiteral("b\n")},
         QStringLiteral("c")},
        {"escape moved to the next piece", QString(10, u'a') + QStringLiteral("\x1b[1mbbbbbbbbbbbb"), 16, 200,
         {QString(10, u'a')}, QStringLiteral("\x1b[1mbbbbbbbbbbbb")},
        {"escape at the start is not moved", QStringLiteral("\x1b[1m") + QString(20, u'b'), 16, 200,
         {QStringLiteral("\x1b[1m") + QString(12, u'b')}, QStringLiteral("\x1b[0;1m") + QString(8, u'b')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OutputChunks::Split split = OutputChunks::split(c.text, c.maxBytes, c.maxLines);
        EXPECT_EQ(split.frozen, c.frozen);
        EXPECT_EQ(split.live, c.live);
    }
}

// A line without line feeds is cut at the line limit when one is given; a
// piece with a line feed still ends after its last one.
TEST(OutputChunksSplit, ALongLineIsCutAtTheLineLimit)
{
    const QString x2000(2000, u'x');
    // The second value is the limit for one long line, where -1 means none. In the third row the
    // first 2000 characters contain a line feed, so that piece is just "a\n" and the long line is
    // then cut on its own. The last row is only 390 characters long and stays whole.
    const std::tuple<QString, qsizetype, QStringList, QString> cases[] = {
        {QString(5000, u'x'), -1, {}, QString(5000, u'x')},
        {QString(5000, u'x'), 2000, {x2000, x2000}, QString(1000, u'x')},
        {QStringLiteral("a\n") + QString(5000, u'x'), 2000, {QStringLiteral("a\n"), x2000, x2000}, QString(1000, u'x')},
        {lines(0, 50), 2000, {}, lines(0, 50)},
    };
    for (const auto &[text, lineLimit, frozen, live] : cases) {
        SCOPED_TRACE(lineLimit);
        const OutputChunks::Split split = OutputChunks::split(text, OutputChunks::maxBytes, OutputChunks::maxLines, lineLimit);
        EXPECT_EQ(split.frozen, frozen);
        EXPECT_EQ(split.live, live);
    }
}

TEST(OutputChunksSplit, SequenceBeforeTheLimitStartsTheNextPieceWithTheCarriedColour)
{
    // Red from the start; a green sequence begins 10 bytes before the limit.
    const QString head = QStringLiteral("\x1b[31m") + QString(5990 - 5, u'r');
    const QString text = head + QStringLiteral("\x1b[32mgreen") + QString(100, u'g');
    const OutputChunks::Split split = OutputChunks::split(text, 6000, 200);
    ASSERT_EQ(split.frozen.size(), 1);
    // The limit of 6000 falls right after "green", since the head has 5990 characters and the
    // sequence 5. The cut moves back to before the sequence, and the live piece first restores
    // red, the style in force there, even though green follows at once.
    EXPECT_EQ(split.frozen.first(), head);
    EXPECT_TRUE(split.live.startsWith(QStringLiteral("\x1b[0;31m\x1b[32mgreen")));
}

TEST(OutputChunksSplit, PiecesRenderAloneAsInTheWhole)
{
    // The mix holds sequences that set, combine, partly undo and reset styles, next to wide
    // characters, line feeds and long words, so cuts meet them in many combinations.
    const QStringList words = {QStringLiteral("\x1b[31m"), QStringLiteral("\x1b[1;4m"), QStringLiteral("\x1b[0m"),
                               QStringLiteral("\x1b[38;5;208m"), QStringLiteral("\x1b[48;2;1;2;3m"), QStringLiteral("\n"),
                               QStringLiteral("plain "), QString::fromUtf8("\u00e9t\u00e9 "), QString::fromUtf8("\U0001F600"),
                               QStringLiteral("\x1b[22m"), QString(40, u'w')};
    // The fixed seed gives the same text on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    QString text;
    while (text.size() < 20000)
        text += words[random.bounded(qsizetype(words.size()))];
    for (const qsizetype maxBytes : {16, 100, 997}) {
        for (const qsizetype maxLines : {1, 7, 200}) {
            SCOPED_TRACE(testing::Message() << maxBytes << " bytes, " << maxLines << " lines");
            const OutputChunks::Split split = OutputChunks::split(text, maxBytes, maxLines);
            ASSERT_FALSE(split.frozen.isEmpty());
            QList<std::pair<QChar, ANSIStyle>> pieces;
            ANSIStyle carried;
            for (const QString &piece : split.frozen + QStringList{split.live}) {
                pieces += rendered(piece);
                // The carried sequence is added on top of a piece's own text, so its length is
                // left out of the size check below.
                qsizetype prefix = 0;
                if (!carried.isPlain()) {
                    EXPECT_TRUE(piece.startsWith(ANSIText::sequence(carried)));
                    prefix = ANSIText::sequence(carried).size();
                }
                // The style is read from the piece alone. This works over many cuts because the
                // piece begins with the style it inherited.
                carried = ANSIText::endStyle(piece);
                // The 3 extra bytes allow for a 4-byte character that starts on the last permitted
                // byte: with a limit of 16 it starts at offset 15 and ends at 19.
                EXPECT_LE(OutputChunks::utf8Size(QStringView(piece).sliced(prefix)), maxBytes + 3);
                EXPECT_LE(OutputChunks::lineBreaks(piece), maxLines);
            }
            // Joined together, the pieces must show the same characters in the same styles as the
            // uncut text, so nothing is lost, repeated or recoloured.
            EXPECT_EQ(pieces, rendered(text));
        }
    }
}

TEST(OutputRun, KeepsTheFirstAndTheNewestChunks)
{
    // One large write and 5000 small ones must leave the same chunks and counts.
    for (const bool oneWrite : {true, false}) {
        SCOPED_TRACE(oneWrite ? "one write" : "line by line");
        OutputRun run;
        if (oneWrite) {
            run.write(lines(0, 25 * 200));
        } else {
            for (int i = 0; i < 25 * 200; ++i)
                run.write(lines(i, 1));
        }
        ASSERT_EQ(run.chunks().size(), 20);
        EXPECT_EQ(run.omittedChunks(), 5);
        EXPECT_EQ(run.omittedLines(), 5 * 200);
        EXPECT_EQ(run.chunks().first().text, lines(0, 200));
        EXPECT_EQ(run.chunks().at(1).text, lines(6 * 200, 200));
        EXPECT_EQ(run.text(), lines(0, 200) + lines(6 * 200, 19 * 200));
    }
}

TEST(OutputRun, LiveChunkKeepsItsIdentifier)
{
    OutputRun run;
    EXPECT_TRUE(run.isEmpty());
    run.write(u"first\n");
    // The identifier is read while this chunk is still live; the next write fills and freezes it,
    // and the identifier must not change.
    const QUuid first = run.chunks().first().id;
    run.write(lines(0, 450));
    // There are 451 lines by now, which makes chunks of 200, 200 and 51.
    ASSERT_EQ(run.chunks().size(), 3);
    EXPECT_EQ(run.chunks().first().id, first);
    const QList<OutputRun::Chunk> frozen = run.chunks().first(2);
    run.write(u"more\n");
    EXPECT_EQ(run.chunks().first(2), frozen);
    // The marker's identifier must differ from those of the chunks too.
    const QSet<QUuid> ids{run.chunks()[0].id, run.chunks()[1].id, run.chunks()[2].id, run.markerID()};
    EXPECT_EQ(ids.size(), 4);
}

TEST(OutputRun, CarriageReturnAfterFreezingRewritesOnlyTheLiveChunk)
{
    OutputRun run;
    run.write(lines(0, 201) + QStringLiteral("50%"));
    ASSERT_EQ(run.chunks().size(), 2);
    const OutputRun::Chunk frozen = run.chunks().first();
    run.write(u"\r\r\rdone\n");
    EXPECT_EQ(run.chunks().first(), frozen);
    // Repeated carriage returns act like one: "done" overwrites "50%", while the finished line
    // above it stays.
    EXPECT_EQ(run.chunks().last().text, QStringLiteral("line 200\ndone\n"));
}

TEST(OutputRun, StaysBoundedForAnyOutput)
{
    // One chunk is too few, since the first and the newest are both kept, so the limit is raised
    // to 2.
    OutputRun run(OutputChunks::maxBytes, OutputChunks::maxLines, 1);
    EXPECT_EQ(run.maxChunks(), 2);
    // One line far longer than the limits, then a progress bar.
    const QString block = QStringLiteral("\x1b[32m") + QString(995, u'x');
    for (int i = 0; i < 2000; ++i)
        run.write(block);
    for (int i = 0; i <= 100; ++i)
        run.write(QStringLiteral("\r%1%").arg(i));
    ASSERT_EQ(run.chunks().size(), 2);
    // No line feed was written, so the line count stays 0 however many chunks are dropped.
    EXPECT_EQ(run.omittedLines(), 0);
    EXPECT_GT(run.omittedChunks(), 300);
    // A chunk may pass the byte limit slightly, by a finished character and the carried colour
    // sequence.
    for (const OutputRun::Chunk &chunk : run.chunks())
        EXPECT_LE(OutputChunks::utf8Size(chunk.text), OutputChunks::maxBytes + 32);
    // The long line's earlier pieces are frozen or gone, so a carriage return goes back to the
    // start of the live chunk, and the last frame stands there.
    EXPECT_TRUE(ANSIText::strip(run.chunks().last().text).startsWith(u"100%"));
}

// A write far longer than the run keeps (a line of millions of characters)
// is not cut whole: its middle is counted and dropped. What stays is what
// the same output written in small pieces keeps: the first chunk, as many
// newest chunks, every chunk within the limits, the newest text whole, the
// dropped line feeds counted, and the colour in force carried across.
TEST(OutputRun, AWriteFarLongerThanTheRunKeepsIsCountedNotCut)
{
    const QString red = QStringLiteral("\x1b[31m");
    struct Case {
        const char *name;
        QString output;
    };
    const Case cases[] = {
        {"one long line", QString(2'000'000, u'x') + QStringLiteral("END")},
        {"many lines", lines(0, 120'000)},
        {"a line after many", lines(0, 50'000) + QString(600'000, u'y') + QStringLiteral("END")},
        {"coloured", red + QString(1'000'000, u'r') + QStringLiteral("\x1b[0mEND")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OutputRun whole;
        // This short write makes the first chunk live and partly filled before the huge write
        // arrives, so that write must continue it.
        whole.write(u"before\n");
        whole.write(c.output);
        OutputRun pieces;
        pieces.write(u"before\n");
        // `mid` shortens the last piece at the end of the output, where `sliced` would require the
        // full length to be there.
        for (qsizetype at = 0; at < c.output.size(); at += 4096)
            pieces.write(QStringView(c.output).mid(at, 4096));

        ASSERT_EQ(whole.chunks().size(), pieces.chunks().size());
        EXPECT_EQ(whole.chunks().size(), OutputRun::defaultMaxChunks);
        EXPECT_EQ(whole.chunks().first().text, pieces.chunks().first().text);
        EXPECT_GE(whole.omittedChunks(), 1);
        for (const OutputRun::Chunk &chunk : whole.chunks()) {
            EXPECT_LE(OutputChunks::utf8Size(chunk.text), OutputChunks::maxBytes + 32);
            EXPECT_LE(OutputChunks::lineBreaks(chunk.text), OutputChunks::maxLines);
        }
        // Every line feed is kept or counted, as when written in pieces.
        const qsizetype all = OutputChunks::lineBreaks(QStringView(u"before\n")) + OutputChunks::lineBreaks(c.output);
        // Chunk borders may differ between the two runs, so the sum is compared: omitted line
        // feeds plus those still in the text must equal the number written.
        EXPECT_EQ(whole.omittedLines() + OutputChunks::lineBreaks(whole.text()), all);
        EXPECT_EQ(pieces.omittedLines() + OutputChunks::lineBreaks(pieces.text()), all);
        // The newest text shows as the output ends, in its colours.
        const auto newest = [](const OutputRun &run) {
            QString text;
            // Starts after the first chunk, because the omitted part lies between it and the
            // second. From there on the text must be continuous.
            for (qsizetype k = 1; k < run.chunks().size(); ++k)
                text += run.chunks()[k].text;
            return rendered(text);
        };
        const QList<std::pair<QChar, ANSIStyle>> shown = newest(whole);
        const QList<std::pair<QChar, ANSIStyle>> output = rendered(QStringLiteral("before\n") + c.output);
        // Must hold before the next check, whose start offset would otherwise be negative.
        ASSERT_LE(shown.size(), output.size());
        EXPECT_EQ(shown, output.mid(output.size() - shown.size()));
        // About as much of it as the pieces keep: at most a chunk less.
        EXPECT_GE(shown.size(), newest(pieces).size() - OutputChunks::maxBytes);
    }
}
