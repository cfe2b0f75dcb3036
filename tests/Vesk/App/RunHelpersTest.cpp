/*
 * Checks two text helpers that work with line numbers counted from 1: finding the R chunks of an R
 * Markdown text, and turning a character offset into a line. Both are plain functions of their
 * input, so the tests are tables of texts and expected results.
 */
#include "App/RmdChunks.h"
#include "Editor/TextLines.h"

#include <gtest/gtest.h>

using namespace vesk;
using RmdChunks::Chunk;

TEST(RmdChunks, FindsClosedRChunksOnly)
{
    struct Case {
        const char *name;
        QString text;
        QList<Chunk> chunks;
    };
    // Each chunk is its code, first line and last line, without the fences. An empty chunk has no
    // code line, so its last line comes before its first: 2, 1.
    const QList<Case> cases = {
        {"one line", QStringLiteral("```{r}\nx\n```"), {{QStringLiteral("x"), 2, 2}}},
        {"empty chunk", QStringLiteral("```{r}\n```"), {{QString(), 2, 1}}},
        {"headers",
         QStringLiteral("```{R}\na\n```\n```{r setup, include=FALSE}\nb\n```\n```{r, echo=FALSE}\nc\n```\n"
                        "```` {r}\nd\n````"),
         {{QStringLiteral("a"), 2, 2}, {QStringLiteral("b"), 5, 5}, {QStringLiteral("c"), 8, 8},
          {QStringLiteral("d"), 11, 11}}},
        {"other engines and bare fences",
         QStringLiteral("```{python}\np = 1\n```\n```{rcpp}\nint f();\n```\n```\nplain\n```\n```{r}\nr\n```"),
         {{QStringLiteral("r"), 11, 11}}},
        {"indented fence, code kept as it stands",
         QStringLiteral("text\n  ```{r}\n    if (x) {\n  y\n    }\n  ```\n"),
         {{QStringLiteral("    if (x) {\n  y\n    }"), 3, 5}}},
        {"unclosed last chunk dropped", QStringLiteral("```{r}\na\n```\n```{r}\nb\n"), {{QStringLiteral("a"), 2, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RmdChunks::all(c.text), c.chunks);
    }
}

TEST(RmdChunks, FenceLinesCountAsInside)
{
    const QString text = QStringLiteral("prose\n```{r}\na\nb\n```\nmore\n```{python}\nc\n```");
    const Chunk chunk{QStringLiteral("a\nb"), 3, 4};
    for (qint64 line : {2, 3, 4, 5})
        EXPECT_EQ(RmdChunks::chunk(line, text), chunk) << line;
    for (qint64 line : {1, 6, 7, 8})
        EXPECT_EQ(RmdChunks::chunk(line, text), std::nullopt) << line;
}

TEST(TextLines, LineOfAnOffset)
{
    const QString text = QStringLiteral("a\nbc\n\nd");
    EXPECT_EQ(TextLines::line(0, text), 1);
    EXPECT_EQ(TextLines::line(0, QString()), 1);
    EXPECT_EQ(TextLines::line(1, text), 1);
    EXPECT_EQ(TextLines::line(2, text), 2);
    EXPECT_EQ(TextLines::line(5, text), 3);
    EXPECT_EQ(TextLines::line(6, text), 4);
    // Offsets outside the text are clamped to the last or the first line.
    EXPECT_EQ(TextLines::line(100, text), 4);
    EXPECT_EQ(TextLines::line(-3, text), 1);
}
