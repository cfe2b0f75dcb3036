/*
 * Runs the R syntax queries on small texts: the statement around a line, whether input looks
 * finished, section markers and the section around a line, and the chunk at a line. Most tests are
 * tables whose loop traces the case, so that a failure names it. Lines count from 0 and line
 * ranges include both ends, while text ranges are an offset and a length. Several queries accept
 * either a snapshot or a plain string, and both forms are used.
 */
#include "RSyntax/RSyntax.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace vesk;

TEST(RSyntax, StatementRanges)
{
    struct Case {
        const char *name;
        QStringList lines;
        // Each of these lines must lead to the same expected range, so a statement is found from
        // its middle or end as well as from its start.
        QList<qint64> cursors;
        RLineRange expected;
        RSourceLanguage language = RSourceLanguage::r;
    };
    // A line inside braces is a statement of its own, while the lines holding the braces select
    // the whole block. Indentation decides nothing: "  y()" joins the line above when that is "if
    // (x)" but not when it is "f(x)". A blank line joins only when the statement around it is
    // unfinished, as after "a +". An unclosed call runs to the end of the text, or of its chunk in
    // R Markdown. Fences, prose and plain text give just the cursor's line.
    const Case cases[] = {
        {"call over three lines", {"x <- 1", "f(a,", "  b,", "  c)", "y"}, {1, 2, 3}, {1, 3}},
        {"pipe chain", {"d |>", "  filter(x) |>", "  summary()", "z"}, {0, 1, 2}, {0, 2}},
        {"if else with braces", {"if (x) {", "  a", "} else {", "  b", "}"}, {0, 2, 4}, {0, 4}},
        {"body line of a braced if", {"if (x) {", "  a", "} else {", "  b", "}"}, {1}, {1, 1}},
        {"other body line", {"if (x) {", "  a", "} else {", "  b", "}"}, {3}, {3, 3}},
        {"if without braces", {"if (x)", "  y()", "z"}, {1, 0}, {0, 1}},
        {"ordinary call before", {"f(x)", "  y()"}, {1}, {1, 1}},
        {"multi-line string", {"x <- \"a", "b\"", "z"}, {0, 1}, {0, 1}},
        {"unclosed call", {"f(", "a", "b"}, {0}, {0, 2}},
        {"trailing else", {"if (a) b else", "  c", "d"}, {0, 1}, {0, 1}},
        {"else on the next line", {"if (a) b", "else c", "d"}, {0, 1}, {0, 1}},
        {"blank between statements", {"a", "", "b"}, {1}, {1, 1}},
        {"blank after an operator", {"a +", "", "b", "c"}, {1}, {0, 2}},
        {"function header", {"f <- function(x,", "              y)", "{", "  x", "}"}, {0, 1, 4}, {0, 4}},
        {"short function header", {"g <- \\(x)", "  x + 1"}, {1}, {0, 1}},
        {"backslash ending a line", {"g <- \\", "  (x) x + 1", "z"}, {0, 1}, {0, 1}},
        {"brace block", {"{", "  a", "}"}, {0, 2}, {0, 2}},
        {"comment lines inside", {"f(a,", "  # note", "  b)"}, {0, 1, 2}, {0, 2}},
        {"index argument list", {"x[1,", "  2]"}, {1}, {0, 1}},
        {"argument inside a brace block", {"{", "  f(a,", "    b)", "}"}, {2}, {1, 2}},
        {"stays in its chunk", {"```{r}", "f(", "```", "text", "```{r}", "1)", "```"}, {1}, {1, 1},
         RSourceLanguage::rMarkdown},
        {"fence line alone", {"```{r}", "f(", "```"}, {0}, {0, 0}, RSourceLanguage::rMarkdown},
        {"prose line alone", {"a +", "b"}, {0}, {0, 0}, RSourceLanguage::rMarkdown},
        {"plain text", {"f(", "x)"}, {0}, {0, 0}, RSourceLanguage::plain},
    };
    for (const Case &c : cases) {
        const QString text = c.lines.join('\n');
        const RSourceSnapshot snapshot(text, c.language);
        for (qint64 cursor : c.cursors) {
            SCOPED_TRACE(std::string(c.name) + ", line " + std::to_string(cursor));
            const RTextSpan span = RSyntax::statementRange(snapshot, cursor);
            EXPECT_EQ(span.lines, c.expected);
            // The offsets must belong to the same lines; comparing the lines alone would miss a
            // wrong text range.
            EXPECT_EQ(span, snapshot.span(c.expected));
        }
    }
    // Clamped cursor; the text form reads the text as R.
    EXPECT_EQ(RSyntax::statementRange(QString("a\nb +\nc"), 9).lines, (RLineRange{1, 2}));
    // The CR at offset 1 is part of the range and the line feed is not, hence a length of 2.
    EXPECT_EQ(RSyntax::statementRange(QString("a\r\nb"), 0).range, (TextRange{0, 2}));
}

TEST(RSyntax, SpanRanges)
{
    const RSourceSnapshot s(QString("ab\ncd\nef"), RSourceLanguage::r);
    EXPECT_EQ(s.span({0, 1}), (RTextSpan{{0, 1}, {0, 5}}));
    EXPECT_EQ(s.span({2, 2}), (RTextSpan{{2, 2}, {6, 2}}));
    EXPECT_EQ(s.span({1, 7}), (RTextSpan{{1, 7}, {3, 5}})) << "lines kept, range clamped";
}

TEST(RSyntax, LikelyComplete)
{
    struct Case {
        QString text;
        bool complete;
    };
    // Complete means that more input would not help, not that the code is valid: a stray closer
    // settles "x) + (" although a bracket is open at its end. What waits is an open bracket,
    // string or backtick name, a trailing operator, or a header without its body.
    const Case cases[] = {
        {"", true}, {"   \n\t", true}, {"# only a comment", true}, {"f(x)", true}, {"x)", true},
        {"x) + (", true}, {"1 +", false}, {"f(a,", false}, {"f(", false}, {"{\n  x", false},
        {"x <- \"abc", false}, {"`a", false}, {"r\"(x", false}, {"if (x)", false},
        {"function(x, y)", false}, {"repeat", false}, {"x |>", false}, {"\\(x)", false},
        {"if (x) 1 else 2", true}, {"x <- 'a' # comment", true}, {"for (i in 1:3) print(i)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RSyntax::isLikelyComplete(c.text), c.complete);
    }
}

TEST(RSyntax, SectionTitles)
{
    struct Case {
        QString marker;
        std::optional<QString> title;
    };
    // The rule characters are stripped at both ends along with a trailing CR, but the dash inside
    // "Fit - check" stays. When nothing is left, there is no title.
    const Case cases[] = {
        {"# Load data ----", "Load data"}, {"#### Model ####", "Model"}, {"# ---- Plots ----", "Plots"},
        {"# ====", std::nullopt}, {"# Data ====\r", "Data"}, {"## Fit - check ----", "Fit - check"},
        {"# ---- Tail", "Tail"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.marker.toStdString());
        EXPECT_EQ(RSyntax::sectionTitle(c.marker), c.title);
    }
}

TEST(RSyntax, Sections)
{
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QString("x%1 <- %1").arg(i);
    lines[3] = "# Load ----";
    lines[10] = "  # Model ====";
    lines[15] = "y <- 1 # not a marker ----";
    const RSourceSnapshot s(lines.join('\n'), RSourceLanguage::r);
    struct Case {
        qint64 line;
        std::optional<QString> title;
        RLineRange lines;
    };
    const Case cases[] = {
        {0, std::nullopt, {0, 2}}, {2, std::nullopt, {0, 2}}, {3, "Load", {3, 9}}, {9, "Load", {3, 9}},
        {10, "Model", {10, 19}}, {19, "Model", {10, 19}}, {-4, std::nullopt, {0, 2}}, {99, "Model", {10, 19}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const RSection section = RSyntax::currentSection(s, c.line);
        EXPECT_EQ(section.title, c.title);
        EXPECT_EQ(section.lines, c.lines);
        EXPECT_EQ(section.range, s.span(c.lines).range);
    }
    // Only the markers are listed; the untitled lines at the top have no entry.
    EXPECT_EQ(RSyntax::sections(s), (QList<RSyntax::SectionMarker>{{3, "Load"}, {10, "Model"}}));

    // Consecutive markers: the first is a section of its own line.
    EXPECT_EQ(RSyntax::currentSection(QString("# A ----\n# B ----\nx"), 0).lines, (RLineRange{0, 0}));
    // No markers: one untitled section over every line.
    const RSection whole = RSyntax::currentSection(QString("a\nb\nc"), 1);
    EXPECT_EQ(whole, (RSection{std::nullopt, {0, 2}, {0, 5}}));
}

TEST(RSyntax, SectionsInRMarkdownAndPlainText)
{
    const QString md = "```{r}\n# One ----\na\n```\n# Prose ----\n```{r}\nb\n# Two ----\n```\n";
    const RSourceSnapshot s(md, RSourceLanguage::rMarkdown);
    EXPECT_EQ(RSyntax::sections(s), (QList<RSyntax::SectionMarker>{{1, "One"}, {7, "Two"}}));
    EXPECT_EQ(RSyntax::currentSection(s, 4).lines, (RLineRange{1, 6})) << "a section spans the prose";
    const RSourceSnapshot plain(QString("# A ----\nx\n"), RSourceLanguage::plain);
    EXPECT_TRUE(RSyntax::sections(plain).isEmpty());
    EXPECT_EQ(RSyntax::currentSection(plain, 1).lines, (RLineRange{0, 2}));
}

TEST(RSyntax, ChunkAtLine)
{
    const QString md = "intro\n```{r fit}\nx\n```\nprose\n";
    EXPECT_EQ(RSyntax::chunk(1, md)->label, "fit");
    EXPECT_EQ(RSyntax::chunk(3, md)->lines, (RLineRange{1, 3}));
    EXPECT_EQ(RSyntax::chunk(4, md), std::nullopt);
    EXPECT_EQ(RSyntax::chunk(0, md), std::nullopt);
}
