/*
 * Checks where a new R chunk goes and where the caret or selection ends up, using strings that
 * carry their own selection markers. The helper turns the markers into a text and a selection,
 * asks for the edit, applies it and writes the resulting selection back as markers, so one string
 * comparison covers both text and selection.
 */
#include "RSyntax/RMarkdownEditing.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QList>

using namespace vesk;

namespace {

// "@" marks the caret; two of them mark a selection.
QString insertChunk(const QString &marked)
{
    QString text = marked;
    const qsizetype first = text.indexOf(u'@');
    // The first marker has to go before the second is looked up; both offsets then refer to the
    // unmarked text. In "@ab@" they are 0 and 2, a selection of length 2. The input needs at least
    // one marker.
    text.remove(first, 1);
    const qsizetype second = text.indexOf(u'@');
    if (second >= 0)
        text.remove(second, 1);
    const TextRange selection{first, second < 0 ? 0 : second - first};
    const RTextEdit edit = RMarkdownEditing::insertChunk(text, selection, QStringLiteral("```{r}"));
    QString out = edit.applied(text);
    // The end marker goes in first, because inserting at the start would push the end offset along
    // by one.
    if (edit.selectionLength > 0)
        out.insert(edit.selectionLocation + edit.selectionLength, u'@');
    out.insert(edit.selectionLocation, u'@');
    return out;
}

} // namespace

TEST(RMarkdownEditing, InsertChunk)
{
    struct Case {
        const char *name;
        QString before;
        QString after;
    };
    // In prose the chunk gets lines of its own, and a selection that stops at a line start does
    // not take that line in. Inside an R chunk the code is split after the caret's line, or before
    // it when only blanks precede the caret. Splitting an unclosed chunk closes the first part and
    // leaves the second open. Code of another engine is never split; the new chunk goes below.
    const QList<Case> cases{
        {"empty prose line", "Text\n@\nMore", "Text\n```{r}\n@\n```\nMore"},
        {"middle of a sentence", "One two@ three", "One two\n```{r}\n@\n```\n three"},
        {"after indentation only", "Text\n  @x", "Text\n```{r}\n@\n```\nx"},
        {"at the end of the text", "Text\n@", "Text\n```{r}\n@\n```"},
        {"wraps the selected lines", "Intro\n@a <- 1\nb <- 2\nc <- 3@\nEnd",
         "Intro\n```{r}\n@a <- 1\nb <- 2\nc <- 3@\n```\nEnd"},
        {"selection ending at a line start", "@a\nb\n@c", "```{r}\n@a\nb@\n```\nc"},
        {"on a header: above it", "Text\n@```{r}\nx\n```\n", "Text\n```{r}\n@\n```\n\n```{r}\nx\n```\n"},
        {"on a closing fence: below it", "```{r}\nx\n``@`\nText", "```{r}\nx\n```\n\n```{r}\n@\n```\nText"},
        {"split after a middle code line", "```{r}\na <- 1@\nb <- 2\n```\n",
         "```{r}\na <- 1\n```\n\n```{r}\n@b <- 2\n```\n"},
        {"split before a line when only blanks precede the caret", "```{r}\na\n  @b\n```\n",
         "```{r}\na\n```\n\n```{r}\n@  b\n```\n"},
        {"split after the last code line", "```{r}\na\nb@\n```\n", "```{r}\na\nb\n```\n\n```{r}\n@\n```\n"},
        {"split at the end of an unclosed chunk", "```{r}\na@", "```{r}\na\n```\n\n```{r}\n@\n"},
        {"code of another engine: below the chunk", "```{python}\n@x\n```",
         "```{python}\nx\n```\n\n```{r}\n@\n```"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(insertChunk(c.before), c.after);
    }
}
