// The document session of a project: what a session file and its autosave
// copies bring back, who may restore and write them, and when they are
// written. Each test has a project folder of its own, so its session file
// is its own; only one test uses the no-project session.
#include "DocumentFixture.h"

#include "AtomicFile.h"
#include "Documents/AutosaveStore.h"
#include "Documents/FileMover.h"
#include "Documents/SessionFiles.h"
#include "Editor/EditorSession.h"
#include "Panes/FileOperations.h"
#include "Panes/SessionClaims.h"
#include "App/ProposalReview.h"

#include "Documents/SessionLock.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

#include <unistd.h>

using namespace vesk;
using test::DocumentFixture;

namespace {

struct Session : DocumentFixture {
    QString project = path(QStringLiteral("project"));

    explicit Session(bool onProject = true)
    {
        QDir().mkpath(project);
        if (onProject)
            workspace->setProjectURL(QUrl::fromLocalFile(project));
        store().setAutosaveDelayMs(50);
    }
    ~Session()
    {
        store().endSession();
        // The test location outlives the test: leave nothing of it there.
        for (const std::shared_ptr<EditorDocument> &document : store().scripts()) {
            if (document->autosaveName())
                AutosaveStore::remove(*document->autosaveName());
        }
        QFile::remove(AutosaveStore::sessionFilePath(key()));
    }

    QString key() const { return SessionFiles::key(project); }
    std::optional<SessionState> stored() const { return stored(key()); }
    static std::optional<SessionState> stored(const QString &key)
    {
        return SessionState::decode(read(AutosaveStore::sessionFilePath(key)));
    }
    void storeSession(const SessionState &state) const { EXPECT_HAS_VALUE(AutosaveStore::writeSession(state, key())); }
    std::shared_ptr<EditorDocument> script(const QString &title)
    {
        for (const std::shared_ptr<EditorDocument> &document : DocumentFixture::store().scripts()) {
            if (document->title() == title)
                return document;
        }
        return nullptr;
    }
    void edit(EditorDocument &document, const QString &text)
    {
        document.storeEditedText(text);
        DocumentFixture::store().scheduleAutosave();
    }
};

QString autosave(const QString &name)
{
    return QDir(AutosaveStore::autosaves()).filePath(name);
}

QString newAutosave(const QString &text)
{
    const QString name = SessionFiles::autosaveName(QUuid::createUuid());
    EXPECT_HAS_VALUE(AutosaveStore::write(text, name));
    return name;
}

SessionState::Tab fileTab(const QString &path, std::optional<QString> autosave = std::nullopt,
                          std::optional<FileStamp> stamp = std::nullopt)
{
    SessionState::Tab tab;
    tab.path = path;
    tab.autosave = std::move(autosave);
    tab.stamp = stamp;
    return tab;
}

SessionState::Tab untitledTab(std::optional<QString> autosave, int index, std::optional<QString> name = {})
{
    SessionState::Tab tab;
    tab.autosave = std::move(autosave);
    tab.untitledIndex = index;
    tab.suggestedName = std::move(name);
    return tab;
}

// The project's session file names one unsaved untitled script, "held <- 1";
// the name of its copy.
QString storeDraftOfTheProject(const Session &s)
{
    const QString copy = newAutosave(QStringLiteral("held <- 1\n"));
    SessionState state;
    state.tabs = {untitledTab(copy, 1)};
    s.storeSession(state);
    return copy;
}

} // namespace

// arguments: the lock folder and a session key. Another Vesk process of the
// user: it owns the key, says "held" and waits to be killed.
VESK_TEST_STANDIN(other_vesk)
{
    const Result<std::optional<SessionLock::Holder>> taken = SessionLock::acquire(arguments.value(0), arguments.value(1));
    if (!taken || *taken)
        return 2;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    ::pause();
    return 0;
}

TEST(DocumentSession, AFirstSessionOrAnUnreadableFileIsWrittenAtOnce)
{
    Session s;
    QFile::remove(AutosaveStore::sessionFilePath(s.key()));
    s.store().beginSession();
    EXPECT_EQ(s.store().sessionKey(), s.key());
    EXPECT_EQ(s.stored(), SessionState{});
    s.store().endSession();

    QDir().mkpath(AutosaveStore::sessions());
    QFile bad(AutosaveStore::sessionFilePath(s.key()));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"tabs\": [");
    bad.close();
    s.store().beginSession();
    EXPECT_TRUE(s.titles().isEmpty());
    EXPECT_EQ(s.stored(), SessionState{});
}

TEST(DocumentSession, EachTabComesBackAsItsFileAndAutosaveAllow)
{
    Session s;
    const QString usable = s.write(QStringLiteral("project/usable.R"), "u <- 1\n");
    const QString same = s.write(QStringLiteral("project/same.R"), "s <- 1\n");
    const QString moved = s.write(QStringLiteral("project/moved.R"), "m <- 1\n");
    const QString binary = s.write(QStringLiteral("project/binary.R"), QByteArray("\0\0\0\0", 4));
    const FileStamp movedStamp = *FileStamp::read(moved);
    const FileStamp oldStamp{movedStamp.modified.value_or(0) - 100, movedStamp.size};

    const QString sameCopy = newAutosave(QStringLiteral("s <- 1\n"));
    const QString orphan = newAutosave(QStringLiteral("lost\n"));
    SessionState state;
    state.tabs = {
        untitledTab(std::nullopt, 1),                                              // 0 dropped
        untitledTab(newAutosave(QString()), 2),                                    // 1 dropped: empty
        untitledTab(newAutosave(QStringLiteral("draft\n")), 7, QStringLiteral("draft.R")), // 2
        fileTab(s.path(QStringLiteral("project/none.R"))),                         // 3 dropped
        fileTab(s.path(QStringLiteral("project/none2.R")), newAutosave(QStringLiteral("kept\n")), oldStamp), // 4
        fileTab(usable, QStringLiteral("0E3F8B70-0000-4000-8000-000000000000.txt")), // 5 names a missing copy
        fileTab(same, sameCopy),                                                   // 6
        fileTab(usable + QStringLiteral("/../usable2.R"), newAutosave(QStringLiteral("mine\n")), movedStamp), // 7 missing
        fileTab(moved, newAutosave(QStringLiteral("m <- 2\n")), movedStamp),       // 8 same stamp
        fileTab(binary, newAutosave(QStringLiteral("text again\n"))),              // 9 not text
        fileTab(s.path(QStringLiteral("project/bad.R")), QStringLiteral("../") + orphan), // 10 dropped: bad name
    };
    state.tabs[8].breakpoints = QList<int>{2, 5};
    state.selectedIndex = 0;
    s.storeSession(state);

    s.store().beginSession();
    EXPECT_EQ(s.titles(), (QStringList{"draft.R", "none2.R", "usable.R", "same.R", "usable2.R", "moved.R", "binary.R"}));

    const auto draft = s.script(QStringLiteral("draft.R"));
    EXPECT_EQ(draft->text(), QStringLiteral("draft\n"));
    EXPECT_TRUE(draft->needsSave());
    EXPECT_EQ(draft->untitledIndex(), 7);

    const auto none2 = s.script(QStringLiteral("none2.R"));
    EXPECT_EQ(none2->text(), QStringLiteral("kept\n"));
    EXPECT_EQ(none2->diskState(), DiskState::deleted);
    EXPECT_EQ(none2->diskStamp(), oldStamp);
    EXPECT_HAS_VALUE(none2->autosaveName());

    EXPECT_FALSE(s.script(QStringLiteral("usable.R"))->needsSave());
    EXPECT_FALSE(s.script(QStringLiteral("same.R"))->needsSave());
    EXPECT_FALSE(QFile::exists(autosave(sameCopy))) << "a copy equal to its file goes";
    EXPECT_EQ(s.script(QStringLiteral("usable2.R"))->diskState(), DiskState::deleted);

    const auto movedScript = s.script(QStringLiteral("moved.R"));
    EXPECT_EQ(movedScript->text(), QStringLiteral("m <- 2\n"));
    EXPECT_EQ(movedScript->savedText(), QStringLiteral("m <- 1\n"));
    EXPECT_EQ(movedScript->diskState(), DiskState::current) << "the file did not change since";
    EXPECT_EQ(movedScript->breakpoints(), (QSet<int>{2, 5}));
    EXPECT_EQ(movedScript->autosavedEdits(), movedScript->edits()) << "not rewritten before the next edit";

    EXPECT_EQ(s.script(QStringLiteral("binary.R"))->diskState(), DiskState::deleted);
    EXPECT_TRUE(QFile::exists(autosave(orphan))) << "a bad name reaches no file";
    EXPECT_EQ(s.selectedTitle(), QStringLiteral("binary.R")) << "the selected tab was dropped: the last one";

    // Written back at once, naming what was restored.
    const std::optional<SessionState> written = s.stored();
    ASSERT_HAS_VALUE(written);
    EXPECT_EQ(written->tabs.size(), 7);
    EXPECT_EQ(written->tabs[5].breakpoints, (QList<int>{2, 5}));
    EXPECT_EQ(written->selectedIndex, 6);

    EXPECT_EQ(s.store().newScript(QString(), CodeLanguage::r, {})->untitledIndex(), 8) << "numbered after the restored";
}

TEST(DocumentSession, AFileChangedOnDiskSinceTheSessionIsMarkedChanged)
{
    Session s;
    const QString file = s.write(QStringLiteral("project/a.R"), "a <- 1\n");
    FileStamp before = *FileStamp::read(file);
    before.size = *before.size + 1;
    SessionState state;
    state.tabs = {fileTab(file, newAutosave(QStringLiteral("a <- 2\n")), before)};
    state.selectedIndex = 0;
    s.storeSession(state);
    s.store().beginSession();
    ASSERT_EQ(s.titles(), QStringList{"a.R"});
    EXPECT_EQ(s.script(QStringLiteral("a.R"))->diskState(), DiskState::changed);
    EXPECT_EQ(s.script(QStringLiteral("a.R"))->text(), QStringLiteral("a <- 2\n"));
    EXPECT_EQ(s.selectedTitle(), QStringLiteral("a.R"));
}

TEST(DocumentSession, AnAlreadyOpenScriptLosesNeitherText)
{
    Session s;
    const QString clean = s.write(QStringLiteral("project/clean.R"), "c <- 1\n");
    const QString edited = s.write(QStringLiteral("project/edited.R"), "e <- 1\n");
    const QString cleanCopy = newAutosave(QStringLiteral("c <- 2\n"));
    const QString editedCopy = newAutosave(QStringLiteral("e <- 2\n"));
    SessionState state;
    state.tabs = {fileTab(clean, cleanCopy), fileTab(edited, editedCopy)};
    state.tabs[1].breakpoints = QList<int>{1};
    s.storeSession(state);

    // Open before the session begins, as scripts kept from a window without
    // a project are.
    const std::shared_ptr<EditorDocument> cleanScript = s.open(clean);
    const std::shared_ptr<EditorDocument> editedScript = s.open(edited);
    editedScript->storeEditedText(QStringLiteral("e <- 3\n"));
    s.store().beginSession();

    EXPECT_EQ(cleanScript->text(), QStringLiteral("c <- 2\n"));
    EXPECT_TRUE(cleanScript->needsSave());
    EXPECT_EQ(cleanScript->autosaveName(), cleanCopy);
    EXPECT_EQ(editedScript->text(), QStringLiteral("e <- 3\n"));
    ASSERT_EQ(s.titles(), (QStringList{"clean.R", "edited.R", "edited.R"}));
    const std::shared_ptr<EditorDocument> copy = s.store().scripts().last();
    EXPECT_FALSE(copy->url());
    EXPECT_EQ(copy->text(), QStringLiteral("e <- 2\n"));
    EXPECT_EQ(copy->autosaveName(), editedCopy);
    EXPECT_EQ(copy->breakpoints(), QSet<int>{1});
    ASSERT_FALSE(s.workspace->console().cells().isEmpty());

    // The edited script gets a copy of its own at the next flush; all three
    // are named by the session.
    s.store().flushAutosave();
    const std::optional<SessionState> written = s.stored();
    ASSERT_HAS_VALUE(written);
    ASSERT_EQ(written->tabs.size(), 3);
    EXPECT_EQ(written->tabs[0].autosave, cleanCopy);
    EXPECT_HAS_VALUE(written->tabs[1].autosave);
    EXPECT_EQ(written->tabs[2].autosave, editedCopy);
    EXPECT_EQ(written->tabs[2].suggestedName, QStringLiteral("edited.R"));
}

TEST(DocumentSession, AFurtherWindowOnAProjectAutosavesUnderAKeyOfItsOwn)
{
    Session first;
    const QString file = first.write(QStringLiteral("project/a.R"), "a <- 1\n");
    SessionState state;
    state.tabs = {fileTab(file)};
    first.storeSession(state);
    first.store().beginSession();
    ASSERT_EQ(first.titles(), QStringList{"a.R"});
    const QByteArray before = DocumentFixture::read(AutosaveStore::sessionFilePath(first.key()));

    const QString windowKey = first.key() + QStringLiteral("~2");
    std::shared_ptr<EditorDocument> draft;
    {
        DocumentFixture second;
        second.workspace->setProjectURL(QUrl::fromLocalFile(first.project));
        second.store().setAutosaveDelayMs(10);
        second.store().beginSession();
        EXPECT_EQ(second.store().sessionKey(), windowKey);
        EXPECT_TRUE(second.titles().isEmpty()) << "restores nothing of the project's";
        second.store().open(QUrl::fromLocalFile(file), false);

        draft = second.store().newScript(QString(), CodeLanguage::r, {});
        draft->storeEditedText(QStringLiteral("x <- 2\n"));
        second.store().scheduleAutosave();
        ASSERT_TRUE(test::waitUntil([&] { return draft->autosaveName().has_value(); }));
        EXPECT_EQ(DocumentFixture::read(autosave(*draft->autosaveName())), QByteArray("x <- 2\n"));
        const std::optional<SessionState> own = Session::stored(windowKey);
        ASSERT_HAS_VALUE(own);
        ASSERT_EQ(own->tabs.size(), 1) << "only what would be lost; the project's window keeps a.R";
        EXPECT_EQ(own->tabs[0].autosave, draft->autosaveName());
        EXPECT_EQ(DocumentFixture::read(AutosaveStore::sessionFilePath(first.key())), before)
            << "the project's session is the first window's";

        // A third window takes the next free key.
        DocumentFixture third;
        third.workspace->setProjectURL(QUrl::fromLocalFile(first.project));
        third.store().beginSession();
        EXPECT_EQ(third.store().sessionKey(), first.key() + QStringLiteral("~3"));
        third.store().endSession();
        EXPECT_FALSE(QFile::exists(AutosaveStore::sessionFilePath(first.key() + QStringLiteral("~3"))))
            << "nothing of it would be lost";
        // The window goes, as a crash or a quit leaves it.
        second.store().endSession();
    }
    EXPECT_FALSE(SessionClaims::claimed().contains(windowKey));
    first.store().endSession();

    // The next window on the project brings back both windows' work.
    Session next;
    next.project = first.project;
    next.workspace->setProjectURL(QUrl::fromLocalFile(first.project));
    next.store().beginSession();
    EXPECT_EQ(next.titles(), (QStringList{"a.R", "Untitled"}));
    ASSERT_EQ(next.store().scripts().size(), 2);
    EXPECT_EQ(next.store().scripts()[1]->text(), QStringLiteral("x <- 2\n"));
    EXPECT_FALSE(QFile::exists(AutosaveStore::sessionFilePath(windowKey))) << "taken in";
    const std::optional<SessionState> merged = next.stored();
    ASSERT_HAS_VALUE(merged);
    EXPECT_EQ(merged->tabs.size(), 2);
}

// A second Vesk process of the user on the project (another display, the
// same data folder): while it lives this window restores nothing of the
// project, never writes its session file or autosave copies, backs its
// own work up under a key of its own and says who holds the project; the
// kept-work bar leaves the live process's work alone. Once that process is
// killed its lock is stale, and the next window restores both.
TEST(DocumentSession, AProjectAnotherProcessHoldsIsLeftToIt)
{
    Session s;
    const QString theirs = storeDraftOfTheProject(s);
    const QByteArray before = DocumentFixture::read(AutosaveStore::sessionFilePath(s.key()));

    QProcess other;
    other.setEnvironment(test::standInEnvironment(QStringLiteral("other_vesk")));
    other.start(test::standInProgram(), {AutosaveStore::locks(), s.key()});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    ASSERT_EQ(other.readLine().trimmed(), QByteArray("held"));

    s.store().beginSession();
    EXPECT_EQ(s.store().sessionKey(), s.key() + QStringLiteral("~2"));
    EXPECT_EQ(s.store().heldElsewhere(), SessionLock::Holder{other.processId()});
    EXPECT_TRUE(s.titles().isEmpty()) << "the other process restored it";
    EXPECT_TRUE(DocumentStore::projectsWithKeptWork({QUrl::fromLocalFile(s.project)}).isEmpty())
        << "work a live process holds is not offered";
    const std::shared_ptr<EditorDocument> draft = s.store().newScript(QString(), CodeLanguage::r, {});
    s.edit(*draft, QStringLiteral("mine <- 2\n"));
    ASSERT_TRUE(test::waitUntil([&] { return draft->autosavedEdits() == draft->edits(); }));
    EXPECT_NE(draft->autosaveName(), theirs);
    EXPECT_EQ(DocumentFixture::read(AutosaveStore::sessionFilePath(s.key())), before);
    EXPECT_EQ(DocumentFixture::read(autosave(theirs)), QByteArray("held <- 1\n"));

    other.kill();
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_EQ(DocumentStore::projectsWithKeptWork({QUrl::fromLocalFile(s.project)}),
              QList<QUrl>{QUrl::fromLocalFile(s.project)});
    // The window goes, as a quit leaves it: its copy stays on disk.
    s.store().endSession();
    s.store().putAway(true);

    Session next;
    next.project = s.project;
    next.workspace->setProjectURL(QUrl::fromLocalFile(s.project));
    next.store().beginSession();
    EXPECT_EQ(next.store().sessionKey(), s.key());
    EXPECT_EQ(next.store().heldElsewhere(), std::nullopt);
    QStringList texts;
    for (const std::shared_ptr<EditorDocument> &script : next.store().scripts())
        texts.append(script->text());
    EXPECT_EQ(texts, (QStringList{"held <- 1\n", "mine <- 2\n"}));
}

// The project's lock cannot be taken (its file's name is a folder's): the
// window says so and keeps apart as from another process, restoring and
// writing nothing of the project's session and backing its own work up
// under a key of its own. A window that comes after it on the project
// (a restart after a crash) finds that work again, announced as restored.
// Once the lock can be had, the bar offers the project, and taking it over
// brings the project's tabs beside that work and takes the key's file in.
TEST(DocumentSession, AProjectWhoseLockCannotBeTakenIsKeptApartAndItsWorkFoundAgain)
{
    Session s;
    const QString theirs = storeDraftOfTheProject(s);
    const QByteArray before = DocumentFixture::read(AutosaveStore::sessionFilePath(s.key()));
    const QString lock = SessionLock::path(AutosaveStore::locks(), s.key());
    ASSERT_TRUE(QDir().mkpath(lock));
    const QString windowKey = s.key() + QStringLiteral("~2");
    const DocumentStore::LockRefusal refusal{lock, QStringLiteral("a folder has that name")};
    // Each window's own project folder stays its own key(), so its end
    // leaves the project's session file alone.
    const auto windowOnProject = [&](Session &window) {
        window.workspace->setProjectURL(QUrl::fromLocalFile(s.project));
        window.store().beginSession();
    };
    {
        Session first;
        windowOnProject(first);
        EXPECT_EQ(first.store().sessionKey(), windowKey);
        EXPECT_EQ(first.store().lockRefused(), refusal);
        EXPECT_EQ(first.store().heldElsewhere(), std::nullopt);
        EXPECT_TRUE(first.titles().isEmpty()) << "the project's tabs are not restored";
        const std::shared_ptr<EditorDocument> draft = first.store().newScript(QString(), CodeLanguage::r, {});
        first.edit(*draft, QStringLiteral("mine <- 2\n"));
        ASSERT_TRUE(test::waitUntil([&] { return draft->autosavedEdits() == draft->edits(); }));
        EXPECT_EQ(DocumentFixture::read(AutosaveStore::sessionFilePath(s.key())), before);
        const std::optional<SessionState> apart = Session::stored(windowKey);
        ASSERT_HAS_VALUE(apart);
        EXPECT_EQ(apart->autosaveNames(), QSet<QString>{*draft->autosaveName()});
        // The window goes; its copy and its session file stay on disk.
        first.store().endSession();
        first.store().putAway(true);
    }

    Session again;
    windowOnProject(again);
    EXPECT_EQ(again.store().sessionKey(), windowKey) << "the same key, free again";
    EXPECT_EQ(again.store().lockRefused(), refusal);
    ASSERT_EQ(again.titles(), QStringList{"Untitled"});
    const std::shared_ptr<EditorDocument> mine = again.store().scripts().first();
    EXPECT_EQ(mine->text(), QStringLiteral("mine <- 2\n"));
    EXPECT_HAS_VALUE(mine->restoredFrom()) << "announced as restored";
    EXPECT_EQ(Session::stored(windowKey)->autosaveNames(), QSet<QString>{*mine->autosaveName()})
        << "still named, so a further crash finds it too";

    ASSERT_TRUE(QDir().rmdir(lock));
    ASSERT_TRUE(test::waitUntil([&] { return again.store().mayTakeOver(); }, 10000));
    EXPECT_TRUE(again.store().offerFollowsRefusal());
    EXPECT_EQ(again.store().lockRefused(), std::nullopt);
    again.store().takeOver();
    EXPECT_EQ(again.store().sessionKey(), s.key());
    QStringList texts;
    for (const std::shared_ptr<EditorDocument> &script : again.store().scripts())
        texts.append(script->text());
    EXPECT_EQ(texts, (QStringList{"mine <- 2\n", "held <- 1\n"}));
    EXPECT_EQ(Session::stored(s.key())->autosaveNames(), (QSet<QString>{*mine->autosaveName(), theirs}));
    EXPECT_FALSE(QFile::exists(AutosaveStore::sessionFilePath(windowKey))) << "taken in";
}

// A kill between the two writes of a flush leaves no copy that no session
// file names: a new copy is named in the session file first, and while
// that file cannot be written, no new copy is written either.
TEST(DocumentSession, ANewCopyIsNamedInTheSessionFileBeforeItIsWritten)
{
    Session s;
    s.store().beginSession();
    const QString sessionFile = AutosaveStore::sessionFilePath(s.key());
    bool full = true;
    QStringList written;
    AtomicFile::setSeam([&](AtomicFile::Step at, const QString &target) {
        if (full && at == AtomicFile::Step::write && target == sessionFile)
            return ENOSPC;
        if (at == AtomicFile::Step::rename)
            written.append(QFileInfo(target).fileName());
        return 0;
    });
    const std::shared_ptr<EditorDocument> draft = s.store().newScript(QString(), CodeLanguage::r, {});
    draft->storeEditedText(QStringLiteral("x <- 1\n"));
    s.store().flushAutosave();
    const QString name = SessionFiles::autosaveName(draft->id());
    EXPECT_EQ(draft->autosaveName(), std::nullopt);
    EXPECT_FALSE(QFile::exists(autosave(name)));
    ASSERT_EQ(s.problems().size(), 1);
    EXPECT_EQ(s.problems()[0].message, QStringLiteral("Unsaved changes couldn\u2019t be backed up: the disk is full."));

    full = false;
    s.store().flushAutosave();
    AtomicFile::setSeam({});
    const QString sessionName = QFileInfo(sessionFile).fileName();
    EXPECT_EQ(written, (QStringList{sessionName, name, sessionName}));
    EXPECT_EQ(DocumentFixture::read(autosave(name)), QByteArray("x <- 1\n"));
    EXPECT_EQ(s.stored()->autosaveNames(), QSet<QString>{name});
}

TEST(DocumentSession, AutosaveFollowsTheLastEditAndTheReviewedText)
{
    Session s;
    s.store().beginSession();
    const std::shared_ptr<EditorDocument> draft = s.store().newScript(QString(), CodeLanguage::r, {});
    for (int i = 1; i <= 5; ++i)
        s.edit(*draft, QStringLiteral("x <- %1\n").arg(i));
    EXPECT_EQ(draft->autosaveName(), std::nullopt) << "nothing before the pause";
    ASSERT_TRUE(test::waitUntil([&] { return draft->autosaveName().has_value(); }));
    EXPECT_EQ(DocumentFixture::read(autosave(*draft->autosaveName())), QByteArray("x <- 5\n"));
    EXPECT_EQ(*draft->autosaveName(), SessionFiles::autosaveName(draft->id()));
    const std::optional<SessionState> written = s.stored();
    ASSERT_HAS_VALUE(written);
    ASSERT_EQ(written->tabs.size(), 1);
    EXPECT_EQ(written->tabs[0].autosave, draft->autosaveName());
    EXPECT_EQ(written->selectedIndex, 0);

    // An agent's change under review is not written; accepted, it is.
    ASSERT_TRUE(s.workspace->proposals().propose(
        ScriptProposal(QStringLiteral("Analyst"), ScriptProposal::Mode::replaceDocument, QStringLiteral("y <- 1\n"))));
    // What the script's editor does with the proposal.
    s.edit(*draft, QStringLiteral("y <- 1\n"));
    s.store().flushAutosave();
    EXPECT_EQ(DocumentFixture::read(autosave(*draft->autosaveName())), QByteArray("x <- 5\n"));
    s.workspace->proposals().acceptProposal();
    ASSERT_TRUE(test::waitUntil(
        [&] { return DocumentFixture::read(autosave(*draft->autosaveName())) == QByteArray("y <- 1\n"); }));

    // Saved: the copy goes, and the session names the file instead.
    const QString name = *draft->autosaveName();
    s.panelAnswers.append(s.path(QStringLiteral("project/draft.R")));
    ASSERT_TRUE(s.save(*draft, false));
    EXPECT_FALSE(QFile::exists(autosave(name)));
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<SessionState> state = s.stored();
        return state && state->tabs.size() == 1 && state->tabs[0].path && !state->tabs[0].autosave;
    }));
}

// A disk that fills up under the autosave: the last good copy stays, and
// the user hears of it once a cause, not on every flush.
TEST(DocumentSession, AFailedAutosaveKeepsTheLastCopyAndIsToldOncePerCause)
{
    Session s;
    s.store().beginSession();
    const std::shared_ptr<EditorDocument> draft = s.store().newScript(QString(), CodeLanguage::r, {});
    s.edit(*draft, QStringLiteral("x <- 1\n"));
    s.store().flushAutosave();
    ASSERT_HAS_VALUE(draft->autosaveName());
    const QString copy = autosave(*draft->autosaveName());
    const QString folder = QFileInfo(copy).absolutePath();
    int failWith = ENOSPC;
    AtomicFile::setSeam([&](AtomicFile::Step at, const QString &target) {
        return at == AtomicFile::Step::write && QFileInfo(target).absolutePath() == folder ? failWith : 0;
    });
    const auto flushAfter = [&](const QString &text) {
        s.edit(*draft, text);
        s.store().flushAutosave();
    };
    flushAfter(QStringLiteral("x <- 2\n"));
    flushAfter(QStringLiteral("x <- 3\n"));
    QList<WorkspaceAlert> told = s.problems();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, QStringLiteral("Unsaved changes couldn\u2019t be backed up: the disk is full."));
    EXPECT_EQ(DocumentFixture::read(copy), QByteArray("x <- 1\n"));
    // Only this copy's temporary files: the folder is shared with tests
    // running beside this one, whose writes may be half done.
    const QString ours = QLatin1Char('.') + QFileInfo(copy).fileName() + QStringLiteral(".vesk-");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(ours), QStringList{});

    failWith = EDQUOT;
    flushAfter(QStringLiteral("x <- 4\n"));
    told = s.problems();
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1].message, QStringLiteral("Unsaved changes couldn\u2019t be backed up: your disk quota is used up."));

    // Room again: the copy catches up, and a later failure is news again.
    failWith = 0;
    flushAfter(QStringLiteral("x <- 5\n"));
    EXPECT_EQ(DocumentFixture::read(copy), QByteArray("x <- 5\n"));
    failWith = ENOSPC;
    flushAfter(QStringLiteral("x <- 6\n"));
    EXPECT_EQ(s.problems().size(), 3);
    AtomicFile::setSeam({});
}

TEST(DocumentSession, SwitchingProjects)
{
    // The only test on the no-project session.
    QFile::remove(AutosaveStore::sessionFilePath(QString(SessionFiles::noProjectKey)));
    Session s(false);
    s.store().beginSession();
    ASSERT_EQ(s.store().sessionKey(), QString(SessionFiles::noProjectKey));
    const std::shared_ptr<EditorDocument> loose = s.store().newScript(QStringLiteral("l <- 1\n"), CodeLanguage::r, {});

    // No project to a project: the scripts stay and join its session.
    s.workspace->setProjectURL(QUrl::fromLocalFile(s.project));
    s.store().beginSession();
    EXPECT_EQ(s.titles(), QStringList{"Untitled"});
    EXPECT_FALSE(SessionClaims::claimed().contains(QString(SessionFiles::noProjectKey)));
    EXPECT_TRUE(Session::stored(QString(SessionFiles::noProjectKey))->tabs.size() == 1);
    QFile::remove(AutosaveStore::sessionFilePath(QString(SessionFiles::noProjectKey)));

    // A clean script whose file was deleted holds the only copy of its
    // text: it survives the switch to another project and back.
    const QString file = s.write(QStringLiteral("project/gone.R"), "g <- 1\n");
    const std::shared_ptr<EditorDocument> gone = s.open(file);
    ASSERT_TRUE(QFile::remove(file));
    s.store().checkDisk();
    ASSERT_EQ(gone->diskState(), DiskState::deleted);
    loose->storeEditedText(QStringLiteral("l <- 2\n"));

    const QString other = s.path(QStringLiteral("other"));
    QDir().mkpath(other);
    s.workspace->setProjectURL(QUrl::fromLocalFile(other));
    s.store().beginSession();
    EXPECT_TRUE(s.titles().isEmpty()) << "a project's scripts are put away";
    const std::optional<SessionState> left = Session::stored(SessionFiles::key(s.project));
    ASSERT_HAS_VALUE(left);
    ASSERT_EQ(left->tabs.size(), 2);
    EXPECT_HAS_VALUE(left->tabs[1].autosave);
    // ... and named, for the bar that opens them again.
    EXPECT_EQ(s.store().setAside(),
              (DocumentStore::SetAside{QUrl::fromLocalFile(s.project), {QStringLiteral("Untitled"), QStringLiteral("gone.R")}}));

    s.workspace->setProjectURL(QUrl::fromLocalFile(s.project));
    s.store().beginSession();
    EXPECT_EQ(s.store().setAside(), std::nullopt) << "back where they are";
    ASSERT_EQ(s.titles(), (QStringList{"Untitled", "gone.R"}));
    EXPECT_EQ(s.script(QStringLiteral("Untitled"))->text(), QStringLiteral("l <- 2\n"));
    EXPECT_EQ(s.script(QStringLiteral("gone.R"))->text(), QStringLiteral("g <- 1\n"));
    EXPECT_EQ(s.script(QStringLiteral("gone.R"))->diskState(), DiskState::deleted);
    EXPECT_EQ(s.selectedTitle(), QStringLiteral("gone.R"));
    QFile::remove(AutosaveStore::sessionFilePath(SessionFiles::key(other)));
}

// Switching the window to another project puts the project's scripts away:
// unsaved text with a copy on disk goes quietly, and is named; text whose
// copy could not be written (a full disk) is asked about first, as closing
// asks, and Cancel keeps the window on its project.
TEST(DocumentSession, ASwitchAsksAboutTextThatOnlyTheWindowHolds)
{
    Session s;
    s.store().beginSession();
    const std::shared_ptr<EditorDocument> kept = s.open(s.write(QStringLiteral("project/kept.R"), "k <- 1\n"));
    s.edit(*kept, QStringLiteral("k <- 2\n"));
    std::optional<bool> proceed;
    s.store().reviewBeforePuttingAway([&](bool answer) { proceed = answer; });
    EXPECT_EQ(proceed, true);
    EXPECT_TRUE(s.sheets.isEmpty());
    ASSERT_HAS_VALUE(kept->autosaveName());

    const QString folder = AutosaveStore::autosaves();
    AtomicFile::setSeam([&](AtomicFile::Step at, const QString &target) {
        return at == AtomicFile::Step::write && QFileInfo(target).absolutePath() == folder ? ENOSPC : 0;
    });
    const std::shared_ptr<EditorDocument> lost = s.store().newScript(QString(), CodeLanguage::r, {});
    s.edit(*lost, QStringLiteral("only <- here\n"));
    s.sheetAnswers = {1};
    const QString other = s.path(QStringLiteral("elsewhere"));
    QDir().mkpath(other);
    s.workspace->openProject(QUrl::fromLocalFile(other));
    AtomicFile::setSeam({});
    ASSERT_EQ(s.sheets.size(), 1);
    EXPECT_EQ(s.sheets[0].message, QStringLiteral("Do you want to save the changes you made to \u201CUntitled\u201D?"))
        << "only the script without a copy";
    EXPECT_EQ(s.workspace->projectURL(), QUrl::fromLocalFile(s.project));
    EXPECT_EQ(s.titles(), (QStringList{"kept.R", "Untitled"}));
}

// A kill at any moment of a rename leaves a session whose tab names the file
// where it is on disk: before the move the session already names the new
// place with the old one beside it, after it the new place alone.
TEST(DocumentSession, ARenameIsInTheSessionBeforeTheMoveSoAKillAtAnyMomentFindsTheFile)
{
    Session s;
    const QString from = s.write(QStringLiteral("project/R/old.R"), "x <- 1\n");
    const QString to = s.path(QStringLiteral("project/R/new.R"));
    SessionState state;
    state.tabs = {fileTab(from)};
    s.storeSession(state);
    s.store().beginSession();
    ASSERT_EQ(s.titles(), QStringList{"old.R"});

    // What a fresh start makes of the session file as it stands now.
    const auto restoredPath = [&](const char *moment) -> QString {
        SCOPED_TRACE(moment);
        const std::optional<SessionState> written = s.stored();
        EXPECT_HAS_VALUE(written);
        if (!written)
            return {};
        Session restart;
        restart.storeSession(*written);
        restart.store().beginSession();
        const QList<std::shared_ptr<EditorDocument>> scripts = restart.store().scripts();
        EXPECT_EQ(scripts.size(), 1);
        if (scripts.size() != 1)
            return {};
        EXPECT_EQ(scripts.first()->diskState(), DiskState::current);
        return scripts.first()->path();
    };
    QString beforeMove;
    const Result<void> moved = s.store().moveFile(QUrl::fromLocalFile(from), QUrl::fromLocalFile(to), [&] {
        const std::optional<SessionState> written = s.stored();
        EXPECT_TRUE(written && written->tabs.size() == 1 && written->tabs[0].path == to &&
                    written->tabs[0].movedFrom == from);
        beforeMove = restoredPath("killed before the move");
        return FileMover().rename(from, to);
    });
    ASSERT_HAS_VALUE(moved);
    EXPECT_EQ(beforeMove, from);
    EXPECT_EQ(restoredPath("killed after the move"), to);
    EXPECT_FALSE(s.stored()->tabs[0].movedFrom.has_value());

    // A failed move leaves the session naming the file where it stayed.
    const Result<void> failed = s.store().moveFile(QUrl::fromLocalFile(to), QUrl::fromLocalFile(from),
                                                   [] { return Result<void>(Error{QStringLiteral("refused")}); });
    EXPECT_FALSE(failed);
    EXPECT_EQ(s.script(QStringLiteral("new.R"))->path(), to);
    EXPECT_EQ(restoredPath("after a failed move"), to);

    // The Files tab's rename of the folder: the session names the new place
    // at once, before any timer could write it.
    ASSERT_EQ(s.workspace->fileOperations().renameItem(s.path(QStringLiteral("project/R")), QStringLiteral("code")),
              s.path(QStringLiteral("project/code")));
    ASSERT_HAS_VALUE(s.stored());
    EXPECT_EQ(s.stored()->tabs[0].path, s.path(QStringLiteral("project/code/new.R")));
    EXPECT_EQ(restoredPath("killed after the folder's rename"), s.path(QStringLiteral("project/code/new.R")));
}
