/*
 * Checks the line-by-line reading of R Markdown at three levels: one line, one chunk header and a
 * whole document. Classifying a line takes the state left by the line before and yields a kind
 * plus the state for the next line, so front matter and chunks are tracked without looking back.
 * The document tests then check the outline built from such lines: headings, chunks, front matter
 * and their line and character ranges. Offsets are counted in UTF-16 units, and the expected
 * numbers can be followed by counting through the sample texts.
 */
#include "RSyntax/RMarkdownScanner.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::RMarkdownScanner;

namespace {

Classification classifyLine(const QString &line, LineState state)
{
    // classify reads the line in place from a raw UTF-16 pointer with start and end offsets, so
    // the string has to outlive the call, as it does here.
    return classify(QStringView(line).utf16(), 0, line.size(), state);
}

} // namespace

TEST(RMarkdownScanner, ClassifiesLines)
{
    struct Case {
        const char *name;
        QString line;
        LineState state;
        // Pairs the kind of this line with the state in which the next line is read.
        Classification expected;
    };
    const LineState text = LineState::text();
    // The arguments are the length of the opening fence and whether the engine is R. A third
    // argument of true marks a chunk whose fence is indented by a tab or by four or more spaces.
    const LineState r3 = LineState::chunk(3, true);
    // The incoming state decides before the characters do: "---" opens front matter only at the
    // document start, and "# not a heading" is code inside a chunk. A closing fence needs at least
    // as many backticks as the opener and nothing but blanks after it, so "```" stays code in a
    // chunk opened with four. A chunk opened with up to three spaces ignores a fence indented by
    // four, while a deeper chunk closes on a fence after any blanks.
    const Case cases[] = {
        {"front matter opens", "--- \n", LineState::documentStart(), {LineKind::frontMatter(), LineState::frontMatter()}},
        {"indented dashes", " ---\n", LineState::documentStart(), {LineKind::text(), text}},
        {"dashes later", "---\n", text, {LineKind::text(), text}},
        {"front matter closes by dots", "...\r\n", LineState::frontMatter(), {LineKind::frontMatter(), text}},
        {"front matter line", "title: x\n", LineState::frontMatter(), {LineKind::frontMatter(), LineState::frontMatter()}},
        {"backticks in front matter", "```{r}\n", LineState::frontMatter(), {LineKind::frontMatter(), LineState::frontMatter()}},
        {"R chunk", "```{r setup}\n", text, {LineKind::chunkHeader(true), r3}},
        {"space before brace", "``` {r}\n", text, {LineKind::chunkHeader(true), r3}},
        {"R spaced", "```{ R }", text, {LineKind::chunkHeader(true), r3}},
        {"R with options", "```{r,echo=FALSE}", text, {LineKind::chunkHeader(true), r3}},
        {"rcpp", "```{rcpp}", text, {LineKind::chunkHeader(false), LineState::chunk(3, false)}},
        {"r2", "```{r2}", text, {LineKind::chunkHeader(false), LineState::chunk(3, false)}},
        {"r.x", "```{r.x}", text, {LineKind::chunkHeader(false), LineState::chunk(3, false)}},
        {"r without braces", "```r", text, {LineKind::chunkHeader(false), LineState::chunk(3, false)}},
        {"bare fence", "```", text, {LineKind::chunkHeader(false), LineState::chunk(3, false)}},
        {"four backticks", "   ````{r}", text, {LineKind::chunkHeader(true), LineState::chunk(4, true)}},
        // Deeper fences are chunks when knitr's header pattern holds: braces
        // around an engine of letters, digits and "_" directly after "{".
        {"four spaces", "    ```{r}", text, {LineKind::chunkHeader(true), LineState::chunk(3, true, true)}},
        {"under a list item, options", "      ``` {r fit, echo=FALSE}\n", text,
         {LineKind::chunkHeader(true), LineState::chunk(3, true, true)}},
        {"tab", "\t````{r}", text, {LineKind::chunkHeader(true), LineState::chunk(4, true, true)}},
        {"deeper, another engine", "    ```{python}", text, {LineKind::chunkHeader(false), LineState::chunk(3, false, true)}},
        {"deeper, no braces", "    ```r", text, {LineKind::text(), text}},
        {"deeper, bare fence", "    ```", text, {LineKind::text(), text}},
        {"deeper, space inside the brace", "    ```{ r }", text, {LineKind::text(), text}},
        {"deeper, dot in the engine", "    ```{r.x}", text, {LineKind::text(), text}},
        {"deeper, no closing brace", "    ```{r", text, {LineKind::text(), text}},
        {"deeper, text after the brace", "    ```{r} x", text, {LineKind::text(), text}},
        {"deeper fence closes a deeper chunk", "    ```", LineState::chunk(3, true, true), {LineKind::chunkFence(), text}},
        {"any blanks close a deeper chunk", "\t ````", LineState::chunk(3, true, true), {LineKind::chunkFence(), text}},
        {"shorter fence in a deeper chunk", "    ``", LineState::chunk(3, true, true),
         {LineKind::code(true), LineState::chunk(3, true, true)}},
        {"backtick in info", "```{r} `x`", text, {LineKind::text(), text}},
        {"heading", "## Results\n", text, {LineKind::heading(2), text}},
        {"lone hash", "#", text, {LineKind::heading(1), text}},
        {"seven hashes", "####### x", text, {LineKind::text(), text}},
        {"hash then letter", "#x", text, {LineKind::text(), text}},
        {"indented heading", "   ## A ##", text, {LineKind::heading(2), text}},
        {"heading on first line", "# T", LineState::documentStart(), {LineKind::heading(1), text}},
        {"fence closes", "```\n", r3, {LineKind::chunkFence(), text}},
        {"longer fence closes", "  `````", r3, {LineKind::chunkFence(), text}},
        {"shorter fence in a four chunk", "```", LineState::chunk(4, true), {LineKind::code(true), LineState::chunk(4, true)}},
        {"indented fence", "    ```", r3, {LineKind::code(true), r3}},
        {"fence then x", "```x", r3, {LineKind::code(true), r3}},
        {"comment in a chunk", "# not a heading", r3, {LineKind::code(true), r3}},
        {"empty code line", "\n", r3, {LineKind::code(true), r3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classifyLine(c.line, c.state), c.expected);
    }
}

TEST(RMarkdownScanner, ParsesHeaders)
{
    struct Case {
        QString header;
        QString engine;
        // nullopt means the header names no label, which differs from an empty string.
        std::optional<QString> label;
    };
    // The label runs from the engine to the first comma and may hold spaces, as "my plot" does. A
    // first item with "=" is an option, so "label=fit" gives no label. The engine keeps its letter
    // case, and a bare fence has an empty one.
    const Case cases[] = {
        {"```{r setup, include=FALSE}", "r", "setup"},
        {"```{r, echo=FALSE}", "r", std::nullopt},
        {"```{r label=fit}", "r", std::nullopt},
        {"```{r my plot}", "r", "my plot"},
        {"```{bash}", "bash", std::nullopt},
        {"```bash", "bash", std::nullopt},
        {"```", "", std::nullopt},
        {"```{Python foo}", "Python", "foo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        EXPECT_EQ(parseHeader(c.header), (ChunkHeader{c.engine, c.label}));
    }
}

TEST(RMarkdownScanner, ScansADocument)
{
    const QString text = "---\ntitle: x\n---\n# Intro\n```{r setup}\nx <- 1\n```\ntext\n```{python}\n```\n## End\n";
    const RMarkdownOutline outline = scan(text);
    // The closing "---" covers offsets 13 to 15 and its break sits at 16, outside the range.
    EXPECT_EQ(outline.frontMatter, (TextRange{0, 16}));
    ASSERT_EQ(outline.headings.size(), 2);
    EXPECT_EQ(outline.headings[0], (RMarkdownHeading{1, "Intro", 3, {17, 7}}));
    EXPECT_EQ(outline.headings[1].title, "End");
    ASSERT_EQ(outline.chunks.size(), 2);
    const RMarkdownChunk &r = outline.chunks[0];
    EXPECT_EQ(r.engine, "r");
    EXPECT_EQ(r.label, "setup");
    EXPECT_EQ(r.header, "```{r setup}");
    EXPECT_TRUE(r.isR);
    EXPECT_TRUE(r.isClosed);
    EXPECT_EQ(r.lines, (RLineRange{4, 6}));
    EXPECT_EQ(r.codeLines, (RMarkdownChunk::CodeLines{5, 6}));
    EXPECT_EQ(r.headerRange, (TextRange{25, 12}));
    // The code starts at 38, right after the header's 12 units from 25 and their break. "x <- 1"
    // is 6 units, and the break before the closing fence is left out.
    EXPECT_EQ(r.codeRange, (TextRange{38, 6}));
    // The range ends with the closing fence: its three backticks start at 45, so 45 + 3 - 25 gives
    // 23.
    EXPECT_EQ(r.range, (TextRange{25, 23}));
    const RMarkdownChunk &py = outline.chunks[1];
    EXPECT_FALSE(py.isR);
    EXPECT_TRUE(py.codeLines.isEmpty());
    // A chunk without code still has a position, an empty range where the closing fence begins.
    EXPECT_EQ(py.codeRange, (TextRange{text.indexOf("```\n## End"), 0}));
    EXPECT_EQ(outline.chunk(4)->label, "setup");
    EXPECT_EQ(outline.chunk(6)->label, "setup");
    EXPECT_EQ(outline.chunk(7), std::nullopt);
    EXPECT_EQ(outline.chunk(8)->engine, "python");
}

TEST(RMarkdownScanner, ChunksUnderListItems)
{
    // The first chunk is indented by four spaces and the second by a tab; both must open and close
    // like chunks at the margin.
    const QString text = "1. Load\n\n    ```{r load}\n    x <- 1\n    ```\n\n2. Fit\n\n\t```{r}\n\tfit(x)\n\t```\n";
    const RMarkdownOutline outline = scan(text);
    ASSERT_EQ(outline.chunks.size(), 2);
    EXPECT_EQ(outline.chunks[0].label, "load");
    EXPECT_TRUE(outline.chunks[0].isR);
    EXPECT_TRUE(outline.chunks[0].isClosed);
    // The stored header starts at the backticks, without the list indentation.
    EXPECT_EQ(outline.chunks[0].header, "```{r load}");
    EXPECT_EQ(outline.chunks[0].codeLines, (RMarkdownChunk::CodeLines{3, 4}));
    EXPECT_EQ(outline.chunks[1].lines, (RLineRange{8, 10}));
    EXPECT_TRUE(outline.chunks[1].isClosed);
    EXPECT_TRUE(outline.headings.isEmpty());
}

TEST(RMarkdownScanner, UnclosedChunkAndFrontMatterRunToTheEnd)
{
    const QString text = "```{r}\nx\n    ```\ny";
    const RMarkdownOutline outline = scan(text);
    ASSERT_EQ(outline.chunks.size(), 1);
    const RMarkdownChunk &c = outline.chunks[0];
    EXPECT_FALSE(c.isClosed);
    EXPECT_EQ(c.lines, (RLineRange{0, 3}));
    // With no closing fence to leave out, the code lines end at 4, one past the last line.
    EXPECT_EQ(c.codeLines, (RMarkdownChunk::CodeLines{1, 4}));
    EXPECT_EQ(c.codeRange, (TextRange{7, text.size() - 7}));

    // A header with no break after it has its empty code range at the end of the text, offset 6.
    const RMarkdownOutline header = scan(QString("```{r}"));
    ASSERT_EQ(header.chunks.size(), 1);
    EXPECT_EQ(header.chunks[0].codeRange, (TextRange{6, 0}));

    // Unclosed front matter swallows the heading and the fence below it. The range is the whole
    // text, 4 + 5 + 4 + 7 = 20 units, final break included.
    const RMarkdownOutline open = scan(QString("---\na: 1\n# x\n```{r}\n"));
    EXPECT_EQ(open.frontMatter, (TextRange{0, 20}));
    EXPECT_TRUE(open.headings.isEmpty());
    EXPECT_TRUE(open.chunks.isEmpty());

    const RMarkdownOutline crlf = scan(QString("---\r\na: 1\r\n...\r\n# A\r\n"));
    // The dots cover 11 to 13, the CR is 14 and the LF 15. Just the LF is left out, so the length
    // is 15.
    EXPECT_EQ(crlf.frontMatter, (TextRange{0, 15}));
    ASSERT_EQ(crlf.headings.size(), 1);
    EXPECT_EQ(crlf.headings[0].title, "A");
    EXPECT_TRUE(scan(QString()).chunks.isEmpty());
}
