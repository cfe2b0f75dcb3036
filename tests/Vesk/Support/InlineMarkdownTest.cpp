/*
 * Tests the parser that turns inline Markdown into plain text and a list of styled runs. A table
 * pairs each input with the exact text and runs it must give, and a separate test covers nesting
 * that goes too deep. Markup that is not complete stays in the text as written, so no input is
 * rejected. The runs point into the resulting text, where the markers are already gone, and not
 * into the Markdown.
 */
#include "Support/InlineMarkdown.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::InlineMarkdown;

namespace {

struct Case {
    const char *name;
    QString markdown;
    Text expected;
};

// Fills in an empty target for the runs that are not links, since a Run is compared with its
// target too.
Run run(qsizetype start, qsizetype length, quint8 styles, const QString &target = QString())
{
    return Run{start, length, styles, target};
}

} // namespace

// Runs do not overlap: nested styles are split where the set of styles changes, and each part
// carries the combined flags. "*a **b** c*" becomes "a b c" with emphasis on 0 to 1, emphasis and
// strong on 2, and emphasis again on 3 to 4. Text without a style has no run.
TEST(InlineMarkdown, ParsesInlineSyntaxKeepingEverySpace)
{
    // The destination holds a pair of parentheses of its own. The link ends at the one that
    // balances the opening, so "(b)" stays in the target, while the title after it is dropped.
    const QString u = QStringLiteral("https://example.org/a_(b)");
    // Starts and lengths count characters of the result. In "call `mean(x)` now" the code begins
    // at 5, after "call " and without the backtick, and is 7 long. Blank lines, tabs and block
    // markers such as "# " come through unchanged, because block structure is not this parser's
    // matter.
    const QList<Case> cases{
        {"empty", QString(), {QString(), {}}},
        {"plain text", QStringLiteral("just text"), {QStringLiteral("just text"), {}}},
        {"spaces and line breaks kept", QStringLiteral("a  b\n\n  c \t"), {QStringLiteral("a  b\n\n  c \t"), {}}},
        {"block syntax is text", QStringLiteral("# Title\n- item\n> quote"), {QStringLiteral("# Title\n- item\n> quote"), {}}},
        {"code span", QStringLiteral("call `mean(x)` now"), {QStringLiteral("call mean(x) now"), {run(5, 7, Code)}}},
        {"code span keeps markers", QStringLiteral("`**a** _b_`"), {QStringLiteral("**a** _b_"), {run(0, 9, Code)}}},
        {"double backticks hold one", QStringLiteral("``a ` b``"), {QStringLiteral("a ` b"), {run(0, 5, Code)}}},
        {"one padding space trimmed", QStringLiteral("` x `"), {QStringLiteral("x"), {run(0, 1, Code)}}},
        {"unclosed backtick is text", QStringLiteral("a ` b"), {QStringLiteral("a ` b"), {}}},
        {"strong", QStringLiteral("**bold** and __also__"), {QStringLiteral("bold and also"), {run(0, 4, Strong), run(9, 4, Strong)}}},
        {"emphasis", QStringLiteral("*it* and _it_"), {QStringLiteral("it and it"), {run(0, 2, Emphasis), run(7, 2, Emphasis)}}},
        {"strong and emphasis", QStringLiteral("***both***"), {QStringLiteral("both"), {run(0, 4, Strong | Emphasis)}}},
        {"emphasis inside strong", QStringLiteral("**a *b***"),
         {QStringLiteral("a b"), {run(0, 2, Strong), run(2, 1, Strong | Emphasis)}}},
        {"strong inside emphasis", QStringLiteral("*a **b** c*"),
         {QStringLiteral("a b c"), {run(0, 2, Emphasis), run(2, 1, Emphasis | Strong), run(3, 2, Emphasis)}}},
        {"unbalanced strong is text", QStringLiteral("**not closed"), {QStringLiteral("**not closed"), {}}},
        {"unbalanced emphasis is text", QStringLiteral("a *b"), {QStringLiteral("a *b"), {}}},
        {"spaced stars are text", QStringLiteral("2 * 3 * 4"), {QStringLiteral("2 * 3 * 4"), {}}},
        {"underscores inside words are text", QStringLiteral("snake_case_name"), {QStringLiteral("snake_case_name"), {}}},
        {"code span inside strong", QStringLiteral("**`x`**"), {QStringLiteral("x"), {run(0, 1, Strong | Code)}}},
        {"star inside a code span does not close", QStringLiteral("*a `*` b*"),
         {QStringLiteral("a * b"), {run(0, 2, Emphasis), run(2, 1, Emphasis | Code), run(3, 2, Emphasis)}}},
        {"link", QStringLiteral("see [the docs](https://r-project.org) now"),
         {QStringLiteral("see the docs now"), {run(4, 8, Link, QStringLiteral("https://r-project.org"))}}},
        {"link with a title and parentheses", QStringLiteral("[x](https://example.org/a_(b) \"T\")"),
         {QStringLiteral("x"), {run(0, 1, Link, u)}}},
        {"styled link text", QStringLiteral("[**a**](http://x.org)"),
         {QStringLiteral("a"), {run(0, 1, Link | Strong, QStringLiteral("http://x.org"))}}},
        {"brackets without a destination are text", QStringLiteral("[a] (b) [c]"), {QStringLiteral("[a] (b) [c]"), {}}},
        {"unclosed destination is text", QStringLiteral("[a](http://x"), {QStringLiteral("[a](http://x"), {}}},
        {"autolink", QStringLiteral("<https://cran.r-project.org>"),
         {QStringLiteral("https://cran.r-project.org"), {run(0, 26, Link, QStringLiteral("https://cran.r-project.org"))}}},
        {"angle brackets are text", QStringLiteral("x <- y > 2"), {QStringLiteral("x <- y > 2"), {}}},
        {"escapes", QStringLiteral("\\*not\\* \\`code\\` \\[x\\]"), {QStringLiteral("*not* `code` [x]"), {}}},
        {"backslash before a letter stays", QStringLiteral("C:\\path\\n"), {QStringLiteral("C:\\path\\n"), {}}},
        {"no escapes in code", QStringLiteral("`a\\*b`"), {QStringLiteral("a\\*b"), {run(0, 4, Code)}}},
        {"line break inside emphasis", QStringLiteral("*a\nb*"), {QStringLiteral("a\nb"), {run(0, 3, Emphasis)}}},
    };
    for (const Case &c : cases) {
        // Names the row in the failure message, which otherwise would show the same source line
        // for the whole table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.markdown), c.expected);
    }
}

// The brackets are balanced, 40 opened and 40 closed with a destination, so depth alone is the
// reason for giving up. The fallback covers the whole input: even "**x**" in the middle, which
// would be strong by itself, keeps its stars and gets no run.
TEST(InlineMarkdown, TooDeepNestingFallsBackToThePlainText)
{
    QString deep;
    for (int i = 0; i < 40; ++i)
        deep += u'[';
    deep += QStringLiteral("**x**");
    for (int i = 0; i < 40; ++i)
        deep += QStringLiteral("](http://a.b)");
    const Text parsed = parse(deep);
    EXPECT_EQ(parsed.text, deep);
    EXPECT_TRUE(parsed.runs.isEmpty());
}
