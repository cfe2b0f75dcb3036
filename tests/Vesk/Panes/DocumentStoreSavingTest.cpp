// Saving scripts to real files, and the question before unsaved scripts go.
#include "DocumentFixture.h"

#include "AtomicFile.h"
#include "Documents/AutosaveStore.h"
#include "Documents/SessionFiles.h"
#include "Documents/TextFileCodec.h"
#include "ValueAssertions.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

using namespace vesk;
using test::DocumentFixture;

namespace {

// Answers in these tests are indices into the buttons. In the alerts with a choice, 0 goes ahead
// and 1 cancels; in the sheets before closing, 0 saves, 1 cancels and 2 drops the changes.
const QString cancel = QStringLiteral("Cancel");
const QString dontSave = QStringLiteral("Don\u2019t Save");

// Gives the script an autosave copy on disk; returns its path.
QString autosave(EditorDocument &document)
{
    // The name is derived from the id of the script, so an untitled script without a path can have
    // a copy too.
    const QString name = SessionFiles::autosaveName(document.id());
    EXPECT_HAS_VALUE(AutosaveStore::write(document.text(), name));
    document.setAutosaveName(name);
    // The edit count ties the copy to the state of the text it was made from. Dropping the changes
    // clears the name and sets this count to -1.
    document.setAutosavedEdits(document.edits());
    return QDir(AutosaveStore::autosaves()).filePath(name);
}

} // namespace

// Each encoding is combined with each line ending: the file is opened, a line is added at the end,
// and the saved bytes are compared with the original ones.
TEST(DocumentStoreSaving, EditedFilesKeepTheirEncodingAndLineEnding)
{
    // The euro sign exists in Windows-1252 but not in ISO Latin 1, so this text suits the first
    // five encodings and the last one needs a text of its own.
    const QString unicode = QStringLiteral("caf\u00e9 <- \"\u20ac\"\nx\n");
    const struct {
        TextFileEncoding encoding;
        QString text;
    } encodings[] = {
        {TextFileEncoding::utf8, unicode},
        {TextFileEncoding::utf8BOM, unicode},
        {TextFileEncoding::utf16LE, unicode},
        {TextFileEncoding::utf16BE, unicode},
        {TextFileEncoding::windows1252, unicode},
        // Only a byte Windows-1252 lacks makes a file ISO Latin 1.
        {TextFileEncoding::latin1, QStringLiteral("caf\u00e9\u0081\nx\n")},
    };
    for (const auto &e : encodings) {
        for (const LineEnding ending : LineEnding::allCases) {
            SCOPED_TRACE(e.encoding.rawValue().toStdString() + " " + ending.rawValue().toStdString());
            DocumentFixture f;
            // The expected bytes come from the same codec that the store is checked against, so a
            // mistake made alike in both directions would go unseen here. The bytes written by
            // hand at the end of the test cover that for UTF-16.
            const QByteArray original = TextFileCodec::encode(e.text, e.encoding, ending).value();
            const QString file = f.write(QStringLiteral("script.R"), original);
            const std::shared_ptr<EditorDocument> document = f.open(file);
            ASSERT_TRUE(document);
            EXPECT_EQ(document->text(), e.text);
            EXPECT_EQ(document->encoding(), e.encoding);
            EXPECT_EQ(document->lineEnding(), ending);

            // The new line goes at the very end so that the original bytes, including a byte order
            // mark, must come back as an exact prefix.
            document->setText(document->text() + QStringLiteral("y <- 2\n"));
            ASSERT_TRUE(f.save(*document, false));
            const QByteArray saved = DocumentFixture::read(file);
            EXPECT_TRUE(saved.startsWith(original)) << "nothing before the edit changed";
            EXPECT_EQ(saved, TextFileCodec::encode(document->text(), e.encoding, ending).value());
            EXPECT_FALSE(document->needsSave());
            // The stamp has to follow the save. With the old one the next save would take the
            // script's own write for a change by another program.
            EXPECT_EQ(document->diskStamp(), FileStamp::read(file));
            EXPECT_TRUE(f.alerts.isEmpty());
        }
    }
    DocumentFixture f;
    // The literal is split after FE because the "a" that follows is a hex digit and would be read
    // as part of the escape. The length of 8 is given because of the zero bytes: two for the mark
    // and two for each of the three characters.
    const QString file = f.write(QStringLiteral("wide.R"), QByteArray("\xff\xfe" "a\0\r\0\n\0", 8));
    const std::shared_ptr<EditorDocument> document = f.open(file);
    document->setText(QStringLiteral("b\n"));
    ASSERT_TRUE(f.save(*document, false));
    // Only the letter differs from the original, so the mark, the byte order and the CRLF all
    // survived an edit that replaced the whole text.
    EXPECT_EQ(DocumentFixture::read(file), QByteArray("\xff\xfe" "b\0\r\0\n\0", 8));
}

TEST(DocumentStoreSaving, TextTheEncodingCannotHoldOffersUTF8)
{
    DocumentFixture f;
    const QByteArray original("caf\xe9\n");
    const QString file = f.write(QStringLiteral("notes.R"), original);
    const std::shared_ptr<EditorDocument> document = f.open(file);
    ASSERT_EQ(document->encoding(), TextFileEncoding::windows1252);
    // The accented letter fits Windows-1252 but the Chinese character does not, so the text cannot
    // be written in the encoding of the file.
    document->setText(QStringLiteral("caf\u00e9 \u4e2d\n"));

    // This is Cancel: the file, the edits and the encoding must all stay as they were.
    f.alertAnswers = {1};
    EXPECT_FALSE(f.save(*document, false));
    ASSERT_EQ(f.alerts.size(), 1);
    EXPECT_EQ(f.alerts[0].message, QStringLiteral("\u201Cnotes.R\u201D can\u2019t be saved as Western (Windows Latin 1)."));
    EXPECT_EQ(f.alerts[0].informativeText,
              QStringLiteral("Some characters can\u2019t be stored in this encoding. Save the file as UTF-8 instead?"));
    EXPECT_EQ(f.alerts[0].buttons, (QStringList{"Save as UTF-8", cancel}));
    EXPECT_EQ(DocumentFixture::read(file), original);
    EXPECT_TRUE(document->needsSave());
    EXPECT_EQ(document->encoding(), TextFileEncoding::windows1252);

    // A write that fails after "Save as UTF-8" leaves the encoding too.
    const QString folder = f.path(QStringLiteral("gone"));
    QDir().mkpath(folder);
    const std::shared_ptr<EditorDocument> elsewhere = f.open(f.write(QStringLiteral("gone/x.R"), original));
    elsewhere->setText(QStringLiteral("\u4e2d"));
    // The folder goes only after the script was opened and edited, so the script is in order and
    // it is the write that finds no place.
    QDir(folder).removeRecursively();
    f.alertAnswers = {0, 0};
    EXPECT_FALSE(f.save(*elsewhere, false));
    // The encoding may change only once the bytes are on disk. If it changed as soon as the user
    // agreed, the script would claim UTF-8 for a file that was never written.
    EXPECT_EQ(elsewhere->encoding(), TextFileEncoding::windows1252);

    f.alertAnswers = {0};
    ASSERT_TRUE(f.save(*document, false));
    // In UTF-8 the single byte E9 becomes C3 A9, and the Chinese character takes the three bytes
    // E4 B8 AD.
    EXPECT_EQ(DocumentFixture::read(file), QByteArray("caf\xc3\xa9 \xe4\xb8\xad\n"));
    EXPECT_EQ(document->encoding(), TextFileEncoding::utf8);
}

// A save that ends in a rename onto the link would replace the link with a plain file and leave
// the target untouched. The target itself has to be replaced, and its permissions carried over, or
// the script would lose its executable bit.
TEST(DocumentStoreSaving, SavesThroughASymbolicLinkKeepingTheTargetsPermissions)
{
    DocumentFixture f;
    const QString target = f.write(QStringLiteral("real/tool.R"), "#!/usr/bin/env Rscript\n");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup);
    // The permissions are read back rather than assumed, so the comparison after the save uses
    // what the file system really stored.
    const QFileDevice::Permissions permissions = QFile::permissions(target);
    const QString link = f.path(QStringLiteral("tool.R"));
    ASSERT_TRUE(QFile::link(target, link));

    const std::shared_ptr<EditorDocument> document = f.open(link);
    document->setText(document->text() + QStringLiteral("cat(1)\n"));
    ASSERT_TRUE(f.save(*document, false));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ(DocumentFixture::read(target), QByteArray("#!/usr/bin/env Rscript\ncat(1)\n"));
    EXPECT_EQ(QFile::permissions(target), permissions);
    // The script keeps the path the user opened, not the target it leads to.
    EXPECT_EQ(document->path(), link);
}

TEST(DocumentStoreSaving, AFailedSaveChangesNothing)
{
    DocumentFixture f;
    const QByteArray original("x <- 1\n");
    // The script lives in a subfolder so that the listing of the top folder at the end shows only
    // what belongs there.
    const QString file = f.write(QStringLiteral("project/a.R"), original);
    const std::shared_ptr<EditorDocument> document = f.open(file);
    document->setText(QStringLiteral("x <- 2\n"));
    const std::optional<FileStamp> stamp = document->diskStamp();

    // A plain file stands where the path expects a folder, which gives a different cause, and
    // message, from a folder that is missing.
    const QString blocked = f.write(QStringLiteral("blocker"), "a file, not a folder");
    struct Case {
        const char *name;
        QString target;
        QString message;
    };
    const Case cases[] = {
        {"missing folder", f.path(QStringLiteral("missing/a.R")),
         QStringLiteral("\u201Ca.R\u201D couldn\u2019t be saved: its folder doesn\u2019t exist.")},
        {"parent is a file", blocked + QStringLiteral("/a.R"),
         QStringLiteral("\u201Ca.R\u201D couldn\u2019t be saved: part of its path isn\u2019t a folder.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Alerts pile up in the fixture, so they are cleared for each case to keep the count of
        // one meaningful.
        f.alerts.clear();
        f.panelAnswers = {c.target};
        // This is Save As, with the bad target as the answer of the panel. The script must not
        // take over the new path before the write has succeeded, so its path, stamp and edits are
        // compared with the old ones.
        EXPECT_FALSE(f.save(*document, true));
        ASSERT_EQ(f.alerts.size(), 1);
        EXPECT_EQ(f.alerts[0].message, c.message);
        EXPECT_EQ(f.alerts[0].informativeText, QStringLiteral("Your changes are still here."));
        EXPECT_FALSE(QFileInfo::exists(c.target));
        EXPECT_EQ(document->path(), file);
        EXPECT_TRUE(document->needsSave());
        EXPECT_EQ(document->diskStamp(), stamp);
        EXPECT_EQ(DocumentFixture::read(file), original);
    }
    EXPECT_FALSE(DocumentStore::write("x", f.path(QStringLiteral("missing/b.R"))).has_value());
    // Hidden files are listed as well, since a temporary file may have a name that starts with a
    // dot. The preferences file is there besides the blocker, and folders are left out by the
    // filter.
    EXPECT_EQ(QDir(f.folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"blocker", "preferences.json"}))
        << "no temporary file left behind";
}

// A disk that fills up while the file is written: the file keeps its old
// bytes, the script its edits and its "edited" state, and the user hears
// why.
TEST(DocumentStoreSaving, ASaveOntoAFullDiskKeepsTheFileAndTheEdits)
{
    DocumentFixture f;
    const QByteArray original("x <- 1\n");
    const QString file = f.write(QStringLiteral("project/full.R"), original);
    const std::shared_ptr<EditorDocument> document = f.open(file);
    document->setText(QStringLiteral("x <- 1\ny <- 2\n"));
    const std::optional<FileStamp> stamp = document->diskStamp();
    // Each step is made to fail in turn. The target is replaced only by the rename, so after a
    // failure in any of the three its old bytes must still be there.
    for (const AtomicFile::Step step : {AtomicFile::Step::write, AtomicFile::Step::sync, AtomicFile::Step::rename}) {
        SCOPED_TRACE(int(step));
        f.alerts.clear();
        // The seam returns an error number to make a step fail and 0 to let it run. It matches the
        // target too, so atomic writes of other files are not disturbed.
        AtomicFile::setSeam([step, file](AtomicFile::Step at, const QString &target) {
            return at == step && target == file ? ENOSPC : 0;
        });
        EXPECT_FALSE(f.save(*document, false));
        // The seam is set on the class rather than on one file, so it is removed right after the
        // save and before an assertion can end the test.
        AtomicFile::setSeam({});
        ASSERT_EQ(f.alerts.size(), 1);
        EXPECT_EQ(f.alerts[0].message, QStringLiteral("\u201Cfull.R\u201D couldn\u2019t be saved: the disk is full."));
        EXPECT_EQ(f.alerts[0].informativeText,
                  QStringLiteral("The file on disk is as it was, and your changes are still here."));
        EXPECT_EQ(DocumentFixture::read(file), original);
        EXPECT_TRUE(document->needsSave());
        // The saved text is the baseline that edits are judged against. Moving it on a failed save
        // would make the script look saved.
        EXPECT_EQ(document->savedText(), QString::fromUtf8(original));
        EXPECT_EQ(document->diskStamp(), stamp);
        EXPECT_EQ(QDir(f.path(QStringLiteral("project"))).entryList(QDir::Files | QDir::Hidden), QStringList{"full.R"});
    }
    // Room again: the same save goes through.
    EXPECT_TRUE(f.save(*document, false));
    EXPECT_EQ(DocumentFixture::read(file), QByteArray("x <- 1\ny <- 2\n"));
    EXPECT_FALSE(document->needsSave());
}

TEST(DocumentStoreSaving, AFileChangedOnDiskIsOnlyReplacedWhenTheUserAgrees)
{
    DocumentFixture f;
    const QString file = f.write(QStringLiteral("a.R"), "mine <- 1\n");
    const std::shared_ptr<EditorDocument> document = f.open(file);
    document->setText(QStringLiteral("mine <- 2\n"));
    // The store is not told of this write and checkDisk is not called, so the save itself has to
    // compare the file with the stamp taken on opening.
    f.write(QStringLiteral("a.R"), "theirs <- 100\n");

    f.alertAnswers = {1};
    EXPECT_FALSE(f.save(*document, false));
    ASSERT_EQ(f.alerts.size(), 1);
    EXPECT_EQ(f.alerts[0].message, QStringLiteral("\u201Ca.R\u201D changed on disk."));
    EXPECT_EQ(f.alerts[0].buttons, (QStringList{"Save Anyway", cancel}));
    EXPECT_EQ(DocumentFixture::read(file), QByteArray("theirs <- 100\n"));

    // Going ahead replaces the other program's text and also makes the file's new state the
    // baseline for the next save.
    f.alertAnswers = {0};
    ASSERT_TRUE(f.save(*document, false));
    EXPECT_EQ(DocumentFixture::read(file), QByteArray("mine <- 2\n"));

    // Keep Mine makes the file's new state the baseline: no question.
    f.write(QStringLiteral("a.R"), "theirs again\n");
    document->setText(QStringLiteral("mine <- 3\n"));
    f.store().keepMine(*document);
    ASSERT_TRUE(f.save(*document, false));
    // The two alerts are those from the Cancel and the Save Anyway above, so nothing was asked
    // after keepMine.
    EXPECT_EQ(f.alerts.size(), 2);

    // A deleted file is written again without a question.
    QFile::remove(file);
    f.store().checkDisk();
    // The text equals what was saved last. The script needs saving only because checkDisk found
    // its file gone.
    EXPECT_TRUE(document->needsSave());
    ASSERT_TRUE(f.save(*document, false));
    EXPECT_EQ(DocumentFixture::read(file), QByteArray("mine <- 3\n"));
    EXPECT_EQ(document->diskState(), DiskState::current);
    EXPECT_EQ(f.alerts.size(), 2);
}

TEST(DocumentStoreSaving, TheSavePanelOffersANameAndAFolder)
{
    DocumentFixture f;
    const QString project = f.path(QStringLiteral("project"));
    QDir().mkpath(project);
    const QString file = f.write(QStringLiteral("elsewhere/old.R"), "x\n");
    const std::shared_ptr<EditorDocument> untitled = f.store().newScript(QStringLiteral("a"), CodeLanguage::r, {});
    const std::shared_ptr<EditorDocument> second = f.store().newScript(QStringLiteral("b"), CodeLanguage::r, {});
    const std::shared_ptr<EditorDocument> report =
        f.store().newScript(QStringLiteral("c"), CodeLanguage::rMarkdown, QStringLiteral("report.Rmd"));
    // A name from an older session, or an agent, that names a path.
    const std::shared_ptr<EditorDocument> climbing =
        f.store().newScript(QStringLiteral("d"), CodeLanguage::r, QStringLiteral("../../../x/escaped.R"));
    const std::shared_ptr<EditorDocument> existing = f.open(file);

    // No panel answer is queued, so each panel counts as cancelled and each save returns false.
    // These calls serve to record the name and folder that were offered.
    EXPECT_FALSE(f.save(*untitled, false));
    EXPECT_FALSE(f.save(*existing, true));
    // The project is set between the saves, so the first two panels show the folders offered
    // without one.
    f.workspace->setProjectURL(QUrl::fromLocalFile(project));
    EXPECT_FALSE(f.save(*untitled, false));
    EXPECT_FALSE(f.save(*second, false));
    EXPECT_FALSE(f.save(*report, false));
    EXPECT_FALSE(f.save(*existing, true));
    EXPECT_FALSE(f.save(*climbing, false));
    // The entries follow the order of the saves above. Without a project an untitled script gets
    // no folder and old.R gets its own; with one, each gets the project folder, even old.R, which
    // lies elsewhere. Of the climbing name only the last part is kept, so it cannot lead out of
    // the folder.
    const QList<DocumentPlatform::SavePanel> expected = {
        {QStringLiteral("Untitled.R"), std::nullopt},
        {QStringLiteral("old.R"), f.path(QStringLiteral("elsewhere"))},
        {QStringLiteral("Untitled.R"), project},
        {QStringLiteral("Untitled 2.R"), project},
        {QStringLiteral("report.Rmd"), project},
        {QStringLiteral("old.R"), project},
        {QStringLiteral("escaped.R"), project},
    };
    // The count has to be asserted first, because the loop indexes the recorded panels and would
    // run past the end of a shorter list.
    ASSERT_EQ(f.panels.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.panels[i].name, expected[i].name);
        EXPECT_EQ(f.panels[i].folder, expected[i].folder);
    }
    EXPECT_TRUE(untitled->needsSave()) << "a cancelled panel saves nothing";

    // Save As onto another path: the panel's own question is the only one.
    f.write(QStringLiteral("elsewhere/old.R"), "changed by another program\n");
    // The "/./" in the answer checks that the path is cleaned before it is stored, since the
    // script and the recent files are compared with the plain form.
    const QString copy = project + QStringLiteral("/./copy.R");
    f.panelAnswers = {copy};
    QSignalSpy autosaves(&f.store(), &DocumentStore::autosaveScheduled);
    ASSERT_TRUE(f.save(*existing, true));
    // The old file was changed on disk just before, but this save writes to another one, so the
    // question about a changed file does not apply.
    EXPECT_TRUE(f.alerts.isEmpty());
    EXPECT_EQ(existing->path(), project + QStringLiteral("/copy.R"));
    EXPECT_EQ(existing->title(), QStringLiteral("copy.R"));
    EXPECT_EQ(f.preferences.recentFiles().first(), project + QStringLiteral("/copy.R"));
    EXPECT_EQ(autosaves.count(), 1);
}

TEST(DocumentStoreSaving, SaveAllStopsAtTheFirstSaveThatDoesNotHappen)
{
    DocumentFixture f;
    const std::shared_ptr<EditorDocument> first = f.open(f.write(QStringLiteral("a.R"), "a\n"));
    const std::shared_ptr<EditorDocument> second = f.store().newScript(QString(), CodeLanguage::r, {});
    // The untitled tab is empty, and while selected it would be replaced by the next file opened.
    // Selecting a.R first keeps it in place.
    f.store().setSelectedID(first->id());
    const std::shared_ptr<EditorDocument> third = f.open(f.write(QStringLiteral("d.R"), "d\n"));
    f.open(f.write(QStringLiteral("c.R"), "c\n"));
    f.store().saveAll();
    // An empty untitled script does not count as unsaved, so there is nothing to do and the store
    // beeps.
    EXPECT_EQ(f.beeps, 1) << "nothing to save";
    EXPECT_EQ(f.titles(), (QStringList{"a.R", "Untitled", "d.R", "c.R"}));

    first->setText(QStringLiteral("a2\n"));
    second->setText(QStringLiteral("b\n"));
    third->setText(QStringLiteral("c2\n"));
    // The scripts are taken in tab order. The file a.R is saved, the untitled script brings up a
    // panel that is cancelled, and d.R behind it is not reached.
    f.store().saveAll();
    EXPECT_FALSE(first->needsSave());
    EXPECT_EQ(f.store().selectedID(), second->id()) << "selected before its panel";
    EXPECT_EQ(f.panels.size(), 1);
    EXPECT_TRUE(third->needsSave());

    f.panelAnswers = {f.path(QStringLiteral("b.R"))};
    // The second run skips a.R, which is saved by now, takes the queued path for the untitled
    // script and goes on to d.R.
    f.store().saveAll();
    EXPECT_FALSE(second->needsSave());
    EXPECT_FALSE(third->needsSave());
    EXPECT_EQ(DocumentFixture::read(f.path(QStringLiteral("d.R"))), QByteArray("c2\n"));
}

// A full disk (or a quota) refuses some files: the others are still saved,
// and one alert names every file that was not, with its cause; the review
// before closing then keeps the window.
TEST(DocumentStoreSaving, SaveAllNamesEveryFileItCouldNotSave)
{
    DocumentFixture f;
    QList<std::shared_ptr<EditorDocument>> scripts;
    for (const char *name : {"a.R", "b.R", "c.R", "d.R"}) {
        scripts.append(f.open(f.write(QString::fromLatin1(name), "old\n")));
        scripts.last()->setText(QStringLiteral("new\n"));
    }
    QHash<QString, int> failing{{QStringLiteral("a.R"), ENOSPC}, {QStringLiteral("c.R"), ENOSPC}};
    // The table is captured by reference, so filling it anew further down changes what fails
    // without setting another seam. Files not in it get 0 and are written normally.
    AtomicFile::setSeam([&](AtomicFile::Step at, const QString &target) {
        return at == AtomicFile::Step::write ? failing.value(QFileInfo(target).fileName(), 0) : 0;
    });
    f.store().saveAll();
    ASSERT_EQ(f.alerts.size(), 1);
    // Both files failed for the same reason, so the message can give it once for the two of them.
    EXPECT_EQ(f.alerts[0].message, QStringLiteral("\u201Ca.R\u201D and \u201Cc.R\u201D couldn\u2019t be saved: the disk is full."));
    EXPECT_EQ(f.alerts[0].informativeText,
              QStringLiteral("The files on disk are as they were, and your changes are still here."));
    const QList<bool> unsaved{true, false, true, false};
    for (qsizetype i = 0; i < scripts.size(); ++i) {
        // A failed file does not stop the run, unlike a cancelled panel: b.R is saved after a.R
        // failed, and d.R after c.R.
        EXPECT_EQ(scripts[i]->needsSave(), unsaved[i]) << i;
        EXPECT_EQ(DocumentFixture::read(scripts[i]->path()), unsaved[i] ? QByteArray("old\n") : QByteArray("new\n"));
    }

    // Causes of their own are each told; the review's Save All keeps the
    // window open.
    scripts[1]->setText(QStringLiteral("newer\n"));
    // A full disk and a used-up quota are different causes, so the message names only the files
    // and the details give a line to each.
    failing = {{QStringLiteral("a.R"), ENOSPC}, {QStringLiteral("c.R"), EDQUOT}};
    f.alerts.clear();
    f.sheetAnswers = {0};
    std::optional<bool> result;
    f.store().reviewUnsaved(scripts, [&](bool proceed) { result = proceed; });
    AtomicFile::setSeam({});
    // The comparison with an optional also proves that the callback ran, since an empty one does
    // not equal false.
    EXPECT_EQ(result, false);
    ASSERT_EQ(f.alerts.size(), 1);
    EXPECT_EQ(f.alerts[0].message, QStringLiteral("\u201Ca.R\u201D and \u201Cc.R\u201D couldn\u2019t be saved."));
    EXPECT_EQ(f.alerts[0].informativeText,
              QStringLiteral("\u201Ca.R\u201D: the disk is full.\n\u201Cc.R\u201D: your disk quota is used up.\n"
                             "The files on disk are as they were, and your changes are still here."));
    // The file b.R was saved although the review as a whole reports false: what could be written
    // stays written.
    EXPECT_EQ(DocumentFixture::read(scripts[1]->path()), QByteArray("newer\n"));
}

TEST(DocumentStoreSaving, TheReviewNamesWhatWouldBeLost)
{
    DocumentFixture f;
    const std::shared_ptr<EditorDocument> clean1 = f.open(f.write(QStringLiteral("a.R"), "a\n"));
    const std::shared_ptr<EditorDocument> clean2 = f.open(f.write(QStringLiteral("b.R"), "b\n"));
    std::optional<bool> result;
    // With nothing to lose the callback gets true without a sheet being shown.
    f.store().reviewUnsaved({clean1, clean2}, [&](bool proceed) { result = proceed; });
    EXPECT_EQ(result, true);
    EXPECT_TRUE(f.sheets.isEmpty());

    const std::shared_ptr<EditorDocument> edited = f.open(f.write(QStringLiteral("edited.R"), "e\n"));
    edited->setText(QStringLiteral("e2\n"));
    const std::shared_ptr<EditorDocument> deleted = f.open(f.write(QStringLiteral("deleted.R"), "d\n"));
    QFile::remove(deleted->path());
    // The removal alone does not change the script. This check marks it as deleted, which brings
    // it into the review and selects the wording used for a single deleted file.
    f.store().checkDisk();
    const std::shared_ptr<EditorDocument> untitled = f.store().newScript(QStringLiteral("u"), CodeLanguage::r, {});

    f.sheetAnswers = {1, 1, 1};
    // Two scripts are passed but only one is unsaved, so the sheet uses the wording for one
    // document and names it.
    f.store().reviewUnsaved({clean1, edited}, [](bool) {});
    f.store().reviewUnsaved({deleted}, [](bool) {});
    // The value left from the first review is cleared so that it cannot be mistaken for the answer
    // to this one.
    result.reset();
    f.store().reviewUnsaved({edited, clean1, deleted, untitled}, [&](bool proceed) { result = proceed; });
    EXPECT_EQ(result, false) << "Cancel";
    ASSERT_EQ(f.sheets.size(), 3);
    EXPECT_EQ(f.sheets[0].message, QStringLiteral("Do you want to save the changes you made to \u201Cedited.R\u201D?"));
    EXPECT_EQ(f.sheets[0].informativeText, QStringLiteral("Your changes will be lost if you don\u2019t save them."));
    EXPECT_EQ(f.sheets[0].buttons, (QStringList{"Save", cancel, dontSave}));
    EXPECT_EQ(f.sheets[1].message, QStringLiteral("\u201Cdeleted.R\u201D was deleted. Do you want to save it again?"));
    EXPECT_EQ(f.sheets[1].informativeText, QStringLiteral("Its text will be lost if you don\u2019t save it."));
    // Four scripts were passed; the clean one is left out of the count, while the deleted and the
    // untitled one are in it.
    EXPECT_EQ(f.sheets[2].message, QStringLiteral("Do you want to save the changes you made to 3 documents?"));
    EXPECT_EQ(f.sheets[2].buttons, (QStringList{"Save All", cancel, dontSave}));
    EXPECT_EQ(edited->text(), QStringLiteral("e2\n")) << "Cancel changes nothing";
    EXPECT_TRUE(untitled->needsSave());
}

TEST(DocumentStoreSaving, TheReviewSavesOrDropsTheChanges)
{
    DocumentFixture f;
    const std::shared_ptr<EditorDocument> edited = f.open(f.write(QStringLiteral("edited.R"), "e\n"));
    edited->setText(QStringLiteral("e2\n"));
    const std::shared_ptr<EditorDocument> untitled = f.store().newScript(QStringLiteral("u"), CodeLanguage::r, {});
    // The autosave copy is made by hand so the test can see whether dropping the changes removes
    // it as well.
    const QString copy = autosave(*untitled);
    ASSERT_TRUE(QFile::exists(copy));

    std::optional<bool> result;
    f.sheetAnswers = {2};
    f.store().reviewUnsaved({edited, untitled}, [&](bool proceed) { result = proceed; });
    EXPECT_EQ(result, true) << "Don\u2019t Save";
    // Dropping the changes returns a script to its last saved text. For an untitled script that is
    // the empty text.
    EXPECT_EQ(edited->text(), QStringLiteral("e\n"));
    EXPECT_EQ(untitled->text(), QString());
    // The copy on disk goes together with the record of it in the script; otherwise the text the
    // user gave up would live on in a file.
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(untitled->autosaveName(), std::nullopt);
    EXPECT_EQ(untitled->autosavedEdits(), -1);

    edited->setText(QStringLiteral("e3\n"));
    untitled->setText(QStringLiteral("u3\n"));
    f.sheetAnswers = {0};
    // An empty optional stands for a cancelled panel. The script with a file needs no panel and is
    // saved before this one is asked for.
    f.panelAnswers = {std::nullopt};
    result.reset();
    f.store().reviewUnsaved({edited, untitled}, [&](bool proceed) { result = proceed; });
    EXPECT_EQ(result, false) << "a save that does not happen keeps the window open";
    EXPECT_EQ(DocumentFixture::read(edited->path()), QByteArray("e3\n")) << "saved before the cancelled one";
    EXPECT_EQ(f.store().selectedID(), untitled->id());

    f.sheetAnswers = {0};
    f.panelAnswers = {f.path(QStringLiteral("u.R"))};
    result.reset();
    // Only the untitled script is still unsaved, as edited.R was written in the round before. Its
    // panel now gets a path, so the review can finish.
    f.store().reviewUnsaved({edited, untitled}, [&](bool proceed) { result = proceed; });
    EXPECT_EQ(result, true);
    EXPECT_EQ(DocumentFixture::read(f.path(QStringLiteral("u.R"))), QByteArray("u3\n"));
}

TEST(DocumentStoreSaving, ClosingAnUnsavedScriptAsksFirst)
{
    DocumentFixture f;
    const std::shared_ptr<EditorDocument> a = f.open(f.write(QStringLiteral("a.R"), "a\n"));
    const std::shared_ptr<EditorDocument> b = f.open(f.write(QStringLiteral("b.R"), "b\n"));
    a->setText(QStringLiteral("a2\n"));
    // The tab being closed is not the selected one. The store selects it first, so the user sees
    // the script the question is about.
    f.store().close(OpenItem(a));
    EXPECT_EQ(f.store().selectedID(), a->id()) << "the tab in question is shown";
    // No sheet answer is queued, so the sheet is held open until the test answers it. The wait
    // allows for a sheet that comes up only after close has returned.
    ASSERT_TRUE(test::waitUntil([&] { return !f.heldSheets.isEmpty(); }));
    EXPECT_EQ(f.sheets.last().message, QStringLiteral("Do you want to save the changes you made to \u201Ca.R\u201D?"));

    // Another close while the question is up only beeps.
    b->setText(QStringLiteral("b2\n"));
    f.store().close(OpenItem(b));
    EXPECT_EQ(f.beeps, 1);
    EXPECT_EQ(f.sheets.size(), 1);

    // The held sheet is a callback that takes the index of a button; 1 is Cancel.
    f.heldSheets.takeFirst()(1);
    EXPECT_EQ(f.titles(), (QStringList{"a.R", "b.R"})) << "Cancel keeps the tab";
    EXPECT_EQ(f.store().selectedID(), a->id());
    EXPECT_EQ(a->text(), QStringLiteral("a2\n"));

    f.sheetAnswers = {2};
    f.store().close(OpenItem(a));
    // The answer is queued this time, but the tab may go only after close has returned, so the
    // test waits for the item to disappear.
    ASSERT_TRUE(test::waitUntil([&] { return f.store().items().size() == 1; }));
    EXPECT_EQ(f.selectedTitle(), QStringLiteral("b.R"));
    // The edits were dropped, so the file still has the text it was opened with.
    EXPECT_EQ(DocumentFixture::read(f.path(QStringLiteral("a.R"))), QByteArray("a\n"));

    // The first button saves and then closes. The earlier cancelled question must not block this
    // one.
    f.sheetAnswers = {0};
    f.store().close(OpenItem(b));
    ASSERT_TRUE(test::waitUntil([&] { return f.store().items().isEmpty(); }));
    EXPECT_EQ(DocumentFixture::read(f.path(QStringLiteral("b.R"))), QByteArray("b2\n"));
    EXPECT_EQ(f.store().selectedID(), std::nullopt);
}

TEST(DocumentStoreSaving, AnswersGivenLaterCompleteTheSaveThroughItsContinuation)
{
    DocumentFixture f;
    f.holdAlerts = true;
    f.holdSavePanels = true;
    // Each held answer is given from a later turn of the test's own event
    // loop; the save must never run a loop of its own while it waits.
    QEventLoop loop;
    std::optional<bool> saved;
    // The level starts at -1, which no running loop has. The test's own loop counts as 1, and a
    // loop started inside the save would make it 2 or more.
    int loopLevelAtCompletion = -1;
    const auto completion = [&](bool written) {
        saved = written;
        loopLevelAtCompletion = QThread::currentThread()->loopLevel();
        loop.quit();
    };
    // The answer is captured by value because this helper has returned before the timer fires; the
    // list of held questions belongs to the fixture and can be held by reference. A zero timer
    // fires only once the loop runs.
    const auto answerLater = [&](auto &held, auto answer) {
        QTimer::singleShot(0, &loop, [&held, answer] {
            ASSERT_EQ(held.size(), 1);
            held.takeFirst()(answer);
        });
    };

    // A file changed on disk (the overwrite question), with text its
    // encoding cannot hold (the encoding question).
    const QString file = f.write(QStringLiteral("notes.R"), "caf\xe9\n");
    const std::shared_ptr<EditorDocument> document = f.open(file);
    document->setText(QStringLiteral("caf\u00e9 \u4e2d\n"));
    // The file is rewritten behind the store's back, so this one save has to ask two questions:
    // first whether to overwrite, then about the encoding.
    f.write(QStringLiteral("notes.R"), "changed elsewhere\n");
    f.store().save(*document, false, completion);
    // This tests whether the optional holds a value at all, that is, whether the completion has
    // run, and not what it reported.
    EXPECT_FALSE(saved) << "save() returns while the question waits";
    ASSERT_EQ(f.alerts.size(), 1);
    EXPECT_EQ(f.alerts[0].buttons.first(), QStringLiteral("Save Anyway"));
    answerLater(f.heldAlerts, 0);
    // This timer is started after the one that answers the overwrite question. It starts another
    // in turn, so the check below runs a turn later, when the second question must be up.
    QTimer::singleShot(0, &loop, [&] {
        // By now the overwrite answer has been given: the encoding question
        // waits in its turn.
        QTimer::singleShot(0, &loop, [&] {
            ASSERT_EQ(f.alerts.size(), 2);
            EXPECT_EQ(f.alerts[1].buttons.first(), QStringLiteral("Save as UTF-8"));
            EXPECT_FALSE(saved);
            answerLater(f.heldAlerts, 0);
        });
    });
    // A guard against hanging: if an answer or the completion never comes, the loop ends after
    // thirty seconds and the assertion below fails. It stays armed for the later runs of the loop
    // too.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(saved, std::optional<bool>(true));
    EXPECT_EQ(loopLevelAtCompletion, 1) << "completed in the test's loop, not a nested one";
    EXPECT_EQ(DocumentFixture::read(file), QByteArray("caf\xc3\xa9 \xe4\xb8\xad\n"));
    EXPECT_EQ(document->encoding(), TextFileEncoding::utf8);
    EXPECT_FALSE(document->needsSave());

    // The save panel of an untitled script, answered later.
    saved.reset();
    const std::shared_ptr<EditorDocument> untitled =
        f.store().newScript(QStringLiteral("x <- 1\n"), CodeLanguage::r, std::nullopt);
    f.store().save(*untitled, false, completion);
    EXPECT_FALSE(saved);
    ASSERT_EQ(f.savePanels.size(), 1);
    const QString target = f.path(QStringLiteral("later.R"));
    answerLater(f.heldSavePanels, std::optional<QString>(target));
    loop.exec();
    ASSERT_EQ(saved, std::optional<bool>(true));
    EXPECT_EQ(loopLevelAtCompletion, 1);
    EXPECT_EQ(DocumentFixture::read(target), QByteArray("x <- 1\n"));
    EXPECT_EQ(untitled->path(), QFileInfo(target).absoluteFilePath());

    // A script closed while its panel waits completes unsaved.
    saved.reset();
    std::shared_ptr<EditorDocument> gone =
        f.store().newScript(QStringLiteral("y <- 2\n"), CodeLanguage::r, std::nullopt);
    f.store().save(*gone, true, completion);
    // Putting the scripts away drops the store's reference and the next line drops the test's own.
    // The pending save must cope with a script that no longer exists when its answer arrives.
    f.store().putAway(true);
    gone.reset();
    answerLater(f.heldSavePanels, std::optional<QString>(f.path(QStringLiteral("never.R"))));
    loop.exec();
    // The completion still has to run, with false, because a caller may be waiting for it. The
    // chosen path is ignored and no file appears there.
    EXPECT_EQ(saved, std::optional<bool>(false));
    EXPECT_FALSE(QFileInfo::exists(f.path(QStringLiteral("never.R"))));
}
