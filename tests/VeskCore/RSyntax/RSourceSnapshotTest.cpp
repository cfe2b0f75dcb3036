/*
 * Builds snapshots from short texts and compares their answers with hand-counted values: line
 * breaks and text, tokens and lexer states per line, brackets, and columns. Token and bracket
 * positions are offsets into the whole text, while line numbers count from 0. The bracket tests
 * reach the same searches by two ways, through RSyntax::matchingBracket and directly on the
 * snapshot. One test takes its snapshot from a source model instead, which has to be reset and
 * relexed with the same text first.
 */
#include "RSyntax/RSourceModel.h"
#include "RSyntax/RSourceSnapshot.h"
#include "RSyntax/RSyntax.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The pair of states, Markdown and R, that an empty text must end in whichever language it is read
// as.
const RLineState textInitial{RMarkdownScanner::LineState::text(), RTokenizer::State::initial()};

} // namespace

TEST(RSourceSnapshot, EmptyText)
{
    for (RSourceLanguage language : {RSourceLanguage::r, RSourceLanguage::rMarkdown, RSourceLanguage::plain}) {
        const RSourceSnapshot s(QString(), language);
        EXPECT_EQ(s.lineCount(), 1);
        EXPECT_TRUE(s.tokens(0).isEmpty());
        EXPECT_EQ(s.lineBreak(0), "\n");
        EXPECT_EQ(s.endState(), textInitial);
        EXPECT_EQ(s.character(0), 0);
        EXPECT_EQ(s.token(0), std::nullopt);
    }
}

TEST(RSourceSnapshot, LinesAndBreaks)
{
    const RSourceSnapshot crlf(QString("ab\r\ncd\r\nef"), RSourceLanguage::r);
    EXPECT_EQ(crlf.contentEnd(0), 2);
    EXPECT_EQ(crlf.contentEnd(2), 10);
    EXPECT_EQ(crlf.lineText(0), "ab\r");
    EXPECT_EQ(crlf.lineBreak(0), "\r\n");
    EXPECT_EQ(crlf.lineBreak(2), "\r\n") << "the last line answers from the line before";

    const RSourceSnapshot lf(QString("ab\ncd"), RSourceLanguage::r);
    EXPECT_EQ(lf.contentEnd(0), 2);
    EXPECT_EQ(lf.lineBreak(0), "\n");
    // A lone CR also ends a line, and here lineText() leaves it out, unlike the CR of a CR LF
    // pair.
    const RSourceSnapshot cr(QString("ab\rcd\r"), RSourceLanguage::r);
    EXPECT_EQ(cr.contentEnd(0), 2);
    EXPECT_EQ(cr.lineBreak(1), "\r");
    EXPECT_EQ(cr.lineText(1), "cd");

    EXPECT_EQ(lf.character(lf.length()), 0);
    EXPECT_EQ(lf.character(-1), 0);
    // A range is cut to the text without shifting it: {-2, 3} covers offsets -2 to 0, so only "a"
    // is left, not three characters from the start.
    EXPECT_EQ(lf.string({3, 100}), "cd");
    EXPECT_EQ(lf.string({-2, 3}), "a");
    EXPECT_EQ(lf.lineText(9), "cd");
}

TEST(RSourceSnapshot, TokenQueries)
{
    const RSourceSnapshot s(QString("x <- \"a\nb\" # c\n# only\nfoo(1)"), RSourceLanguage::r);
    EXPECT_EQ(s.startState(2).r, RTokenizer::State::initial());
    EXPECT_EQ(s.startState(1).r.mode, RTokenizer::State::Mode::string(u'"'));
    EXPECT_EQ(s.tokens(1).first(), (RToken{RTokenKind::string, 8, 2}));
    EXPECT_TRUE(s.significantTokens(2).isEmpty());
    EXPECT_EQ(s.significantTokens(1).size(), 1);
    EXPECT_EQ(s.token(24), (RToken{RTokenKind::functionCall, 22, 3}));
    EXPECT_EQ(s.token(1), std::nullopt) << "a space between tokens";
    EXPECT_EQ(s.token(25), (RToken{RTokenKind::bracket, 25, 1})) << "a token's end belongs to the next one";
    EXPECT_EQ(s.token(s.length()), std::nullopt);
    EXPECT_EQ(s.token(-1), std::nullopt);
    // A line past the end has no tokens; it is not clamped to the last line as in lineText().
    EXPECT_TRUE(s.tokens(s.lineCount()).isEmpty());
    EXPECT_FALSE(s.isCode(-1));
    EXPECT_EQ(s.markdownKind(0), std::nullopt);

    const RSourceSnapshot md(QString("text x <- 1\n```{r}\ny\n```\n"), RSourceLanguage::rMarkdown);
    EXPECT_TRUE(md.significantTokens(0).isEmpty());
    EXPECT_FALSE(md.isCode(0));
    EXPECT_TRUE(md.isCode(2));
    EXPECT_FALSE(md.isCode(3));
    EXPECT_EQ(md.markdownKind(1), RMarkdownScanner::LineKind::chunkHeader(true));
    EXPECT_EQ(md.markdownKind(-1), std::nullopt);
}

TEST(RSourceSnapshot, ModelSnapshotLexesLazily)
{
    const QString text = "a <- 1\nb <- 2\n";
    RSourceModel model;
    model.reset(text);
    model.relex(text, [](qint64, TextRange, const QList<RToken> &) {});
    const auto snapshot = model.snapshot(text);
    // Asking twice must give the same list, whether or not the line was lexed before.
    EXPECT_EQ(snapshot->tokens(1), snapshot->tokens(1));
    EXPECT_EQ(snapshot->tokens(1).size(), 3);
    EXPECT_EQ(snapshot->states(), model.states());
}

TEST(RSourceSnapshot, Brackets)
{
    // The opener is at offset 1 and its closer at 19, two lines down. The brackets in the string
    // (8) and in the comment (14) must not count, or the pair would come out wrong.
    const QString text = "f(a,\n  \"(\", # )\n  b)\nx[1)\n";
    const RSourceSnapshot s(text, RSourceLanguage::r);
    const qint64 open = text.indexOf('(');
    const qint64 close = text.indexOf("b)") + 1;
    EXPECT_EQ(RSyntax::matchingBracket(open, s, 1000), close);
    EXPECT_EQ(RSyntax::matchingBracket(close, s, 1000), open);
    EXPECT_EQ(RSyntax::matchingBracket(open, s, 2), std::nullopt) << "beyond the line limit";
    EXPECT_EQ(RSyntax::matchingBracket(open, s, 0), std::nullopt);
    EXPECT_EQ(RSyntax::matchingBracket(open + 1, s, 1000), std::nullopt) << "not a bracket";
    // Kinds are not told apart.
    EXPECT_EQ(RSyntax::matchingBracket(text.indexOf("x[") + 1, s, 1), text.indexOf("1)") + 1);

    // A closer at the offset itself is the answer; an opener there is ignored.
    EXPECT_EQ(s.matchingCloser(close, 2, 10)->token.location, close);
    EXPECT_EQ(s.matchingOpener(open, 0, 10), std::nullopt);
    EXPECT_EQ(s.matchingOpener(open + 1, 0, 1)->token.location, open);
    EXPECT_EQ(s.matchingOpener(close, 2, 3)->line, 0);
    EXPECT_EQ(s.matchingOpener(close, 2, 2), std::nullopt);
    // A start line outside the text gives no match instead of being clamped.
    EXPECT_EQ(s.matchingOpener(0, -1, 2), std::nullopt);
    EXPECT_EQ(s.matchingCloser(0, s.lineCount(), 2), std::nullopt);
}

TEST(RSourceSnapshot, BracketsStayInTheirChunk)
{
    const QString text = "```{r}\nf(\n```\ntext )\n```{r}\n)\n```\n";
    const RSourceSnapshot s(text, RSourceLanguage::rMarkdown);
    EXPECT_EQ(RSyntax::matchingBracket(text.indexOf('('), s, 1000), std::nullopt);
    EXPECT_EQ(RSyntax::matchingBracket(text.lastIndexOf(')'), s, 1000), std::nullopt);
}

TEST(RSourceSnapshot, BracketBalance)
{
    const RSourceSnapshot s(QString("f(\n) + g(\n"), RSourceLanguage::r);
    RBracketBalance balance;
    balance.append(1, s);
    ASSERT_EQ(balance.unmatchedClosers.size(), 1);
    ASSERT_EQ(balance.unclosedOpeners.size(), 1);
    EXPECT_EQ(balance.unmatchedClosers[0].line, 1);
    balance.prepend(0, s);
    EXPECT_TRUE(balance.unmatchedClosers.isEmpty());
    EXPECT_EQ(balance.unclosedOpeners.size(), 1);

    // Balances built upwards and downwards over the same lines must be equal, recorded positions
    // included.
    RBracketBalance topDown;
    topDown.append(0, s);
    topDown.append(1, s);
    EXPECT_EQ(balance, topDown);
}

TEST(RSourceSnapshot, WhitespaceAndColumns)
{
    const RSourceSnapshot s(QString("  \tx\n\n   \n\tab"), RSourceLanguage::r);
    EXPECT_EQ(s.leadingWhitespace(0), "  \t");
    EXPECT_EQ(s.leadingWhitespace(1), "");
    EXPECT_EQ(s.leadingWhitespace(2), "   ");
    EXPECT_EQ(s.leadingWhitespace(-5), "  \t");
    const qint64 afterAb = s.length();
    // The tab goes to column 4 and "ab" adds 2, giving 6. With a tab width of 0 the tab counts as
    // one column, giving 3.
    EXPECT_EQ(s.column(afterAb, 4), 6);
    EXPECT_EQ(s.column(afterAb, 0), 3);
    EXPECT_EQ(s.column(s.lines().startOfLine(3), 4), 0);
    // A tab advances to the next stop instead of adding its full width: after two spaces it ends
    // at 8, not 10.
    EXPECT_EQ(s.column(3, 8), 8);
}
