/*
 * Runs small R and R Markdown texts through Outline::scan and compares the whole result, so a
 * missing, extra or misplaced item fails the test. Each expected item gives kind, title, one-based
 * line and zero-based level. The numbers beside the source lines are the ones the expected items
 * refer to. The last test covers Outline::items, which keeps its latest result.
 */
#include "RSyntax/Outline.h"

#include <gtest/gtest.h>

using namespace vesk;
using Kind = OutlineItem::Kind;

TEST(Outline, RScript)
{
    const QString text = QStringLiteral(
        "# Load data ----\n"                     // 1
        "## Clean ====\n"                        // 2
        "### Deep ####\n"                        // 3
        "# ---- Title ----\n"                    // 4
        "########\n"                             // 5: no title
        "# ----\n"                               // 6: no title
        "# load the data\n"                      // 7: ordinary comment
        "#' @param x a value\n"                  // 8: roxygen
        "f <- function(x) x\n"                   // 9
        "g = function (x) x\n"                   // 10
        "   .hidden<-function(\n"                // 11: untrimmed line
        "`my fun` <- function() 1\n"             // 12
        "obj$f <- function() 1\n"                // 13
        "f <<- function() 1\n"                   // 14
        "lapply(xs, function(x) x)\n"            // 15
        "# f <- function(x) commented ----\n"    // 16: a comment is never a function
        "\u00a0h\u2003<-\u00a0function(x) x\n"   // 17: Unicode white space
        "#\u00a0Wide\u2003----\u00a0\n"          // 18
        "  # Indented ----\n");                  // 19
    const QList<OutlineItem> expected = {
        {Kind::section, "Load data", 1, 0},
        {Kind::section, "Clean", 2, 1},
        {Kind::section, "Deep", 3, 2},
        {Kind::section, "Title", 4, 0},
        {Kind::function, "f", 9, 0},
        {Kind::function, "g", 10, 0},
        {Kind::function, ".hidden", 11, 0},
        {Kind::function, "`my fun`", 12, 0},
        {Kind::section, "f <- function(x) commented", 16, 0},
        {Kind::function, "h", 17, 0},
        {Kind::section, "Wide", 18, 0},
        {Kind::section, "Indented", 19, 0},
    };
    EXPECT_EQ(Outline::scan(text, RSourceLanguage::r), expected);
    // Plain text follows the R rules.
    EXPECT_EQ(Outline::scan(text, RSourceLanguage::plain), expected);
}

TEST(Outline, RMarkdownDocument)
{
    const QString text = QStringLiteral(
        "---\n"                                  // 1
        "# front matter comment\n"               // 2: read as a heading
        "---\n"                                  // 3
        "```{r setup, include=FALSE}\n"          // 4
        "# Part ----\n"                          // 5: a section inside a chunk
        "f <- function(x) x\n"                   // 6
        "```\n"                                  // 7
        "## Results\n"                           // 8
        "# Part ----\n"                          // 9: a heading outside
        "#hashtag\n"                             // 10
        "####### seven\n"                        // 11
        "## Title ##\n"                          // 12
        "```{r}\n"                               // 13
        "```\n"                                  // 14
        "```{r echo=FALSE}\n"                    // 15
        "```\n"                                  // 16
        "``` {R, label}\n"                       // 17
        "```\n"                                  // 18
        "```{r fig}\n"                           // 19
        "```\n"                                  // 20
        "```{sql}\n"                             // 21
        "# a heading now\n"                      // 22
        "g <- function() 1\n"                    // 23
        "```\n"                                  // 24
        "```python\n"                            // 25
        "###### Six\n"                           // 26
        "```\n"                                  // 27
        "  ```{r indented}\n"                    // 28
        "```\n");                                // 29
    const QList<OutlineItem> expected = {
        {Kind::heading, "front matter comment", 2, 0},
        {Kind::chunk, "setup", 4, 0},
        {Kind::section, "Part", 5, 0},
        {Kind::function, "f", 6, 0},
        {Kind::heading, "Results", 8, 1},
        {Kind::heading, "Part ----", 9, 0},
        {Kind::heading, "Title ##", 12, 1},
        {Kind::chunk, "Chunk at line 13", 13, 0},
        {Kind::chunk, "Chunk at line 15", 15, 0},
        {Kind::chunk, "label", 17, 0},
        {Kind::chunk, "fig", 19, 0},
        {Kind::heading, "a heading now", 22, 0},
        {Kind::heading, "Six", 26, 5},
        {Kind::chunk, "indented", 28, 0},
    };
    EXPECT_EQ(Outline::scan(text, RSourceLanguage::rMarkdown), expected);
}

// Only the first option, when it has no "=", names a chunk, as knitr reads
// a header.
TEST(Outline, ChunkLabels)
{
    // A header without a label falls back to its line number, which is 1 as the header starts the
    // text. In the last case "late" has no "=", but it is not the first option, so it names
    // nothing.
    const struct {
        const char *header;
        const char *title;
    } cases[] = {
        {"```{r, echo=FALSE}", "Chunk at line 1"},
        {"```{r echo = FALSE}", "Chunk at line 1"},
        {"```{r, fig.cap=\"a, b\"}", "Chunk at line 1"},
        {"```{r setup, include=FALSE}", "setup"},
        {"```{r, setup}", "setup"},
        {"```{r,plot-1,echo=FALSE}", "plot-1"},
        {"```{r echo=FALSE, late}", "Chunk at line 1"},
    };
    for (const auto &c : cases) {
        // Adds the header to the failure message, since the cases share the same assertions.
        SCOPED_TRACE(c.header);
        const QList<OutlineItem> items =
            Outline::scan(QString::fromUtf8(c.header) + QStringLiteral("\n```\n"), RSourceLanguage::rMarkdown);
        // Must stop the case here, because items[0] on an empty list is out of range.
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].title, QString::fromUtf8(c.title));
    }
}

TEST(Outline, EmptyAndBlankTexts)
{
    // A null text, blank lines, and a plain assignment whose right side is not a function.
    for (const QString &text : {QString(), QStringLiteral("\n\n  \n"), QStringLiteral("x <- 1")}) {
        EXPECT_TRUE(Outline::scan(text, RSourceLanguage::r).isEmpty());
        EXPECT_TRUE(Outline::scan(text, RSourceLanguage::rMarkdown).isEmpty());
    }
}

// Compares data pointers as well as contents: QList shares its data between copies, so equal
// pointers show that no second list was built. Holding on to the earlier lists keeps their memory
// in use, so a new list cannot land at the same address and spoil the inequality checks.
TEST(Outline, KeepsTheLastResult)
{
    const QString text = QStringLiteral("# A ----\nf <- function() 1\n");
    const QList<OutlineItem> first = Outline::items(text, RSourceLanguage::r);
    ASSERT_EQ(first.size(), 2);
    // The same text and language give back the kept list itself.
    EXPECT_EQ(Outline::items(QString(text), RSourceLanguage::r).constData(), first.constData());
    // Another language scans again: in R Markdown the line is a heading.
    const QList<OutlineItem> markdown = Outline::items(text, RSourceLanguage::rMarkdown);
    EXPECT_NE(markdown.constData(), first.constData());
    EXPECT_EQ(markdown, (QList<OutlineItem>{{Kind::heading, "A ----", 1, 0}}));
    EXPECT_NE(Outline::items(text + u'\n', RSourceLanguage::rMarkdown).constData(), markdown.constData());
}
