// One file, one editor across windows, the watch on open files' folders,
// and bytes the user did not edit: a mixed-ending file's untouched lines
// and a file the user moved to the Trash.
#include "DocumentFixture.h"

#include "Panes/EditorDocument.h"
#include "ValueAssertions.h"

#include <QWidget>

using namespace vesk;
using test::DocumentFixture;

namespace {

// A workspace with a window of its own, as the application makes them.
struct WindowFixture : DocumentFixture {
    QWidget window;
    WindowFixture() { workspace->setWindow(&window); }
};

} // namespace

TEST(DocumentStoreWindows, OpeningAFileAnotherWindowHasBringsThatWindowsTab)
{
    WindowFixture first;
    WindowFixture second;
    const QString file = first.write(QStringLiteral("first.R"), "x <- 1\n");
    const QString other = first.write(QStringLiteral("other.R"), "y <- 1\n");
    const std::shared_ptr<EditorDocument> held = first.open(file);
    first.open(other);
    ASSERT_NE(first.store().selectedID(), held->id());

    second.store().open(QUrl::fromLocalFile(file));
    EXPECT_EQ(second.store().script(QUrl::fromLocalFile(file)), nullptr);
    EXPECT_TRUE(second.store().scripts().isEmpty());
    EXPECT_EQ(first.store().selectedID(), held->id());

    // Closed there, it opens here.
    first.store().close(OpenItem(held));
    second.store().open(QUrl::fromLocalFile(file));
    EXPECT_NE(second.store().script(QUrl::fromLocalFile(file)), nullptr);
}

TEST(DocumentStoreWindows, ASaveInOneWindowReachesTheOtherAndItsQuestionNamesThatWindow)
{
    WindowFixture first;
    WindowFixture second;
    first.workspace->setProject(QUrl::fromLocalFile(first.path(QString())));
    const QString file = first.write(QStringLiteral("first.R"), "x <- 1\n");
    const std::shared_ptr<EditorDocument> mine = first.open(file);
    // Open in both anyway (as a restore or the debugger can leave it): with
    // no window to bring forward, the file opens where it was asked for.
    first.workspace->setWindow(nullptr);
    const std::shared_ptr<EditorDocument> theirs = second.open(file);
    first.workspace->setWindow(&first.window);
    theirs->setText(QStringLiteral("x <- 1\ntheirs\n"));

    mine->setText(QStringLiteral("x <- 2\n"));
    ASSERT_TRUE(first.save(*mine, false));
    // The folder's watch tells the other window at once.
    EXPECT_TRUE(test::waitUntil([&] { return theirs->diskState() == DiskState::changed; }, 5000));
    const QString project = DocumentStore::quoted(QFileInfo(first.path(QString())).fileName());
    EXPECT_EQ(second.store().otherWindowSave(*theirs), QStringLiteral("Vesk\u2019s window on ") + project);
    EXPECT_EQ(first.store().otherWindowSave(*mine), std::nullopt);

    second.alertAnswers = {1};
    EXPECT_FALSE(second.save(*theirs, false));
    ASSERT_EQ(second.alerts.size(), 1);
    EXPECT_EQ(second.alerts[0].message, QStringLiteral("\u201Cfirst.R\u201D changed on disk."));
    EXPECT_EQ(second.alerts[0].informativeText,
              QStringLiteral("Vesk\u2019s window on ") + project
                  + QStringLiteral(" saved the file since you opened it. Saving replaces those changes with yours."));

    // A change from elsewhere is still another app's.
    theirs->setText(QStringLiteral("x <- 3\n"));
    second.store().keepMine(*theirs);
    QFile::remove(file);
    first.write(QStringLiteral("first.R"), "from a shell\n");
    EXPECT_TRUE(test::waitUntil([&] { return theirs->diskState() == DiskState::changed; }, 5000));
    second.alertAnswers = {1};
    EXPECT_FALSE(second.save(*theirs, false));
    ASSERT_EQ(second.alerts.size(), 2);
    EXPECT_TRUE(second.alerts[1].informativeText.startsWith(QStringLiteral("Another app changed the file")));
}

TEST(DocumentStoreWindows, AFileDeletedFromOutsideShowsDeletedAsTheWatchReportsIt)
{
    DocumentFixture f;
    const QString file = f.write(QStringLiteral("gone.R"), "x <- 1\n");
    const std::shared_ptr<EditorDocument> edited = f.open(file);
    edited->setText(QStringLiteral("x <- 2\n"));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(test::waitUntil([&] { return edited->diskState() == DiskState::deleted; }, 5000));
    EXPECT_EQ(edited->text(), QStringLiteral("x <- 2\n"));
    EXPECT_TRUE(edited->needsSave());

    // Saved again into the folder it follows, the watch sees it back.
    ASSERT_TRUE(f.save(*edited, false));
    EXPECT_EQ(edited->diskState(), DiskState::current);
    EXPECT_EQ(DocumentFixture::read(file), QByteArray("x <- 2\n"));
}

TEST(DocumentStoreWindows, SavingAMixedEndingFileKeepsTheBreaksOfLinesNotEdited)
{
    DocumentFixture f;
    const QByteArray before = "a <- 1\r\nb <- 2\nc <- 3\r\nd <- 4\re <- 5\r\n";
    const QString file = f.write(QStringLiteral("mixed.R"), before);
    const std::shared_ptr<EditorDocument> document = f.open(file);
    ASSERT_HAS_VALUE(document->mixedText());
    ASSERT_EQ(document->lineEnding(), LineEnding::crlf);

    // Unedited, the file goes back as it was.
    ASSERT_TRUE(f.save(*document, false));
    EXPECT_EQ(DocumentFixture::read(file), before);

    // One line changed and one added at the end: only those take CR LF.
    document->setText(QStringLiteral("a <- 1\nb <- 20\nc <- 3\nd <- 4\ne <- 5\nf <- 6\n"));
    ASSERT_TRUE(f.save(*document, false));
    EXPECT_EQ(DocumentFixture::read(file), QByteArray("a <- 1\r\nb <- 20\r\nc <- 3\r\nd <- 4\re <- 5\r\nf <- 6\r\n"));

    // The next edit starts from what was written.
    document->setText(QStringLiteral("a <- 1\nb <- 20\nc <- 3\nd <- 40\ne <- 5\nf <- 6\n"));
    ASSERT_TRUE(f.save(*document, false));
    EXPECT_EQ(DocumentFixture::read(file), QByteArray("a <- 1\r\nb <- 20\r\nc <- 3\r\nd <- 40\r\ne <- 5\r\nf <- 6\r\n"));
    EXPECT_FALSE(document->mixedText());
}

TEST(DocumentStoreWindows, ATrashedUneditedScriptClosesWithoutAQuestion)
{
    DocumentFixture f;
    const QString clean = f.write(QStringLiteral("zz_renamed.R"), "x <- 1\n");
    const QString edited = f.write(QStringLiteral("edited.R"), "y <- 1\n");
    const std::shared_ptr<EditorDocument> cleanScript = f.open(clean);
    const std::shared_ptr<EditorDocument> editedScript = f.open(edited);
    editedScript->setText(QStringLiteral("y <- 2\n"));
    for (const QString &file : {clean, edited}) {
        ASSERT_TRUE(QFile::remove(file));
        f.store().fileTrashed(QUrl::fromLocalFile(file));
    }
    EXPECT_EQ(cleanScript->diskState(), DiskState::deleted);
    EXPECT_FALSE(cleanScript->needsSave());
    EXPECT_TRUE(editedScript->needsSave());

    f.store().close(OpenItem(cleanScript));
    EXPECT_TRUE(f.alerts.isEmpty());
    EXPECT_TRUE(f.sheets.isEmpty());
    EXPECT_EQ(f.titles(), QStringList{QStringLiteral("edited.R")});

    // A file deleted some other way still asks.
    const QString other = f.write(QStringLiteral("other.R"), "z <- 1\n");
    const std::shared_ptr<EditorDocument> otherScript = f.open(other);
    ASSERT_TRUE(QFile::remove(other));
    f.store().checkDisk();
    EXPECT_TRUE(otherScript->needsSave());
}
