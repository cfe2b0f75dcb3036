/*
 * Checks the model that keeps line starts, a lexer state per line and a set of dirty lines in step
 * with an edited text. The caller changes its text first and reports the edit, which marks lines
 * dirty; relex then visits those lines and goes on as long as the state handed to the next line
 * differs from the stored one. The tests compare the visited lines, the stored states and the
 * tokens with hand-worked values or with a snapshot lexed from scratch. The Buffer helper keeps
 * text and model together, so an edit cannot reach one without the other.
 */
#include "RSyntax/RSourceModel.h"
#include "RSyntax/RSourceSnapshot.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// A text and the model of its buffer, edited the way the editor edits.
struct Buffer {
    QString text;
    RSourceModel model;

    explicit Buffer(QString initial, RSourceLanguage language = RSourceLanguage::r)
        : text(std::move(initial)), model(language)
    {
        // reset leaves the lines dirty, so relex follows at once; a new Buffer starts clean and
        // later visits come from the test's own edits.
        model.reset(text);
        relex();
    }

    void replace(qint64 location, qint64 length, const QString &replacement)
    {
        // The text changes first because the model is passed the text as it stands after the edit.
        text.replace(location, length, replacement);
        model.replaceCharacters({location, length}, replacement.size(), text);
    }
    void insert(qint64 location, const QString &s) { replace(location, 0, s); }
    qint64 lineStart(qint64 line) const { return model.lines().startOfLine(line); }

    // Returns the visited lines in the order of the visits, so a test can see both which lines
    // were lexed again and where relexing stopped.
    QList<qint64> relex()
    {
        QList<qint64> visited;
        model.relex(text, [&](qint64 line, TextRange, const QList<RToken> &) { visited.append(line); });
        return visited;
    }
};

// Both ends are included: iota(3, 5) gives 3, 4 and 5.
QList<qint64> iota(qint64 from, qint64 to)
{
    QList<qint64> lines;
    for (qint64 l = from; l <= to; ++l)
        lines.append(l);
    return lines;
}

QString repeatedLines(const QString &line, int count)
{
    QString text;
    // The last line gets no break, so the text has exactly count lines and no empty one at the
    // end.
    for (int i = 0; i < count; ++i)
        text += line + (i + 1 < count ? "\n" : "");
    return text;
}

} // namespace

TEST(RSourceModel, NewModelVisitsTheEmptyLineOnce)
{
    RSourceModel model;
    // A model without text still has one empty line that was never lexed, so the first relex has
    // to report it, with no tokens.
    EXPECT_FALSE(model.isClean());
    QList<std::tuple<qint64, TextRange, qsizetype>> visits;
    model.relex(QString(), [&](qint64 line, TextRange range, const QList<RToken> &tokens) {
        visits.append({line, range, tokens.size()});
    });
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(visits[0], (std::tuple<qint64, TextRange, qsizetype>{0, {0, 0}, 0}));
    EXPECT_TRUE(model.isClean());
}

TEST(RSourceModel, RelexVisitsOnlyWhatChanged)
{
    Buffer b(repeatedLines("value <- compute(x)", 100));
    // A letter inside a name.
    b.insert(b.lineStart(5) + 2, "z");
    EXPECT_EQ(b.model.dirty().toList(), QList<qint64>{5});
    EXPECT_EQ(b.relex(), QList<qint64>{5});

    // Opening a quote re-lexes to the end; closing it again too, until the
    // stored states agree.
    b.insert(b.lineStart(3), "\"");
    // The open string changes the start state of all lines below, so nothing stops the run before
    // the last line, 99.
    EXPECT_EQ(b.relex(), iota(3, 99));
    EXPECT_EQ(b.model.startState(50).r.mode, RTokenizer::State::Mode::string(u'"'));
    b.insert(b.lineStart(3) + 5, "\"");
    EXPECT_EQ(b.relex(), iota(3, 99));
    EXPECT_EQ(b.model.startState(50).r, RTokenizer::State::initial());

    // An open parenthesis changes the next line's start state only.
    b.insert(b.lineStart(7) + b.model.lines().rangeOfLine(7, false).length, "(");
    EXPECT_EQ(b.relex(), (QList<qint64>{7, 8}));
    EXPECT_TRUE(b.model.startState(8).r.argumentPosition);
}

TEST(RSourceModel, RelexStopsAtAChunkFence)
{
    const QString text = "# Title\n\n```{r}\nx <- 1\ny <- 2\n```\n\nSome \"text\n```{r}\nz\n```\n";
    Buffer b(text, RSourceLanguage::rMarkdown);
    b.insert(b.lineStart(3) + 5, "\"");
    EXPECT_EQ(b.relex(), (QList<qint64>{3, 4, 5}));
    // The string does not leak past the fence.
    EXPECT_EQ(b.model.startState(6), (RLineState{RMarkdownScanner::LineState::text(), RTokenizer::State::initial()}));
    const QList<RToken> fence = b.model.tokens(5, b.text);
    ASSERT_EQ(fence.size(), 1);
    EXPECT_EQ(fence[0], (RToken{RTokenKind::chunkHeader, b.lineStart(5), 3}));
}

TEST(RSourceModel, EditsRenumberDirtyLines)
{
    Buffer b(repeatedLines("abc", 20));
    // Leave line 10 dirty, then insert two breaks into line 4.
    b.insert(b.lineStart(10) + 1, "x");
    b.insert(b.lineStart(4) + 1, "\n\n");
    EXPECT_EQ(b.model.dirty().toList(), (QList<qint64>{4, 5, 6, 12}));
    EXPECT_EQ(b.model.lineCount(), 22);
    // One state is kept per line, so inserted and removed lines must change the list of states as
    // well.
    EXPECT_EQ(b.model.states().size(), 22);
    b.relex();

    // Join lines 3 to 6: the dirty 5 goes, 3 is marked, 15 moves to 12.
    b.insert(b.lineStart(15), "y");
    b.insert(b.lineStart(5), "y");
    const qint64 from = b.lineStart(4) - 1;
    b.replace(from, b.lineStart(7) - 1 - from, "");
    EXPECT_EQ(b.model.dirty().toList(), (QList<qint64>{3, 12}));
    EXPECT_EQ(b.model.states().size(), b.model.lineCount());
}

TEST(RSourceModel, RMarkdownChunks)
{
    Buffer b("---\n\ntitle: x\n---\n## Results\ntext\nx <- \"a\ny\n```\nafter\n", RSourceLanguage::rMarkdown);
    EXPECT_EQ(b.model.tokens(4, b.text), (QList<RToken>{{RTokenKind::markdownHeading, b.lineStart(4), 10}}));
    EXPECT_TRUE(b.model.tokens(1, b.text).isEmpty()) << "an empty front-matter line has no token";
    EXPECT_EQ(b.model.tokens(2, b.text)[0].kind, RTokenKind::yamlFrontMatter);
    EXPECT_FALSE(b.model.lexLine(6, b.text).isCode);
    // The bare fence on line 8 opens a chunk that never closes.
    for (qint64 l = 0; l < b.model.lineCount(); ++l)
        EXPECT_EQ(b.model.isChunkLine(l), l >= 8) << l;

    // Turning line 5 into a chunk header makes lines 6 and 7 R code up to the fence.
    b.replace(b.lineStart(5), 4, "```{r}");
    b.relex();
    EXPECT_EQ(b.model.tokens(5, b.text)[0], (RToken{RTokenKind::chunkHeader, b.lineStart(5), 6}));
    EXPECT_TRUE(b.model.lexLine(6, b.text).isCode);
    EXPECT_EQ(b.model.tokens(7, b.text)[0].kind, RTokenKind::string);
    EXPECT_EQ(b.model.tokens(8, b.text)[0].kind, RTokenKind::chunkHeader);
    EXPECT_EQ(b.model.startState(9), (RLineState{RMarkdownScanner::LineState::text(), RTokenizer::State::initial()}));
    EXPECT_FALSE(b.model.lexLine(9, b.text).isCode);
    const QList<bool> chunkLines = {false, false, false, false, false, true, true, true, true, false, false};
    for (qint64 l = 0; l < b.model.lineCount(); ++l)
        EXPECT_EQ(b.model.isChunkLine(l), chunkLines[l]) << l;
}

TEST(RSourceModel, LanguagesAndLineQueries)
{
    Buffer r("x <- 1\n# a\n");
    // In an R file the lines are code but belong to no chunk, so isChunkLine stays false.
    for (qint64 l = 0; l < r.model.lineCount(); ++l)
        EXPECT_FALSE(r.model.isChunkLine(l));
    EXPECT_TRUE(r.model.lexLine(0, r.text).isCode);
    // Lines before the first or after the last give an empty result, so callers may ask without
    // checking the range.
    EXPECT_TRUE(r.model.tokens(-1, r.text).isEmpty());
    EXPECT_TRUE(r.model.tokens(r.model.lineCount(), r.text).isEmpty());
    EXPECT_FALSE(r.model.lexLine(3, r.text).isCode);

    Buffer plain("x <- 1\n", RSourceLanguage::plain);
    EXPECT_TRUE(plain.model.tokens(0, plain.text).isEmpty());
    EXPECT_FALSE(plain.model.lexLine(0, plain.text).isCode);

    // reset keeps the language unless given one; either way every line is dirty.
    plain.model.reset(plain.text);
    EXPECT_EQ(plain.model.language(), RSourceLanguage::plain);
    plain.model.reset(plain.text, RSourceLanguage::r);
    EXPECT_EQ(plain.model.language(), RSourceLanguage::r);
    EXPECT_EQ(plain.relex(), (QList<qint64>{0, 1}));
    // The name, the arrow and the number make three tokens; the blanks between them produce none.
    EXPECT_EQ(plain.model.tokens(0, plain.text).size(), 3);
}

TEST(RSourceModel, SnapshotOfADirtyModelIsCurrentAndLeavesItDirty)
{
    Buffer b("a\nb\nc\n");
    // The quote is inserted without a relex, so the states stored for the lines below are now out
    // of date.
    b.insert(0, "\"");
    const std::shared_ptr<RSourceSnapshot> snapshot = b.model.snapshot(b.text);
    EXPECT_EQ(snapshot->startState(2).r.mode, RTokenizer::State::Mode::string(u'"'));
    EXPECT_EQ(snapshot->tokens(2)[0].kind, RTokenKind::string);
    EXPECT_FALSE(b.model.isClean());
    EXPECT_EQ(b.model.startState(2).r, RTokenizer::State::initial());
    EXPECT_EQ(b.relex(), (QList<qint64>{0, 1, 2, 3}));
}

// The editor keeps the tokens of every line and replaces those relex visits;
// after every edit and relex they must equal a fresh lexing of the text.
TEST(RSourceModel, RandomEditsEqualARebuild)
{
    // The pieces open and close strings, raw strings, brackets, chunks and front matter, so that a
    // small edit can change the state of many lines below it.
    const QString pieces[] = {"\n", "\r\n", "\r", "\"", "'", "`", "(", ")", "{", "}", "x", " = ", ",", "# c",
                              "r\"(", ")\"", "```{r}\n", "```\n", "---\n", "# H\n", "f(", "1e5"};
    QRandomGenerator random(7);
    for (RSourceLanguage language : {RSourceLanguage::r, RSourceLanguage::rMarkdown}) {
        for (int round = 0; round < 150; ++round) {
            Buffer b("", language);
            // One empty token list, matching the single line of the empty text.
            QList<QList<RToken>> shown{{}};
            for (int step = 0; step < 100; ++step) {
                const qint64 loc = random.bounded(qint64(b.text.size()) + 1);
                const qint64 len = random.bounded(std::min<qint64>(5, b.text.size() - loc) + 1);
                QString replacement;
                for (int n = random.bounded(3); n > 0; --n)
                    replacement += pieces[random.bounded(int(std::size(pieces)))];
                // Move the shown tokens the way the editor's text storage does.
                RLineIndex before = b.model.lines();
                const RLineIndex::Change change = before.replaceCharacters(
                    {loc, len}, replacement.size(), QString(b.text).replace(loc, len, replacement));
                const qint64 delta = replacement.size() - len;
                // The list for change.line stays in place. Those of the removed lines go and empty
                // ones come in for the new lines, after which shown has one list per line again.
                shown.remove(change.line + 1, change.removedLines);
                shown.insert(change.line + 1, change.insertedLines, {});
                // Token locations are offsets into the whole text, so tokens below the edit move
                // by delta even when their lines are not lexed again.
                for (qsizetype l = change.line + change.insertedLines + 1; l < shown.size(); ++l)
                    for (RToken &t : shown[l])
                        t.location += delta;
                b.replace(loc, len, replacement);
                // Just the visited lines are replaced, so a line that relex wrongly skipped keeps
                // old tokens and fails the comparison below.
                b.model.relex(b.text, [&](qint64 line, TextRange, const QList<RToken> &tokens) { shown[line] = tokens; });

                const RSourceSnapshot fresh(b.text, language);
                // States are compared first, since a wrong start state explains wrong tokens
                // further down.
                ASSERT_EQ(b.model.states(), fresh.states()) << "round " << round << " step " << step;
                for (qint64 l = 0; l < fresh.lineCount(); ++l)
                    ASSERT_EQ(shown[l], fresh.tokens(l)) << "line " << l << " round " << round << " step " << step;
            }
        }
    }
}

TEST(RSourceModel, TextItWasNotToldAboutIsLexedAfresh)
{
    RSourceModel model;
    model.reset(QString("a\nb\n"));
    // The model holds three lines of another text and gets no edit or reset for this one. tokens
    // then returns nothing, snapshot lexes the given text by itself, and relex takes the new text
    // over, leaving one clean line.
    const QString other = "x";
    EXPECT_TRUE(model.tokens(0, other).isEmpty());
    EXPECT_EQ(model.snapshot(other)->tokens(0).size(), 1);
    model.relex(other, [](qint64, TextRange, const QList<RToken> &) {});
    EXPECT_EQ(model.lineCount(), 1);
    EXPECT_TRUE(model.isClean());
}
