// Opening files into tabs, new scripts, moving the selection and closing.
#include "DocumentFixture.h"

#include "Documents/DocumentTemplates.h"

using namespace vesk;
using test::DocumentFixture;

// The second open spells the file as "sub/./../sub/a.R", which cleans to "sub/a.R". The tab is
// found only if paths are normalised before they are compared with those of the open scripts.
TEST(DocumentStoreOpening, AnOpenFileOnlyGetsItsTabSelected)
{
    DocumentFixture f;
    const QString a = f.write(QStringLiteral("sub/a.R"), "x <- 1\n");
    const QString b = f.write(QStringLiteral("b.R"), "y\n");
    f.open(a);
    f.open(b);
    // The newest entry comes first. Had reopening a.R noted the file once more, the list would
    // turn to a.R, b.R, which is why the same order is checked again below.
    EXPECT_EQ(f.preferences.recentFiles(), (QStringList{b, a}));
    // The spy is created after both files are open, so its count of zero speaks only of the
    // repeated open.
    QSignalSpy autosaves(&f.store(), &DocumentStore::autosaveScheduled);

    f.store().open(QUrl::fromLocalFile(f.path(QStringLiteral("sub/./../sub/a.R"))));
    EXPECT_EQ(f.titles(), (QStringList{"a.R", "b.R"}));
    EXPECT_EQ(f.selectedTitle(), QStringLiteral("a.R"));
    EXPECT_EQ(f.preferences.recentFiles(), (QStringList{b, a})) << "not read again, not added again";
    EXPECT_EQ(autosaves.count(), 0);
}

// The byte E9 followed by a space is not valid UTF-8, so the file has to be read as Windows-1252.
// In memory the text has plain newlines; the CRLF is kept beside it as the line ending, for use
// when the script is saved.
TEST(DocumentStoreOpening, ReadsTheFileWithItsEncodingLineEndingAndStamp)
{
    DocumentFixture f;
    const QString file = f.write(QStringLiteral("latin.R"), "caf\xe9 <- 1\r\nx\r\n");
    QSignalSpy autosaves(&f.store(), &DocumentStore::autosaveScheduled);
    const std::shared_ptr<EditorDocument> document = f.open(file);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->text(), QStringLiteral("caf\u00e9 <- 1\nx\n"));
    EXPECT_FALSE(document->needsSave());
    EXPECT_EQ(document->encoding(), TextFileEncoding::windows1252);
    EXPECT_EQ(document->lineEnding(), LineEnding::crlf);
    // The stamp must match the file as it was read. A later save uses it to tell whether another
    // program changed the file in the meantime.
    EXPECT_EQ(document->diskStamp(), FileStamp::read(file));
    EXPECT_EQ(document->untitledIndex(), 0);
    EXPECT_EQ(f.notedRecent, QStringList{file});
    EXPECT_EQ(autosaves.count(), 1);
}

// An untitled tab gives its place only while it is empty and selected. The stages below break one
// condition at a time: first none, then the emptiness, then the selection.
TEST(DocumentStoreOpening, AFreshEmptyUntitledTabIsReplacedInPlace)
{
    DocumentFixture f;
    const QString a = f.write(QStringLiteral("a.R"), "a\n");
    const QString b = f.write(QStringLiteral("b.R"), "b\n");
    const QString c = f.write(QStringLiteral("c.R"), "c\n");
    f.open(a);
    const std::shared_ptr<EditorDocument> fresh = f.store().newScript(QString(), CodeLanguage::r, std::nullopt);
    f.open(b);
    EXPECT_EQ(f.titles(), (QStringList{"a.R", "b.R"})) << "the empty untitled tab gave its place";
    EXPECT_EQ(f.selectedTitle(), QStringLiteral("b.R"));

    // The title becomes "Untitled 2" although the first untitled tab is gone: a number that was
    // handed out is not used again.
    const std::shared_ptr<EditorDocument> typed = f.store().newScript(QString(), CodeLanguage::r, std::nullopt);
    typed->setText(QStringLiteral("x"));
    f.open(c);
    EXPECT_EQ(f.titles(), (QStringList{"a.R", "b.R", "Untitled 2", "c.R"})) << "one with text stays";

    f.store().setSelectedID(f.store().script(QUrl::fromLocalFile(a))->id());
    f.store().newScript(QString(), CodeLanguage::r, std::nullopt);
    // newScript selects the tab it adds, so the selection has to go back to a.R. Otherwise the
    // empty tab would still be the selected one when d.R opens.
    f.store().setSelectedID(f.store().script(QUrl::fromLocalFile(a))->id());
    f.store().open(QUrl::fromLocalFile(f.write(QStringLiteral("d.R"), "d\n")));
    EXPECT_EQ(f.titles().last(), QStringLiteral("d.R")) << "an unselected empty tab is not replaced";
}

// One file has exactly the permitted size and the other one byte more, which pins the limit as
// inclusive.
TEST(DocumentStoreOpening, OpensUpToFiftyMillionBytes)
{
    DocumentFixture f;
    const QString limit = f.path(QStringLiteral("limit.txt"));
    const QString over = f.path(QStringLiteral("over.txt"));
    for (const auto &[file, size] : {std::pair{limit, DocumentStore::openLimit}, {over, DocumentStore::openLimit + 1}}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Growing a new file with resize fills it with zero bytes, so nothing has to be written
        // from memory. It also makes both files binary by content.
        ASSERT_TRUE(out.resize(size));
    }
    f.store().open(QUrl::fromLocalFile(over));
    EXPECT_TRUE(f.store().items().isEmpty());
    ASSERT_EQ(f.problems().size(), 1);
    // This file is all zero bytes as well, yet the complaint is about its size: the size is
    // checked before the content is judged.
    EXPECT_EQ(f.problems()[0].message, QStringLiteral("\u201Cover.txt\u201D is too large to edit."));
    EXPECT_EQ(f.problems()[0].informativeText, QStringLiteral("Vesk opens text files up to 50 MB."));
    EXPECT_TRUE(f.preferences.recentFiles().isEmpty());

    // Fifty million NUL bytes are read, then found to be binary.
    f.store().open(QUrl::fromLocalFile(limit));
    ASSERT_EQ(f.problems().size(), 2);
    // The complaint about binary content shows that the file at the limit got past the size check.
    EXPECT_EQ(f.problems()[1].message, QStringLiteral("\u201Climit.txt\u201D can\u2019t be opened as text."));
    EXPECT_EQ(f.problems()[1].informativeText, QStringLiteral("The file contains binary data."));
}

// One store is sent every kind of file in turn, so the counts of problems and the list of titles
// build up from step to step. A step added in the middle changes the numbers expected after it.
TEST(DocumentStoreOpening, RoutesFilesByKind)
{
    DocumentFixture f;
    const QString png = f.write(QStringLiteral("plot.png"), "\x89PNG\r\n\x1a\n");
    f.store().open(QUrl::fromLocalFile(png));
    EXPECT_EQ(f.workspace->viewState().viewerURL(), QUrl::fromLocalFile(png));
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Viewer);
    EXPECT_EQ(f.preferences.recentFiles(), QStringList{png});

    const QString csv = f.write(QStringLiteral("2024 sales.csv"), "a,b\n1,2\n");
    f.store().open(QUrl::fromLocalFile(csv));
    ASSERT_FALSE(f.workspace->consoleHistory().history().isEmpty());
    // An R name can neither start with a digit nor hold a space. "2024 sales.csv" therefore loses
    // its ending, gets a "d" in front and an underscore for the space: d2024_sales.
    EXPECT_EQ(f.workspace->consoleHistory().history().last().code,
              QStringLiteral("d2024_sales <- read.csv(\"") + csv + QStringLiteral("\")\nView(d2024_sales)"));
    EXPECT_EQ(f.preferences.recentFiles(), QStringList{png}) << "imports are not recent files";

    const QString text = f.write(QStringLiteral("NOTES"), "plain words\n");
    f.store().open(QUrl::fromLocalFile(text));
    EXPECT_EQ(f.titles(), QStringList{"NOTES"});

    // The length is passed because the bytes contain a zero, where a plain C string would end
    // after "ab".
    const QString binaryText = f.write(QStringLiteral("data.txt"), QByteArray("ab\0cd", 5));
    f.store().open(QUrl::fromLocalFile(binaryText));
    ASSERT_EQ(f.problems().size(), 1);
    EXPECT_EQ(f.problems()[0].message, QStringLiteral("\u201Cdata.txt\u201D can\u2019t be opened as text."));

    // Binary without a telling name goes to its application, or to none.
    const QString blob = f.write(QStringLiteral("blob"), QByteArray("\0\1\2\3", 4));
    // With no application set for it, the file can go nowhere, and the user is told so instead of
    // the open failing silently.
    f.store().open(QUrl::fromLocalFile(blob));
    ASSERT_EQ(f.problems().size(), 2);
    EXPECT_EQ(f.problems()[1].message, QStringLiteral("Vesk can\u2019t open \u201Cblob\u201D."));
    EXPECT_EQ(f.problems()[1].informativeText,
              QStringLiteral("It isn\u2019t a text file, and no other app is set to open it."));
    f.defaultApplications.insert(QString(), QStringLiteral("vesk.desktop"));
    f.store().open(QUrl::fromLocalFile(blob));
    // An entry that names Vesk itself is treated like no entry at all, so the same file is
    // reported a third time rather than handed back to the program that could not show it.
    EXPECT_EQ(f.problems().size(), 3) << "this application does not count";
    f.defaultApplications.insert(QString(), QStringLiteral("org.gnome.Hex.desktop"));
    f.store().open(QUrl::fromLocalFile(blob));
    EXPECT_EQ(f.openedExternally, QList<QUrl>{QUrl::fromLocalFile(blob)});
    EXPECT_EQ(f.problems().size(), 3);
    EXPECT_EQ(f.titles(), QStringList{"NOTES"});

    // The second argument forces the text route past the viewer, but the content is still checked.
    // The PNG signature fails that check, so a fourth problem appears and no tab.
    f.store().open(QUrl::fromLocalFile(png), true);
    EXPECT_EQ(f.problems().size(), 4) << "Open as Text still needs text";
    const QString textPng = f.write(QStringLiteral("text.png"), "not an image\n");
    // The ending is the same as before but the content is text, so with the route forced the name
    // no longer decides.
    f.store().open(QUrl::fromLocalFile(textPng), true);
    EXPECT_EQ(f.titles(), (QStringList{"NOTES", "text.png"}));
}

// The path is only built and no file is written there. The failure must be reported with a cause
// and leave no empty tab behind.
TEST(DocumentStoreOpening, ReportsAFileThatCannotBeRead)
{
    DocumentFixture f;
    f.store().open(QUrl::fromLocalFile(f.path(QStringLiteral("missing.R"))));
    ASSERT_EQ(f.problems().size(), 1);
    EXPECT_EQ(f.problems()[0].message, QStringLiteral("\u201Cmissing.R\u201D can\u2019t be opened."));
    EXPECT_FALSE(f.problems()[0].informativeText.isEmpty());
    EXPECT_TRUE(f.store().items().isEmpty());
}

TEST(DocumentStoreOpening, TheOpenPanelStartsInTheProjectAndOpensEveryChoice)
{
    DocumentFixture f;
    f.workspace->setProjectURL(QUrl::fromLocalFile(f.folder.path()));
    // The answer is prepared before the panel opens, and both files are written to disk while the
    // list is built.
    f.openPanelAnswer = {f.write(QStringLiteral("a.R"), "a"), f.write(QStringLiteral("b.R"), "b")};
    f.store().openPanel();
    // The single entry shows two things: one panel was opened for both files, and it started in
    // the project folder.
    EXPECT_EQ(f.openPanelFolders, (QList<std::optional<QString>>{f.folder.path()}));
    EXPECT_EQ(f.titles(), (QStringList{"a.R", "b.R"}));
}

// Untitled numbers only grow. The restored script carries the number 5, so the next new one is
// "Untitled 6", even though the first script was closed and lower numbers are free.
TEST(DocumentStoreOpening, NewScriptsAreNumberedAndNeverRenumbered)
{
    DocumentFixture f;
    DocumentStore &store = f.store();
    const std::shared_ptr<EditorDocument> first = store.newScript(QString(), CodeLanguage::r, std::nullopt);
    const std::shared_ptr<EditorDocument> report = store.newScript(
        DocumentTemplates::rMarkdown(), CodeLanguage::rMarkdown, QString(DocumentTemplates::rMarkdownName));
    EXPECT_EQ(f.titles(), (QStringList{"Untitled", "report.Rmd"}));
    EXPECT_EQ(report->language(), CodeLanguage::rMarkdown);
    EXPECT_TRUE(report->needsSave()) << "a template is unsaved text";
    EXPECT_FALSE(first->needsSave());
    EXPECT_EQ(f.selectedTitle(), QStringLiteral("report.Rmd"));

    // The script is empty and needs no saving, so it closes at once without a question.
    store.close(OpenItem(first));
    auto restored = std::make_shared<EditorDocument>(std::nullopt, QString(), std::nullopt, 5);
    store.addRestored(restored);
    EXPECT_EQ(f.selectedTitle(), QStringLiteral("report.Rmd")) << "restoring does not select";
    EXPECT_EQ(store.newScript(QString(), CodeLanguage::r, std::nullopt)->title(), QStringLiteral("Untitled 6"));
}

TEST(DocumentStoreOpening, TemplatesHaveTheirLines)
{
    const QStringList rmd = DocumentTemplates::rMarkdown().split(QLatin1Char('\n'));
    const QStringList qmd = DocumentTemplates::quarto().split(QLatin1Char('\n'));
    // The split keeps empty parts, so blank lines are counted too. A newline at the end of the
    // template would add an empty last part and break the check on the closing fence below.
    EXPECT_EQ(rmd.size(), 18);
    EXPECT_EQ(qmd.size(), 10);
    EXPECT_EQ(rmd[1], QStringLiteral("title: \"Untitled\""));
    EXPECT_EQ(rmd[5], QStringLiteral("```{r setup, include=FALSE}"));
    EXPECT_EQ(rmd.last(), QStringLiteral("```"));
    EXPECT_EQ(qmd[2], QStringLiteral("format: html"));
}

// With three tabs and the last selected, +1 leads from index 2 to 3, which wraps to 0. Then -1
// wraps to 2, and -4 gives -2, which wraps to 1. The remainder operator of C++ keeps the minus
// sign, so a negative step needs a correction.
TEST(DocumentStoreOpening, SelectWrapsAroundBothEnds)
{
    DocumentFixture f;
    DocumentStore &store = f.store();
    store.select(1);
    EXPECT_EQ(store.selectedID(), std::nullopt) << "nothing selected, nothing moves";
    const auto one = store.newScript(QStringLiteral("1"), CodeLanguage::r, std::nullopt);
    // A lone tab is its own neighbour, so the step wraps back to it.
    store.select(1);
    EXPECT_EQ(store.selectedID(), one->id());
    const auto two = store.newScript(QStringLiteral("2"), CodeLanguage::r, std::nullopt);
    const auto three = store.newScript(QStringLiteral("3"), CodeLanguage::r, std::nullopt);
    store.select(1);
    EXPECT_EQ(store.selectedID(), one->id());
    store.select(-1);
    EXPECT_EQ(store.selectedID(), three->id());
    store.select(-4);
    EXPECT_EQ(store.selectedID(), two->id());
}

// The tabs are a.R, b.R and c.R at indices 0 to 2. Closing the selected b.R selects c.R on its
// right; closing the selected c.R, which has none, falls back to b.R. Closing a tab that is not
// selected leaves the selection alone.
TEST(DocumentStoreOpening, ClosingMovesTheSelectionToTheRightHandNeighbour)
{
    struct Case {
        const char *name;
        int selected;
        int closed;
        QString expected;
    };
    const Case cases[] = {
        {"selected middle", 1, 1, "c.R"},
        {"selected last", 2, 2, "b.R"},
        {"unselected", 0, 2, "a.R"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentFixture f;
        for (const char *name : {"a.R", "b.R", "c.R"})
            f.open(f.write(QString::fromLatin1(name), "x\n"));
        f.store().setSelectedID(f.store().items()[c.selected].id());
        // Opening files schedules autosaves too, so the spy starts only now and its count of one
        // belongs to the close.
        QSignalSpy autosaves(&f.store(), &DocumentStore::autosaveScheduled);
        f.store().close(f.store().items()[c.closed]);
        EXPECT_EQ(f.selectedTitle(), c.expected);
        EXPECT_EQ(f.store().items().size(), 2);
        EXPECT_EQ(autosaves.count(), 1);
    }
    DocumentFixture f;
    f.open(f.write(QStringLiteral("only.R"), "x\n"));
    f.store().close(f.store().items()[0]);
    // With no neighbour on either side the selection becomes empty rather than keeping the id of a
    // closed tab.
    EXPECT_EQ(f.store().selectedID(), std::nullopt);
}

// Both scripts have unsaved text, for which an ordinary close would put up a sheet. The empty list
// of sheets at the end shows that putAway skips that question and drops the text.
TEST(DocumentStoreOpening, PuttingAwayClosesWithoutAsking)
{
    DocumentFixture f;
    f.open(f.write(QStringLiteral("a.R"), "x\n"))->setText(QStringLiteral("edited"));
    f.store().newScript(QStringLiteral("unsaved"), CodeLanguage::r, std::nullopt);
    f.store().putAway(false);
    EXPECT_EQ(f.store().items().size(), 2) << "scripts stay when only data tabs go";
    f.store().putAway(true);
    EXPECT_TRUE(f.store().items().isEmpty());
    EXPECT_EQ(f.store().selectedID(), std::nullopt);
    EXPECT_TRUE(f.sheets.isEmpty());
}

TEST(DocumentStoreOpening, RevealOpensAFileOnlyWhenItIsOne)
{
    DocumentFixture f;
    const QString file = f.write(QStringLiteral("errors.R"), "stop()\n");
    // A missing file and a folder are both passed over without a message, unlike in open, which
    // reports a missing file as a problem.
    f.store().reveal(f.path(QStringLiteral("missing.R")), 3);
    f.store().reveal(f.folder.path(), 3);
    EXPECT_TRUE(f.store().items().isEmpty());
    EXPECT_TRUE(f.problems().isEmpty());

    f.store().reveal(file, 1);
    EXPECT_EQ(f.titles(), QStringList{"errors.R"});
    const auto untitled = f.store().newScript(QStringLiteral("x"), CodeLanguage::r, std::nullopt);
    // The new script has taken the selection, so this second call has to find the open tab and
    // select it again.
    f.store().reveal(file, 1);
    EXPECT_EQ(f.selectedTitle(), QStringLiteral("errors.R"));
    f.store().reveal(QStringLiteral("Untitled"), 1);
    EXPECT_EQ(f.store().selectedID(), untitled->id()) << "R knows an untitled script by its title";
}
