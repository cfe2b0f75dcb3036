/*
 * Checks that the edits between two texts are confined to the lines that differ and turn the first
 * text into the second when applied. A table pins the exact edits, random texts check the round
 * trip, and the last test applies edits to a text with mixed line breaks.
 */
#include "Search/LineDiff.h"
#include "Search/TextSearch.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace vesk;

TEST(LineDiffTest, EditsCoverOnlyTheLinesThatDiffer)
{
    struct Case {
        const char *name;
        QString before;
        QString after;
        // Each edit is an offset and a length in `before`, then the new text. Offsets ignore
        // earlier edits: in the moved line case "x\n" goes in at 6, after "x\na\nb\n", although
        // the first edit removed two units.
        QList<SearchEdit> edits;
    };
    const Case cases[] = {
        {"same text", "a\nb\n", "a\nb\n", {}},
        {"one line changed", "a\nb\nc\n", "a\nB\nc\n", {{{2, 2}, "B\n"}}},
        {"two lines changed far apart", "a\nb\nc\nd\ne\n", "A\nb\nc\nd\nE\n",
         {{{0, 2}, "A\n"}, {{8, 2}, "E\n"}}},
        {"a line inserted", "a\nc\n", "a\nb\nc\n", {{{2, 0}, "b\n"}}},
        {"a line removed", "a\nb\nc\n", "a\nc\n", {{{2, 2}, ""}}},
        {"text added after a last line without a feed", "a\nb", "a\nb\nc", {{{2, 1}, "b\nc"}}},
        {"from nothing", "", "a\n", {{{0, 0}, "a\n"}}},
        {"to nothing", "a\n", "", {{{0, 2}, ""}}},
        // A line moved: the other lines stay common.
        {"a line moved down", "x\na\nb\nc\n", "a\nb\nx\nc\n", {{{0, 2}, ""}, {{6, 0}, "x\n"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SearchEdit> edits = LineDiff::edits(c.before, c.after);
        EXPECT_EQ(edits, c.edits);
        EXPECT_EQ(TextSearch::apply(edits, c.before), c.after);
    }
}

TEST(LineDiffTest, RandomEditsApplyBackAndBeyondTheLimitStayCorrect)
{
    // A fixed seed gives the same texts on every run.
    QRandomGenerator random(7);
    // Only six different lines exist, so repeated lines are common and can be paired in many ways.
    // Zero lines is possible too.
    const auto text = [&](int lines) {
        QString out;
        for (int i = 0; i < lines; ++i)
            out += QString::number(random.bounded(6)) + u'\n';
        return out;
    };
    for (int round = 0; round < 200; ++round) {
        const QString before = text(random.bounded(30));
        QString after = before;
        for (int change = random.bounded(5); change > 0; --change) {
            const qsizetype at = after.isEmpty() ? 0 : random.bounded(int(after.size()));
            // With a feed the insertion splits a line, without one it lengthens it.
            after.insert(at, QString::number(random.bounded(9)) + (random.bounded(2) ? "\n" : ""));
        }
        // At limit 1 nearly every round exceeds the limit; the edits must still apply correctly,
        // whatever their size.
        for (int limit : {2000, 1}) {
            SCOPED_TRACE(QStringLiteral("round %1 limit %2").arg(round).arg(limit).toStdString());
            EXPECT_EQ(TextSearch::apply(LineDiff::edits(before, after, limit), before), after);
        }
    }
}

// The save of a file of mixed endings: the edits of the LF text, applied
// to the file's own text, keep every untouched line's break.
TEST(LineDiffTest, WithTheFilesOwnBreaksOnlyTouchedLinesTakeTheMajorityEnding)
{
    const QString raw = "one\r\ntwo\nthree\r\nfour\rfive\r\n";
    const QString text = "one\ntwo\nthree\nfour\nfive\n";
    const QString edited = "one\ntwo 2\nthree\nfour\nfive\nsix\n";
    // Both texts are needed because offsets count in `text`: "three" starts at 8 there but at 9 in
    // `raw`, where the first break takes two units.
    const std::optional<QString> written =
        TextSearch::applyKeepingBreaks(LineDiff::edits(text, edited), text, raw, LineEnding::crlf);
    // Line two ended in LF and takes CR LF because it was edited, while "four" keeps its lone CR.
    EXPECT_EQ(written, QString("one\r\ntwo 2\r\nthree\r\nfour\rfive\r\nsix\r\n"));
}
