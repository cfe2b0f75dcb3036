/*
 * Checks what the editor can say about a position in its text: the context it lies in, the token
 * and word there, the partner of a bracket, and what a hover would ask about. The answers come
 * from the session and its text mirror, and no key is pressed. Positions are offsets between
 * characters, so most care goes into boundaries, where the character before and the one after may
 * belong to different things.
 */
#include "EditorTestHost.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;
using vesk::test::marked;

TEST(EditorQueries, ContextOfAPosition)
{
    struct Case {
        const char *name;
        CodeLanguage language;
        const char16_t *text;
        TextContext context;
    };
    // A closed string ends behind its closing quote, so the position there is code again. A string
    // left open and a comment have no closing mark, so the position at the end of their line still
    // belongs to them. At the start, the position in front of the quote or "#" is still code.
    const Case cases[] = {
        {"inside a string", CodeLanguage::r, u"x <- \"a@b\"", TextContext::string},
        {"before the opening quote", CodeLanguage::r, u"x <- @\"ab\"", TextContext::code},
        {"after the closing quote", CodeLanguage::r, u"x <- \"ab\"@", TextContext::code},
        {"at the end of a string left open", CodeLanguage::r, u"x <- \"ab@\ny", TextContext::string},
        {"a string continued from the line above", CodeLanguage::r, u"x <- \"ab\n@cd\"", TextContext::string},
        {"inside a comment", CodeLanguage::r, u"x # com@ment", TextContext::comment},
        {"at the end of a comment", CodeLanguage::r, u"x # comment@\ny", TextContext::comment},
        {"at a comment's start", CodeLanguage::r, u"x @# comment", TextContext::code},
        {"a roxygen line", CodeLanguage::r, u"#' @param x@ numbers", TextContext::comment},
        {"R Markdown prose", CodeLanguage::rMarkdown, u"Some @text\n", TextContext::prose},
        {"R Markdown chunk code", CodeLanguage::rMarkdown, u"```{r}\nx <- @1\n```\n", TextContext::code},
        {"another engine's chunk", CodeLanguage::rMarkdown, u"```{python}\nx = @1\n```\n", TextContext::prose},
        {"plain text", CodeLanguage::plain, u"x <- @1", TextContext::prose},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = marked(QString::fromUtf16(c.text));
        EditorHost host(m.text, c.language);
        EXPECT_EQ(host.session().mirror().context(m.selection.location), c.context);
    }
}

TEST(EditorQueries, TokenWordAndBracketPair)
{
    // Offsets in this text: the call's parentheses are at 1 and 6, the square brackets at 3 and 5,
    // the commented "(" at 10, my.var_1 from 14 up to 22, and the quoted "(" at 27.
    EditorHost host(QStringLiteral("f(a[1]) # (x)\nmy.var_1 <- \"(\"\n"));
    EditorSession &session = host.session();
    const EditorTextMirror &mirror = session.mirror();
    EXPECT_EQ(mirror.token(0), (RToken{RTokenKind::functionCall, 0, 1}));
    EXPECT_EQ(mirror.token(4), (RToken{RTokenKind::number, 4, 1}));
    EXPECT_EQ(mirror.token(-1), std::nullopt);
    // The text's size is a valid caret position, but no character starts there, so there is no
    // token.
    EXPECT_EQ(mirror.token(session.text().size()), std::nullopt);

    // Dots and underscores belong to an R name, so the word runs back from 22 to 14. At 14 only a
    // line break comes before, and the answer is an empty word at the position itself rather than
    // no word.
    EXPECT_EQ(mirror.wordBefore(22), (EditorTextMirror::Word{QStringLiteral("my.var_1"), 14}));
    EXPECT_EQ(mirror.wordBefore(14), (EditorTextMirror::Word{QString(), 14}));

    // The bracket before the caret first, then the one at it.
    EXPECT_EQ(session.matchingBracketPair(7), (QList<qint64>{6, 1}));
    // The result lists the bracket that was found first and its partner second, so 7 gives {6, 1}
    // while 2 gives {1, 6}. At 3 the character before is "a", so the bracket at the caret counts.
    EXPECT_EQ(session.matchingBracketPair(2), (QList<qint64>{1, 6}));
    EXPECT_EQ(session.matchingBracketPair(3), (QList<qint64>{3, 5}));
    // Brackets in comments and strings have no partner.
    EXPECT_EQ(session.matchingBracketPair(10), QList<qint64>());
    EXPECT_EQ(session.matchingBracketPair(27), QList<qint64>());

    // In R the bracket before offset 1 would pair with the one at 2; plain text has no bracket
    // pairs at all.
    EditorHost plain(QStringLiteral("(a)"), CodeLanguage::plain);
    EXPECT_EQ(plain.session().matchingBracketPair(1), QList<qint64>());
}

TEST(EditorQueries, HoverRequestsFindTheirQualifier)
{
    struct Case {
        const char *name;
        const char *text;
        qint64 at;
        const char *token;
        std::optional<QString> qualifier;
        bool isFunctionCall;
    };
    // A member's qualifier is the whole chain to its left, "a$b" for c, not just the nearest name.
    // A call on the left, or spaces around the operator, leave it empty. The backtick name is
    // asked for without its backticks.
    const Case cases[] = {
        {"package", "y <- stats::median(x)", 12, "median", QStringLiteral("stats"), true},
        {"internal", "stats:::f", 8, "f", QStringLiteral("stats"), false},
        {"members", "a$b$c + 1", 4, "c", QStringLiteral("a$b"), false},
        {"slot after a call", "f()@x", 4, "x", std::nullopt, false},
        {"spaced members", "a $ b", 4, "b", std::nullopt, false},
        {"backtick name", "`my var` <- 1", 2, "my var", std::nullopt, false},
        {"plain name", "mean(x)", 5, "x", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorHost host(QString::fromLatin1(c.text));
        const std::optional<RToken> token = host.session().mirror().token(c.at);
        // Stops the test here when there is no token, since reading an empty optional below would
        // be undefined.
        ASSERT_HAS_VALUE(token);
        const HoverRequest request = host.session().mirror().hoverRequest(*token);
        EXPECT_EQ(request.token, QString::fromLatin1(c.token));
        EXPECT_EQ(request.qualifier, c.qualifier);
        EXPECT_EQ(request.isFunctionCall, c.isFunctionCall);
        EXPECT_EQ(request.line, QString::fromLatin1(c.text));
        EXPECT_EQ(request.range, token->range());
    }
}
