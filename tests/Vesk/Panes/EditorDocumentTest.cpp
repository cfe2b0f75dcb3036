/*
 * Pins down the state a single open script keeps in memory: its title and language, whether it has
 * something to lose, when its signals fire and how parse messages are stored. Each test builds
 * documents directly from a URL, a text and an untitled index, with no window or store around
 * them. The paths under /p are never written, so disk state changes only where a test sets it.
 * Several tests drive one document through a series of steps, and each expectation depends on the
 * state the earlier steps left.
 */
#include "Panes/EditorDocument.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vesk;

namespace {

// One row of the naming table. Without a path the document is untitled, and the index counts only
// when there is no suggested name either: index 3 with "report.Rmd" is still titled "report.Rmd".
struct NameCase {
    const char *name;
    std::optional<QString> path;
    std::optional<QString> suggestedName;
    int untitledIndex;
    QString title;
    CodeLanguage language;
};

} // namespace

TEST(EditorDocument, TitleAndLanguageFollowTheFileOrTheSuggestedName)
{
    // Indexes 0 and 1 both give a bare "Untitled"; numbers start at 2. A missing or unrecognised
    // extension falls back to R, so Makefile and .Rprofile are R while .txt and .json are plain.
    const NameCase cases[] = {
        {"first untitled", {}, {}, 1, "Untitled", CodeLanguage::r},
        {"second untitled", {}, {}, 2, "Untitled 2", CodeLanguage::r},
        {"index zero without a file", {}, {}, 0, "Untitled", CodeLanguage::r},
        {"suggested R Markdown", {}, QStringLiteral("report.Rmd"), 3, "report.Rmd", CodeLanguage::rMarkdown},
        {"suggested text", {}, QStringLiteral("notes.txt"), 1, "notes.txt", CodeLanguage::plain},
        {"R file", QStringLiteral("/p/Analysis.R"), {}, 0, "Analysis.R", CodeLanguage::r},
        {"upper-case extension", QStringLiteral("/p/ANALYSIS.r"), {}, 0, "ANALYSIS.r", CodeLanguage::r},
        {"no extension", QStringLiteral("/p/Makefile"), {}, 0, "Makefile", CodeLanguage::r},
        {"dot file", QStringLiteral("/p/.Rprofile"), {}, 0, ".Rprofile", CodeLanguage::r},
        {"Quarto", QStringLiteral("/p/index.qmd"), {}, 0, "index.qmd", CodeLanguage::rMarkdown},
        {"Markdown", QStringLiteral("/p/README.md"), {}, 0, "README.md", CodeLanguage::rMarkdown},
        {"JSON", QStringLiteral("/p/data.json"), {}, 0, "data.json", CodeLanguage::plain},
        {"file wins over suggested name", QStringLiteral("/p/a.R"), QStringLiteral("b.Rmd"), 0, "a.R",
         CodeLanguage::r},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        EditorDocument document(c.path ? std::optional<QUrl>(QUrl::fromLocalFile(*c.path)) : std::nullopt, QString(),
                                std::nullopt, c.untitledIndex);
        document.setSuggestedName(c.suggestedName);
        EXPECT_EQ(document.title(), c.title);
        EXPECT_EQ(document.language(), c.language);
    }
}

TEST(EditorDocument, NeedsSaveForUnsavedTextOrAVanishedFile)
{
    EditorDocument empty(std::nullopt, QString(), std::nullopt, 1);
    EXPECT_FALSE(empty.needsSave());
    // Text given to a document without a file counts as unsaved from the start. The same argument
    // beside a URL, as for a.R below, is taken as the saved text.
    EditorDocument templated(std::nullopt, QStringLiteral("---\n"), std::nullopt, 1);
    EXPECT_TRUE(templated.needsSave());
    templated.setDiskState(DiskState::deleted);
    templated.setText(QString());
    EXPECT_FALSE(templated.needsSave()) << "an untitled script has no file to lose";

    EditorDocument file(QUrl::fromLocalFile(QStringLiteral("/p/a.R")), QStringLiteral("x"), std::nullopt, 0);
    EXPECT_EQ(file.savedText(), QStringLiteral("x"));
    EXPECT_FALSE(file.needsSave());
    file.setDiskState(DiskState::deleted);
    EXPECT_TRUE(file.needsSave());
    // Back to current first, so that the next needsSave() can only come from the edit.
    file.setDiskState(DiskState::current);
    file.storeEditedText(QStringLiteral("xy"));
    EXPECT_TRUE(file.needsSave());
    EXPECT_EQ(file.edits(), 1);
    file.storeEditedText(QStringLiteral("xy"));
    EXPECT_EQ(file.edits(), 1) << "the same text is no edit";
}

TEST(EditorDocument, ObservedFieldsTellOnlyOfChanges)
{
    EditorDocument document(std::nullopt, QStringLiteral("a"), std::nullopt, 1);
    QSignalSpy text(&document, &EditorDocument::textChanged);
    QSignalSpy state(&document, &EditorDocument::diskStateChanged);
    document.setText(QStringLiteral("a"));
    document.setDiskState(DiskState::current);
    EXPECT_EQ(text.count(), 0);
    EXPECT_EQ(state.count(), 0);
    document.setText(QStringLiteral("b"));
    document.setDiskState(DiskState::changed);
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(state.count(), 1);
}

TEST(EditorDocument, DiagnosticsKeepTheFirstMessageOfALineAndEveryUnderline)
{
    EditorDocument document(std::nullopt, QString(), std::nullopt, 1);
    document.clearDiagnostics();
    EXPECT_EQ(document.diagnostics().revision, 0) << "clearing nothing keeps the revision";

    const QList<ParseCheck::Diagnostic> issues = {
        {3, QStringLiteral("first"), TextRange{10, 2}},
        {3, QStringLiteral("second"), TextRange{14, 1}},
        {5, QStringLiteral("other"), std::nullopt},
    };
    document.setDiagnostics(issues, QStringLiteral("text"));
    EXPECT_EQ(document.diagnostics().lines, (QMap<int, QString>{{3, "first"}, {5, "other"}}));
    EXPECT_EQ(document.diagnostics().underlines, (QList<TextRange>{{10, 2}, {14, 1}}));
    EXPECT_EQ(document.diagnostics().revision, 1);
    EXPECT_EQ(document.diagnosedText(), QStringLiteral("text"));

    document.clearDiagnostics();
    // Clearing real diagnostics counts as a change, so the revision goes from 1 to 2; the clear at
    // the top of the test found nothing and left it at 0.
    EXPECT_TRUE(document.diagnostics().lines.isEmpty());
    EXPECT_EQ(document.diagnostics().revision, 2);
    EXPECT_EQ(document.diagnosedText(), std::nullopt);
}
