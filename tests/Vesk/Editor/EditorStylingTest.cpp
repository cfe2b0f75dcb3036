/*
 * Checks that highlighting stays right while text changes, mostly by comparing an edited editor
 * line by line with a fresh one loaded with the final text. Lines get their formats when they are
 * painted or asked for, and an edit or a palette change can make them stale again. The tests
 * therefore look at isStyled as well as at the formats, and the order of edit, repaint and
 * settle() matters. Random edit sequences from fixed seeds cover the general case; the other tests
 * cover lines on and off screen, deferred restyling and indented chunks.
 */
#include "EditorTestHost.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::EditorHost;

namespace {

// Lone quotes, a backtick, brackets and a backslash leave constructs open, so a single insertion
// can change how the lines below it are read.
const char *const rPieces[] = {
    "\"", "'", "`", "#", "#' @param x\n", "## Section ----\n", "{", "}", "(", ")", "[[", "x <- ", "f(a = 1, ",
    "r\"(raw)\"", "function(x) ", "if (TRUE) ", "NULL", "1e5L ", "%>% ", "\n", "\n\n", "  ", "\\", "mean",
};

// Fences and front matter open or close whole sections, which can move the lines after them from
// one language to another.
const char *const markdownPieces[] = {
    "```{r}\n", "```\n", "```{python}\n", "# Heading\n", "---\ntitle: x\n---\n", "Some *prose* ", "`r 1`",
};

QString piece(QRandomGenerator &random, CodeLanguage language)
{
    // One draw in three comes from the Markdown pieces. The others are R pieces, so R code also
    // lands in prose and in chunks of another language.
    if (language == CodeLanguage::rMarkdown && random.bounded(3) == 0)
        return QString::fromLatin1(markdownPieces[random.bounded(int(std::size(markdownPieces)))]);
    return QString::fromLatin1(rPieces[random.bounded(int(std::size(rPieces)))]);
}

TextRange randomRange(QRandomGenerator &random, qint64 length, qint64 maxLength)
{
    // bounded(n) gives 0 to n - 1, so the + 1 lets a range start at the very end of the text. With
    // a length of 10, a location of 8 and a maxLength of 12, the second draw is bounded(3), so the
    // range covers 0 to 2 characters and stays inside the text.
    const qint64 location = random.bounded(int(length + 1));
    return {location, random.bounded(int(std::min(maxLength, length - location) + 1))};
}

// Every line's block formats, all lines styled as if on screen.
QList<QList<QTextLayout::FormatRange>> allFormats(EditorSession &session)
{
    // The last line is inclusive, hence the - 1.
    session.styler().ensureStyled(0, session.mirror().model().lineCount() - 1);
    QList<QList<QTextLayout::FormatRange>> formats;
    for (qint64 line = 0; line < session.mirror().model().lineCount(); ++line)
        formats.append(session.styler().lineFormats(line));
    return formats;
}

QString documentText(QTextDocument *document)
{
    // toRawText() leaves special characters as they are, so the separator between blocks is the
    // one thing to translate. The text comes from the document itself, which makes it an
    // independent check on session.text().
    QString text = document->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// The string that runs over two lines means that state is carried across a line end before any
// edit is made.
const char *const initialR = "# Setup ----\n"
                             "library(stats)\n"
                             "#' Mean of x\n"
                             "#' @param x numbers\n"
                             "f <- function(x, na.rm = TRUE) {\n"
                             "  s <- \"a string\n"
                             "  over lines\"\n"
                             "  mean(x, na.rm = na.rm) # comment\n"
                             "}\n"
                             "y <- c(1, 2L, 3.5e2, NA_real_)\n";

const char *const initialMarkdown = "---\n"
                                    "title: \"Report\"\n"
                                    "---\n"
                                    "\n"
                                    "# Results\n"
                                    "\n"
                                    "Text with `r nrow(d)` rows.\n"
                                    "\n"
                                    "```{r setup}\n"
                                    "d <- read.csv(\"d.csv\")\n"
                                    "```\n"
                                    "\n"
                                    "```{python}\n"
                                    "print('x')\n"
                                    "```\n";

} // namespace

// Whatever the sequence of edits, the incremental restyling ends where a
// fresh editor on the final text starts.
TEST(EditorStyling, EditsEndWithTheStylesOfAFreshEditor)
{
    struct Case {
        const char *name;
        CodeLanguage language;
        const char *initial;
        const char *lineBreak;
    };
    // The line break applies to pasted text; typed pieces break their lines with the Return key.
    const Case cases[] = {
        {"R, LF", CodeLanguage::r, initialR, "\n"},
        {"R, CR LF pastes", CodeLanguage::r, initialR, "\r\n"},
        {"R Markdown, LF", CodeLanguage::rMarkdown, initialMarkdown, "\n"},
        {"R Markdown, CR LF pastes", CodeLanguage::rMarkdown, initialMarkdown, "\r\n"},
    };
    for (const Case &c : cases) {
        for (quint32 seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            // The seed depends on the loop and the language alone, so a failing run can be
            // repeated, and the trace above names its case and seed.
            QRandomGenerator random(seed * 7919 + quint32(c.language));
            EditorHost host(QString::fromLatin1(c.initial), c.language);
            EditorSession &session = host.session();
            VeskTextView &view = host.textView();
            // Styles all lines before the first edit, so the edits have to keep existing formats
            // right instead of filling in missing ones.
            allFormats(session);
            for (int step = 0; step < 60; ++step) {
                // Read anew at each step, before the edit, so that the ranges drawn from it fit
                // the current text.
                const qint64 length = session.text().size();
                // Typing has two of the seven cases and so comes up twice as often as each other
                // action.
                switch (random.bounded(7)) {
                case 0:
                case 1: {
                    host.select({random.bounded(int(length + 1)), 0});
                    host.type(piece(random, c.language));
                    break;
                }
                case 2: {
                    QString pasted = piece(random, c.language) + piece(random, c.language);
                    pasted.replace(QLatin1String("\n"), QLatin1String(c.lineBreak));
                    QGuiApplication::clipboard()->setText(pasted);
                    host.select(randomRange(random, length, 12));
                    view.paste();
                    break;
                }
                case 3: {
                    host.select(randomRange(random, length, 20));
                    QTest::keyClick(&view, Qt::Key_Backspace);
                    break;
                }
                case 4: view.undo(); break;
                case 5: view.redo(); break;
                case 6: {
                    const TextRange range = randomRange(random, length, 15);
                    // Half of these are a single applyEdit. The other half make two replacements
                    // in one named step, the second a quote at offset 0, which can change the
                    // reading of everything after it.
                    if (random.bounded(2))
                        view.applyEdit(range, piece(random, c.language), std::nullopt, QStringLiteral("Edit"));
                    else
                        session.replace({{range, piece(random, c.language)}, {{0, 0}, QStringLiteral("\"")}},
                                        QStringLiteral("Replace"));
                    break;
                }
                }
                EditorHost::settle();
                // The document, the session's text and the host's copy must agree after each step.
                // ASSERT ends the whole test at the first difference, since further steps would
                // build on a text that is already wrong.
                ASSERT_EQ(session.text(), documentText(session.document())) << "step " << step;
                ASSERT_EQ(host.hostText, session.text()) << "step " << step;
                // Every block has been on screen: later edits must keep all
                // of them right, not only the visible ones.
                allFormats(session);
            }

            EditorHost fresh(session.text(), c.language);
            // The states are what one line hands to the next. Comparing them as well as the
            // formats tells a wrong state apart from formats that were not refreshed.
            EXPECT_EQ(session.mirror().model().states(), fresh.session().mirror().model().states());
            const auto edited = allFormats(session);
            const auto expected = allFormats(fresh.session());
            // The loop below indexes expected by the lines of edited, so the sizes have to match
            // first.
            ASSERT_EQ(edited.size(), expected.size());
            for (qsizetype line = 0; line < edited.size(); ++line)
                EXPECT_TRUE(edited[line] == expected[line]) << "line " << line << ": "
                                                             << session.document()
                                                                    ->findBlockByNumber(int(line))
                                                                    .text()
                                                                    .toStdString();
        }
    }
}

TEST(EditorStyling, BlocksAreStyledWhenTheyComeIntoView)
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("x%1 <- mean(c(%1, NA)) # note\n").arg(i);
    EditorHost host(text, CodeLanguage::r, EditorMode::document, test::editorConfiguration(), {500, 300});
    host.textView().repaint();
    EXPECT_TRUE(host.session().styler().isStyled(0));
    EXPECT_FALSE(host.session().styler().isStyled(1500));

    // Jumps straight to the line, so the lines passed over need no formats; the repaint is what
    // styles the target.
    host.session().reveal(1500, false);
    host.textView().repaint();
    EXPECT_TRUE(host.session().styler().isStyled(1500));
    EXPECT_FALSE(host.session().styler().lineFormats(1500).isEmpty());

    // A new palette stales every block; the visible ones are redone.
    host.textView().setPalette(QPalette(QColor(0x20, 0x20, 0x20)));
    // Checked before the repaint, which would already have restyled the line.
    EXPECT_FALSE(host.session().styler().isStyled(1500));
    host.textView().repaint();
    EXPECT_TRUE(host.session().styler().isStyled(1500));
    EXPECT_FALSE(host.session().styler().isStyled(0));
}

// A quote that turns the rest of a long script into a string restyles the
// lines on screen at once and the rest later; once the view has been
// scrolled to the end and the slices have run, every block is styled as a
// fresh editor styles it.
TEST(EditorStyling, AStateFlippingEditRestylesTheRestLater)
{
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("label_%1 <- paste0(\"item \", %1) # n\n").arg(i);
    // The last flag is off, unlike in test::editorConfiguration(), because the test needs one
    // quote on its own to go in.
    const EditorConfiguration withoutClosing(13, 2, true, true, true, false);
    EditorHost host(text, CodeLanguage::r, EditorMode::document, withoutClosing, {500, 300});
    EditorSession &session = host.session();
    // With all lines styled beforehand, an unstyled line after the typing can only be the work of
    // the edit.
    allFormats(session);
    host.select({3, 0});
    // The first line becomes lab"el_0 <- paste0("item ", 0) # n. Its second quote closes the
    // string and its third opens one that runs into the next line, where the first quote closes it
    // and the second opens another. Each later line thus starts inside a string and needs new
    // formats.
    host.type(QStringLiteral("\""));
    EXPECT_TRUE(session.styler().isStyled(1)) << "a line on screen is redone at once";
    // Checked without a settle() first, since deferred slices could reach the line once events are
    // processed.
    EXPECT_FALSE(session.styler().isStyled(2500)) << "a line far below waits";

    QScrollBar *bar = host.textView().verticalScrollBar();
    // Steps of seven pages pass over many lines without showing them, and those are left to the
    // deferred slices. The minimum of 1 keeps the loop moving even if the page step is 0.
    for (int value = 0; value < bar->maximum(); value += std::max(1, bar->pageStep() * 7)) {
        bar->setValue(value);
        host.textView().repaint();
    }
    // The loop stops short of the maximum, so the end is shown separately.
    bar->setValue(bar->maximum());
    host.textView().repaint();
    ASSERT_TRUE(test::waitUntil([&] {
        for (qint64 line = 0; line < session.mirror().model().lineCount(); ++line) {
            if (!session.styler().isStyled(line))
                return false;
        }
        return true;
    }));

    EditorHost fresh(session.text(), CodeLanguage::r, EditorMode::document, withoutClosing, {500, 300});
    const auto expected = allFormats(fresh.session());
    ASSERT_EQ(session.mirror().model().lineCount(), expected.size());
    int wrong = 0;
    for (qint64 line = 0; line < expected.size(); ++line) {
        // The count goes up for each differing line, but just the first five are reported, so a
        // broad failure does not produce thousands of messages.
        if (!(session.styler().lineFormats(line) == expected[line]) && ++wrong <= 5)
            ADD_FAILURE() << "line " << line << " is styled unlike a fresh editor's";
    }
    EXPECT_EQ(wrong, 0);
}

// A chunk under a list item is coloured as R, as the same code in a chunk
// at the margin is, its formats shifted by the indentation.
TEST(EditorStyling, AnIndentedChunkIsColouredAsR)
{
    const QString code = QStringLiteral("fit <- lm(y ~ x, data = d) # the model");
    EditorHost flush(QStringLiteral("```{r}\n") + code + QStringLiteral("\n```\n"), CodeLanguage::rMarkdown);
    EditorHost listed(QStringLiteral("1. Fit\n\n    ```{r}\n    ") + code + QStringLiteral("\n    ```\n"),
                      CodeLanguage::rMarkdown);
    const QList<QTextLayout::FormatRange> expected = allFormats(flush.session())[1];
    // Two empty lists would also compare equal, so the reference must have real colours first.
    ASSERT_GE(expected.size(), 4) << "R colours: names, operators, a call, a comment";
    QList<QTextLayout::FormatRange> shifted = expected;
    // Four spaces of indentation move each start by 4, and the lengths stay the same. The lists
    // are compared whole, so an extra format on the indentation itself would fail too.
    for (QTextLayout::FormatRange &range : shifted)
        range.start += 4;
    const QList<QList<QTextLayout::FormatRange>> formats = allFormats(listed.session());
    EXPECT_TRUE(formats[3] == shifted);
    EXPECT_FALSE(formats[2].isEmpty()) << "the fence has its colour";
}
