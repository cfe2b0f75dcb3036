// Open scripts against their files: checks, reload, revert, Keep Mine and
// moves.
#include "DocumentFixture.h"

#include "Documents/AutosaveStore.h"
#include "Documents/SessionFiles.h"
#include "ValueAssertions.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace vesk;
using test::DocumentFixture;

namespace {

// Reads the modification time at full timespec precision so a test can put it back later. Only an
// EXPECT guards the stat call, so a failure is recorded and the zeroed struct yields time zero.
struct timespec modificationTime(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mtim;
}

void setModificationTime(const QString &path, struct timespec time)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // value here.
    const struct timespec times[2] = {time, time};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Extends the file without losing its content, since ReadWrite doesn't truncate on open. A failed
// ASSERT here leaves only this helper, and the calling test runs on.
void grow(const QString &path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(size));
}

} // namespace

// The document is never edited here, so each check may act without asking: text is loaded, binary
// content is passed over, and an oversized file is only marked.
TEST(DocumentStoreDisk, ACleanScriptFollowsItsFile)
{
    DocumentFixture f;
    const QString file = f.write(QStringLiteral("a.R"), "x <- 1\n");
    const std::shared_ptr<EditorDocument> document = f.open(file);
    // Planted so the check below can show that loading new text drops diagnostics that belonged to
    // the old text.
    document->setDiagnostics({{1, QStringLiteral("unexpected"), std::nullopt}}, document->text());

    f.write(QStringLiteral("a.R"), "y <- 22\r\nz\r\n");
    f.store().checkDisk();
    // The CRLF pairs become plain \n in the text, while the style is remembered separately in
    // lineEnding().
    EXPECT_EQ(document->text(), QStringLiteral("y <- 22\nz\n"));
    EXPECT_EQ(document->savedText(), document->text());
    EXPECT_EQ(document->lineEnding(), LineEnding::crlf);
    EXPECT_EQ(document->diskState(), DiskState::current);
    EXPECT_EQ(document->diskStamp(), FileStamp::read(file));
    EXPECT_TRUE(document->diagnostics().lines.isEmpty());

    // Binary content is not loaded; only the stamp moves on, silently.
    f.write(QStringLiteral("a.R"), QByteArray("\0\1\2\3\4\5\6\7", 8));
    f.store().checkDisk();
    EXPECT_EQ(document->text(), QStringLiteral("y <- 22\nz\n"));
    EXPECT_EQ(document->diskState(), DiskState::current);
    // Taking the new stamp means later checks no longer see this binary version as a change.
    EXPECT_EQ(document->diskStamp(), FileStamp::read(file));
    EXPECT_TRUE(f.problems().isEmpty());

    // A file grown past the open limit is not read whole; Reload says why.
    grow(file, DocumentStore::openLimit + 1);
    // The file is one byte over the limit, so even an unedited document ends up as changed instead
    // of being loaded.
    f.store().checkDisk();
    EXPECT_EQ(document->diskState(), DiskState::changed);
    EXPECT_EQ(document->text(), QStringLiteral("y <- 22\nz\n"));
    EXPECT_FALSE(f.store().reload(*document));
    // ASSERT, not EXPECT, because the next lines index into the list. The list was empty before,
    // so this one entry comes from reload().
    ASSERT_EQ(f.problems().size(), 1);
    EXPECT_EQ(f.problems()[0].message, QStringLiteral("\u201Ca.R\u201D is too large to edit."));
    EXPECT_EQ(f.problems()[0].informativeText, QStringLiteral("Vesk opens text files up to 50 MB."));
    EXPECT_EQ(document->diskState(), DiskState::changed);
}

TEST(DocumentStoreDisk, AnEditedScriptIsMarkedChangedUntilTheUserDecides)
{
    DocumentFixture f;
    const QString file = f.write(QStringLiteral("a.R"), "x <- 1\n");
    const std::shared_ptr<EditorDocument> document = f.open(file);
    const std::optional<FileStamp> baseline = document->diskStamp();
    document->setText(QStringLiteral("mine\n"));
    f.write(QStringLiteral("a.R"), "theirs <- 2\n");
    // The second pass matters: had the first check adopted the file's new stamp, the next would
    // find no difference and the conflict would vanish unanswered.
    for (int check = 0; check < 2; ++check) {
        f.store().checkDisk();
        EXPECT_EQ(document->diskState(), DiskState::changed);
        EXPECT_EQ(document->text(), QStringLiteral("mine\n"));
        EXPECT_EQ(document->diskStamp(), baseline);
    }
    // Keep Mine adopts the stamp of the file as it is now but writes nothing. The text therefore
    // still needs saving, and the next check stays quiet about the same version.
    f.store().keepMine(*document);
    EXPECT_EQ(document->diskState(), DiskState::current);
    EXPECT_EQ(document->diskStamp(), FileStamp::read(file));
    EXPECT_TRUE(document->needsSave());
    f.store().checkDisk();
    EXPECT_EQ(document->diskState(), DiskState::current);

    // Reload takes the file; binary content is refused with the reason.
    f.write(QStringLiteral("a.R"), "theirs <- 333\n");
    f.store().checkDisk();
    ASSERT_EQ(document->diskState(), DiskState::changed);
    // Sets up both halves of an autosave, the copy on disk and its name on the document, because a
    // successful reload has to clear both.
    const QString copy = QDir(AutosaveStore::autosaves()).filePath(SessionFiles::autosaveName(document->id()));
    ASSERT_HAS_VALUE(AutosaveStore::write(document->text(), SessionFiles::autosaveName(document->id())));
    document->setAutosaveName(SessionFiles::autosaveName(document->id()));
    EXPECT_TRUE(f.store().reload(*document));
    EXPECT_EQ(document->text(), QStringLiteral("theirs <- 333\n"));
    EXPECT_EQ(document->diskState(), DiskState::current);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(document->autosaveName(), std::nullopt);

    // The reload left the document unedited, so it must be edited again. Otherwise the check would
    // silently skip the binary content, as it does for a clean script.
    document->setText(QStringLiteral("mine again\n"));
    f.write(QStringLiteral("a.R"), QByteArray("\0\0\0\0", 4));
    f.store().checkDisk();
    EXPECT_EQ(document->diskState(), DiskState::changed);
    EXPECT_FALSE(f.store().reload(*document));
    ASSERT_EQ(f.problems().size(), 1);
    EXPECT_EQ(f.problems()[0].message, QStringLiteral("\u201Ca.R\u201D can\u2019t be opened as text."));
    EXPECT_EQ(f.problems()[0].informativeText, QStringLiteral("The file now contains binary data."));
    EXPECT_EQ(document->text(), QStringLiteral("mine again\n"));
    EXPECT_EQ(document->diskState(), DiskState::changed);
}

TEST(DocumentStoreDisk, ADeletedFileKeepsTheTextUntilItComesBack)
{
    DocumentFixture f;
    const QString file = f.write(QStringLiteral("a.R"), "x <- 1\n");
    const std::shared_ptr<EditorDocument> document = f.open(file);
    const std::optional<FileStamp> baseline = document->diskStamp();
    // Must be read before the file is removed, as it is needed to recreate the same stamp.
    const struct timespec modified = modificationTime(file);

    QFile::remove(file);
    f.store().checkDisk();
    EXPECT_EQ(document->diskState(), DiskState::deleted);
    EXPECT_EQ(document->text(), QStringLiteral("x <- 1\n"));
    // The text still equals what was last saved, but with no file on disk it counts as unsaved.
    EXPECT_TRUE(document->needsSave());
    EXPECT_EQ(document->diskStamp(), baseline);

    f.write(QStringLiteral("a.R"), "x <- 1\n");
    // Rewriting the same bytes gives the file a new modification time. The old one has to be
    // restored before the check for the stamp to match the kept baseline.
    setModificationTime(file, modified);
    f.store().checkDisk();
    EXPECT_EQ(document->diskState(), DiskState::current) << "the same stamp is back";
    EXPECT_FALSE(document->needsSave());

    // A folder in its place is no file either.
    QFile::remove(file);
    // Creates a directory at the script's own path, so the path exists and yet the state must be
    // deleted.
    QDir().mkpath(file);
    f.store().checkDisk();
    EXPECT_EQ(document->diskState(), DiskState::deleted);
}

TEST(DocumentStoreDisk, AScriptWithoutABaselineTakesTheFilesStamp)
{
    DocumentFixture f;
    const QString file = f.write(QStringLiteral("a.R"), "x\n");
    const std::shared_ptr<EditorDocument> document = f.open(file);
    // Without a stamp there is nothing to compare with, so the check can't tell that the file
    // changed. It records the present stamp and leaves the text alone.
    document->setDiskStamp(std::nullopt);
    f.write(QStringLiteral("a.R"), "changed meanwhile\n");
    f.store().checkDisk();
    EXPECT_EQ(document->text(), QStringLiteral("x\n")) << "not reloaded";
    EXPECT_EQ(document->diskStamp(), FileStamp::read(file));
}

TEST(DocumentStoreDisk, RevertAsksOnlyWhenThereIsSomethingToRevert)
{
    DocumentFixture f;
    // Two cases with nothing to revert: a script that has no file, and one whose text matches its
    // file. Each revert beeps instead of asking.
    const std::shared_ptr<EditorDocument> untitled = f.store().newScript(QStringLiteral("x"), CodeLanguage::r, {});
    const QString file = f.write(QStringLiteral("a.R"), "saved\n");
    const std::shared_ptr<EditorDocument> document = f.open(file);
    f.store().revert(untitled);
    f.store().revert(document);
    EXPECT_EQ(f.beeps, 2);
    // Sheets appear through the event loop, so events must run before their absence proves
    // anything.
    test::pumpEvents(20);
    EXPECT_TRUE(f.sheets.isEmpty());

    document->setText(QStringLiteral("edited\n"));
    // Answers are indexes into the sheet's buttons: 1 picks Cancel, 0 picks Revert.
    f.sheetAnswers = {1};
    f.store().revert(document);
    ASSERT_TRUE(test::waitUntil([&] { return f.sheets.size() == 1; }));
    EXPECT_EQ(f.sheets[0].message, QStringLiteral("Do you want to revert \u201Ca.R\u201D to the saved version?"));
    EXPECT_EQ(f.sheets[0].informativeText, QStringLiteral("Your current changes will be lost."));
    EXPECT_EQ(f.sheets[0].buttons, (QStringList{"Revert", "Cancel"}));
    EXPECT_EQ(document->text(), QStringLiteral("edited\n"));

    f.sheetAnswers = {0};
    f.store().revert(document);
    // Waits for the text, not the sheet, because the revert happens only after the sheet has been
    // answered.
    ASSERT_TRUE(test::waitUntil([&] { return document->text() == QStringLiteral("saved\n"); }));

    // A deleted file: asked, then told it can't be read.
    QFile::remove(file);
    f.store().checkDisk();
    f.sheetAnswers = {0};
    f.store().revert(document);
    ASSERT_TRUE(test::waitUntil([&] { return f.problems().size() == 1; }));
    EXPECT_EQ(f.problems()[0].message, QStringLiteral("\u201Ca.R\u201D can\u2019t be read."));
    EXPECT_EQ(document->diskState(), DiskState::deleted);
}

TEST(DocumentStoreDisk, MovesFollowFilesAndFoldersByWholeComponents)
{
    DocumentFixture f;
    const std::shared_ptr<EditorDocument> x = f.open(f.write(QStringLiteral("p/a/x.R"), "x"));
    const std::shared_ptr<EditorDocument> y = f.open(f.write(QStringLiteral("p/a/sub/y.R"), "y"));
    // Shares the characters "p/a" with the moved folder but isn't inside it. A plain prefix
    // replacement would turn p/ab.R into p/bb.R.
    const std::shared_ptr<EditorDocument> sibling = f.open(f.write(QStringLiteral("p/ab.R"), "ab"));
    const std::shared_ptr<EditorDocument> untitled = f.store().newScript(QStringLiteral("u"), CodeLanguage::r, {});
    x->setText(QStringLiteral("edited"));
    // Created after the opens and the edit, so it counts only signals from the moves.
    QSignalSpy autosaves(&f.store(), &DocumentStore::autosaveScheduled);

    // Only the URLs are passed; nothing is renamed on disk, so the new paths come from rewriting
    // the documents' own.
    f.store().fileMoved(QUrl::fromLocalFile(f.path(QStringLiteral("p/a"))),
                        QUrl::fromLocalFile(f.path(QStringLiteral("p/b"))));
    EXPECT_EQ(x->path(), f.path(QStringLiteral("p/b/x.R")));
    EXPECT_EQ(y->path(), f.path(QStringLiteral("p/b/sub/y.R")));
    EXPECT_EQ(sibling->path(), f.path(QStringLiteral("p/ab.R")));
    EXPECT_EQ(untitled->url(), std::nullopt);
    EXPECT_EQ(x->text(), QStringLiteral("edited"));
    // One signal for the whole move, although two documents changed path.
    EXPECT_EQ(autosaves.count(), 1);

    f.store().fileMoved(QUrl::fromLocalFile(f.path(QStringLiteral("p/b/x.R"))),
                        QUrl::fromLocalFile(f.path(QStringLiteral("p/renamed.R"))));
    EXPECT_EQ(x->title(), QStringLiteral("renamed.R"));
    f.store().fileMoved(QUrl::fromLocalFile(f.path(QStringLiteral("nothing"))),
                        QUrl::fromLocalFile(f.path(QStringLiteral("else"))));
    // One each for the folder, the single file and the last move, which matched no open document
    // but still schedules an autosave.
    EXPECT_EQ(autosaves.count(), 3);
}
