// The run commands of a script on the real R: what each sends, from which
// file and line (R's own source references say), and where the caret goes.
#include "../Vesk/Panes/DocumentFixture.h"
#include "RunHelpers.h"
#include "ScriptEditorHost.h"

#include "Documents/TextFileCodec.h"

#include <QDir>

using namespace vesk;
using test::ask;
using test::cellCodes;
using test::DocumentFixture;
using test::ScriptEditorHost;
using test::settled;

namespace {

// "file line" of the function's source reference in R.
QString sourceOf(Workspace &workspace, const char *function)
{
    // Both %1 take the same name, and cat() puts one space between file and line. The argument
    // must be a function, since the source reference is read from it; that is why the scripts
    // below define functions wherever a line is checked.
    return ask(workspace, QStringLiteral("cat(utils::getSrcFilename(%1, full.names = TRUE), "
                                         "utils::getSrcLocation(%1, \"line\"))")
                              .arg(QLatin1String(function)));
}

// Builds the same "file line" form that sourceOf() returns, so that one comparison covers both
// parts.
QString at(const QString &file, int line)
{
    return file + QLatin1Char(' ') + QString::number(line);
}

// A document fixture with R running. The constructor waits until the workspace has settled, so a
// test's first count of cells is not disturbed by the start.
struct Live : DocumentFixture {
    Live() : DocumentFixture(true)
    {
        workspace->startR(false);
        // ASSERT_TRUE cannot be used in a constructor, as it returns a value-less result from the
        // function; a failed start is recorded and the test goes on.
        EXPECT_TRUE(settled(*workspace));
    }
    // Runs before the base class is torn down, while the workspace still exists.
    ~Live() { workspace->shutDown(); }

    // The cells added since `before`.
    QStringList ranSince(qsizetype before) { return cellCodes(*workspace).mid(before); }
};

} // namespace

TEST(EditorRuns, RunLineWalksStatementByStatement)
{
    Live r;
    const QString file = r.write(QStringLiteral("walk.R"),
                                 "p <- function() NULL\n"     // 1
                                 "f <- function(a, b) sum(\n" // 2
                                 "  a,\n"                     // 3
                                 "  b\n"                      // 4
                                 ")\n"                        // 5
                                 "\n"                         // 6
                                 "  # a comment\n"            // 7
                                 "  g <- function() 2\n"      // 8
                                 "x <- 1   \n"                // 9
                                 "\n"                         // 10
                                 "h <- function() 3\n");      // 11
    const std::shared_ptr<EditorDocument> document = r.open(file);
    ScriptEditorHost editor(*r.workspace, document);
    const QString call = QStringLiteral("f <- function(a, b) sum(\n  a,\n  b\n)");

    // From any line of the call: the whole call, once, from its first line;
    // the caret then goes past the blank and comment lines.
    for (int line : {2, 3, 4, 5}) {
        SCOPED_TRACE(line);
        editor.caretOnLine(line, 1);
        // Taken before each run, so that ranSince() returns this run's cells alone.
        const qsizetype before = cellCodes(*r.workspace).size();
        // The keypad's Enter is bound as well.
        if (line == 3)
            editor.press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        else
            editor.runLine();
        EXPECT_EQ(editor.session().selection(), (TextRange{editor.lineStart(7) + 2, 0}));
        ASSERT_TRUE(settled(*r.workspace));
        EXPECT_EQ(r.ranSince(before), QStringList{call});
        EXPECT_EQ(sourceOf(*r.workspace, "f"), at(file, 2));
    }

    // A blank line runs nothing and moves on.
    editor.caretOnLine(6);
    qsizetype before = cellCodes(*r.workspace).size();
    editor.runLine();
    EXPECT_EQ(editor.caretLine(), 8);
    EXPECT_EQ(cellCodes(*r.workspace).size(), before);
    editor.runLine();
    ASSERT_TRUE(settled(*r.workspace));
    EXPECT_EQ(sourceOf(*r.workspace, "g"), at(file, 8));
    EXPECT_EQ(editor.caretLine(), 9);

    // The last statement leaves the caret at the end of the text.
    editor.caretOnLine(11);
    editor.runLine();
    EXPECT_EQ(editor.session().selection(), (TextRange{qint64(document->text().size()), 0}));

    // A selection goes as it is, from the line it starts on, and the caret
    // stays: here from the spaces after "x <- 1" over the blank line.
    const qint64 start = editor.lineStart(8) + 6;
    const TextRange selection{start, editor.lineStart(10) + 17 - start};
    editor.session().setSelection(selection);
    before = cellCodes(*r.workspace).size();
    editor.runLine();
    ASSERT_TRUE(settled(*r.workspace));
    EXPECT_EQ(r.ranSince(before), QStringList{QStringLiteral("h <- function() 3")});
    EXPECT_EQ(sourceOf(*r.workspace, "h"), at(file, 11));
    EXPECT_EQ(editor.session().selection(), selection);
}

TEST(EditorRuns, SectionsAndScriptsOfR)
{
    Live r;
    const QString file = r.write(QStringLiteral("sections.R"),
                                 "# Load ----\n"
                                 "s1 <- function() 1\n"
                                 "# Model ----\n"
                                 "s2 <- function() 2\n"
                                 "s3 <- 3\n");
    const std::shared_ptr<EditorDocument> document = r.open(file);
    ScriptEditorHost editor(*r.workspace, document);
    editor.caretOnLine(5);
    qsizetype before = cellCodes(*r.workspace).size();
    editor.runSection();
    ASSERT_TRUE(settled(*r.workspace));
    EXPECT_EQ(r.ranSince(before), QStringList{QStringLiteral("# Model ----\ns2 <- function() 2\ns3 <- 3")});
    EXPECT_EQ(sourceOf(*r.workspace, "s2"), at(file, 4));
    EXPECT_EQ(editor.caretLine(), 5) << "the caret stays";

    editor.caretOnLine(3);
    before = cellCodes(*r.workspace).size();
    editor.runToHere();
    ASSERT_TRUE(settled(*r.workspace));
    // The caret's own line is included, even though it is the heading of the next section.
    EXPECT_EQ(r.ranSince(before), QStringList{QStringLiteral("# Load ----\ns1 <- function() 1\n# Model ----")});
    EXPECT_EQ(sourceOf(*r.workspace, "s1"), at(file, 2));

    // An untitled script runs under its title.
    const std::shared_ptr<EditorDocument> untitled =
        r.store().newScript(QStringLiteral("u <- function() 1\n"), CodeLanguage::r, {});
    // This document has no path on disk, so the source reference has only the title to show.
    ScriptEditorHost untitledEditor(*r.workspace, untitled);
    untitledEditor.runAll();
    ASSERT_TRUE(settled(*r.workspace));
    // In the form of sourceOf() the 1 is the line on which `u` is defined; the file part is
    // "Untitled".
    EXPECT_EQ(sourceOf(*r.workspace, "u"), QStringLiteral("Untitled 1"));
}

TEST(EditorRuns, ChunksOfRMarkdown)
{
    Live r;
    const QString file = r.write(QStringLiteral("report.Rmd"),
                                 "---\n"                     // 1
                                 "title: \"t\"\n"            // 2
                                 "---\n"                     // 3
                                 "\n"                        // 4
                                 "```{r}\n"                  // 5
                                 "c1 <- function() 1\n"      // 6
                                 "```\n"                     // 7
                                 "Some prose.\n"             // 8
                                 "```{r, eval=FALSE}\n"      // 9
                                 "c2 <- function() 2\n"      // 10
                                 "```\n"                     // 11
                                 "```{python}\n"             // 12
                                 "py = 1\n"                  // 13
                                 "```\n"                     // 14
                                 "```{r}\n"                  // 15
                                 "c3 <- function() 3\n"      // 16
                                 "c3b <- 4\n"                // 17
                                 "```\n"                     // 18
                                 "```{r}\n"                  // 19
                                 "c4 <- function() 4\n");    // 20
    const std::shared_ptr<EditorDocument> document = r.open(file);
    ScriptEditorHost editor(*r.workspace, document);

    // Run chunk from a fence line; Run Line on a fence runs nothing.
    editor.caretOnLine(9);
    // One count covers both commands below: the single cell expected afterwards is the chunk's,
    // which shows that Run Line added none. It also shows that eval=FALSE does not stop a chunk
    // run by hand.
    qsizetype before = cellCodes(*r.workspace).size();
    editor.runSection();
    editor.runLine();
    EXPECT_EQ(editor.caretLine(), 10);
    ASSERT_TRUE(settled(*r.workspace));
    EXPECT_EQ(r.ranSince(before), QStringList{QStringLiteral("c2 <- function() 2")});
    EXPECT_EQ(sourceOf(*r.workspace, "c2"), at(file, 10));

    // In prose nothing runs.
    editor.caretOnLine(8);
    before = cellCodes(*r.workspace).size();
    editor.runSection();
    EXPECT_EQ(cellCodes(*r.workspace).size(), before);

    // Run to here: the chunks above, the caret's cut at its line.
    editor.caretOnLine(16);
    before = cellCodes(*r.workspace).size();
    editor.runToHere();
    ASSERT_TRUE(settled(*r.workspace));
    EXPECT_EQ(r.ranSince(before),
              QStringList{QStringLiteral("c1 <- function() 1\nc2 <- function() 2\nc3 <- function() 3")});
    // Has to be asked before Run All, which defines c3b.
    EXPECT_EQ(ask(*r.workspace, QStringLiteral("cat(exists(\"c3b\"))")), QStringLiteral("FALSE"));

    // Run All: every closed R chunk, eval=FALSE included, each from its own
    // line; not Python, not the unclosed last chunk.
    before = cellCodes(*r.workspace).size();
    editor.runAll();
    ASSERT_TRUE(settled(*r.workspace));
    // Unlike Run to here, each chunk becomes a cell of its own, so the lines between chunks do not
    // shift the source references.
    EXPECT_EQ(r.ranSince(before), (QStringList{QStringLiteral("c1 <- function() 1"), QStringLiteral("c2 <- function() 2"),
                                               QStringLiteral("c3 <- function() 3\nc3b <- 4")}));
    EXPECT_EQ(sourceOf(*r.workspace, "c1"), at(file, 6));
    EXPECT_EQ(sourceOf(*r.workspace, "c3"), at(file, 16));
    // Neither name is defined by an earlier command in this test, so finding one would mean that
    // Run All had sent its chunk.
    EXPECT_EQ(ask(*r.workspace, QStringLiteral("cat(exists(\"c4\"), exists(\"py\"))")), QStringLiteral("FALSE FALSE"));
}

// A chunk under a list item, as knitr runs it: Run Line sends its
// statement, Run Chunk its code, each from its own line.
TEST(EditorRuns, AChunkUnderAListItem)
{
    Live r;
    const QString file = r.write(QStringLiteral("listed.Rmd"),
                                 "1. Fit the model\n"                 // 1
                                 "\n"                                 // 2
                                 "    ```{r fit}\n"                   // 3
                                 "    l1 <- function() 1\n"           // 4
                                 "    l2 <- function(a,\n"            // 5
                                 "                   b) 2\n"          // 6
                                 "    ```\n");                        // 7
    const std::shared_ptr<EditorDocument> document = r.open(file);
    ScriptEditorHost editor(*r.workspace, document);
    editor.caretOnLine(6);
    qsizetype before = cellCodes(*r.workspace).size();
    editor.runLine();
    ASSERT_TRUE(settled(*r.workspace));
    // The first line loses the indentation of the list item, while the continuation line keeps its
    // spaces as in the file.
    EXPECT_EQ(r.ranSince(before), QStringList{QStringLiteral("l2 <- function(a,\n                   b) 2")});
    EXPECT_EQ(sourceOf(*r.workspace, "l2"), at(file, 5));

    editor.caretOnLine(3);
    before = cellCodes(*r.workspace).size();
    editor.runSection();
    ASSERT_TRUE(settled(*r.workspace));
    ASSERT_EQ(r.ranSince(before).size(), 1);
    EXPECT_EQ(sourceOf(*r.workspace, "l1"), at(file, 4));
}

// Every encoding the codec writes, in every line ending, sourced through
// the workspace: R reads the characters the editor holds.
TEST(EditorRuns, SourceReadsEachEncoding)
{
    Live r;
    // Characters of two, three and four bytes in UTF-8. The emoji lies outside the basic plane, so
    // a QString holds it as two units. Byte escapes keep the text independent of the source file's
    // own encoding.
    const QString unicode = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x94 \xF0\x9F\x98\x80 \xE4\xB8\xAD");
    // The euro sign, the curly quotes and the last letter exist in windows-1252 but not in
    // Latin-1.
    const QString western = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x98q\xE2\x80\x99 \xC5\x93");
    // U+0090 is a control character in Latin-1, and windows-1252 assigns no character to that
    // byte.
    const QString latin = QString::fromUtf8("caf\xC3\xA9 \xC3\xB1 \xC2\xBC ") + QChar(0x90);
    // A space, a non-ASCII letter and double quotes in the folder name: the path has to reach R
    // intact as well as the text.
    const QDir folder(r.path(QString::fromUtf8("scripts \xC3\xBC \"q\"")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    for (TextFileEncoding encoding : TextFileEncoding::allCases) {
        // Each encoding gets a text it can represent, because the result of encode() is
        // dereferenced below without a check.
        const QString value = encoding.isUnicode() ? unicode : encoding == TextFileEncoding::windows1252 ? western : latin;
        for (LineEnding ending : LineEnding::allCases) {
            const QString name = encoding.rawValue() + QLatin1Char('-') + ending.rawValue();
            SCOPED_TRACE(name.toStdString());
            // The comment line tests the line ending: if R did not see a break after it, the
            // assignment to y would become part of the comment.
            const QString text = QStringLiteral("x <- \"%1\"\n# note\ny <- nchar(x)\n").arg(value);
            // write() is given a path relative to the fixture's folder, so the folder's path and
            // the slash after it are cut off.
            const QString file = r.write(folder.filePath(name + QStringLiteral(".R")).mid(r.folder.path().size() + 1),
                                         *TextFileCodec::encode(text, encoding, ending));
            const std::shared_ptr<EditorDocument> document = r.open(file);
            // The encoding is worked out again on opening. With a wrong one the editor would hold
            // other characters, and the comparison with R would mean nothing.
            ASSERT_EQ(document->encoding(), encoding);
            // Clears both variables, so that the values of the previous pass cannot be mistaken
            // for this one's.
            ask(*r.workspace, QStringLiteral("x <- y <- NULL"));
            ScriptEditorHost editor(*r.workspace, document);
            editor.source();
            ASSERT_TRUE(settled(*r.workspace));
            // R returns the UTF-8 bytes as hex, which no output encoding can alter: é comes back
            // as c3a9. nchar() counts code points, hence toUcs4(): the Unicode text has 12, while
            // QString::size() would give 13 because of the emoji.
            EXPECT_EQ(ask(*r.workspace, QStringLiteral("cat(paste(charToRaw(enc2utf8(x)), collapse = \"\"), y)")),
                      QString::fromLatin1(value.toUtf8().toHex()) + QLatin1Char(' ') + QString::number(value.toUcs4().size()));
        }
    }
}
