/*
 * Checks the line counting and the search for character boundaries in UTF-8 text against small
 * tables.
 */
#include "Console/OutputChunks.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace OutputChunks = vesk::OutputChunks;

TEST(OutputChunks, LineCounts)
{
    struct Case { const char *text; qsizetype breaks, lines; };
    // An unfinished last line counts as a line but not as a break: "a\nb" gives 1 and 2.
    const Case cases[] = {
        {"", 0, 0}, {"a", 0, 1}, {"a\n", 1, 1}, {"a\nb", 1, 2}, {"\n", 1, 1}, {"\n\n", 2, 2}, {"\r\n", 1, 1}, {"a\rb", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OutputChunks::lineBreaks(c.text), c.breaks);
        EXPECT_EQ(OutputChunks::lineCount(c.text), c.lines);
    }
}

TEST(OutputChunks, ScalarBoundary)
{
    const QByteArray text = "a\u00e9\u20ac\U0001F600"; // 1 + 2 + 3 + 4 bytes
    // Indexed by offset: 4 and 5 lie inside the 3-byte character, so both move forward to 6.
    const qsizetype expected[] = {0, 1, 3, 3, 6, 6, 6, 10, 10, 10, 10};
    for (qsizetype at = 0; at <= text.size(); ++at)
        EXPECT_EQ(OutputChunks::scalarBoundary(text, at), expected[at]) << "at " << at;
    EXPECT_EQ(OutputChunks::scalarBoundary(text, -4), 0);
    EXPECT_EQ(OutputChunks::scalarBoundary(text, 99), text.size());
    EXPECT_EQ(OutputChunks::scalarBoundary("\x80\x80", 0), 2);
}
