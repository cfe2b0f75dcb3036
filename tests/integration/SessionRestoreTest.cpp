// Nothing typed is lost to a crash: the application's window, in a child
// process of its own (its own HOME and XDG_DATA_HOME), edits scripts
// through their editors, is killed with SIGKILL once the autosave has
// written, and a window started again on the project brings every text
// back; a second window on the project restores nothing of the first's but
// autosaves its own scripts, which come back after a further SIGKILL.
#include "Preferences/Preferences.h"
#include "Shell/ScriptHooks.h"
#include "Shell/VeskApp.h"
#include "Documents/AutosaveStore.h"
#include "Documents/SessionFiles.h"
#include "Documents/SessionState.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/LineNumberGutter.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Views/Documents/DocumentArea.h"
#include "Views/Documents/NoticeBar.h"
#include "Views/Documents/ScriptEditor.h"
#include "Views/Window/MainArea.h"
#include "Views/Window/WorkspaceWindow.h"

#include "TestSupport.h"
#include "WindowTyping.h"
#include "../Vesk/Screens.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace vesk;
using vesk::test::editorOf;
using vesk::test::say;
using vesk::test::typeAtEnd;

namespace {

// A file that is missing or cannot be opened reads as empty bytes, so a before and after
// comparison also holds for a file that never existed.
QByteArray read(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QStringList autosaveFiles()
{
    return QDir(AutosaveStore::autosaves()).entryList(QDir::Files, QDir::Name);
}

// Toggles a breakpoint the way a user does. The line counts from 1 here and from 0 in lineRect,
// whose value() throws if the line has no rectangle.
void clickGutter(CodeEditorView &editor, int oneBasedLine)
{
    EditorSession &session = *editor.session();
    LineNumberGutter *gutter = session.gutter();
    const QRectF band = session.textView()->lineRect(oneBasedLine - 1).value();
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(gutter->width() / 2, int(band.center().y())));
}

// A QSet has no fixed order and JSON arrays compare position by position, so the lines are sorted
// first: {2, 1} becomes [1, 2].
QJsonArray sortedLines(const QSet<int> &lines)
{
    QList<int> sorted = lines.values();
    std::sort(sorted.begin(), sorted.end());
    QJsonArray out;
    for (int line : sorted)
        out.append(line);
    return out;
}

} // namespace

// arguments: "edit", "restore" or "recover", the project folder.
VESK_TEST_STANDIN(session_window)
{
    // QApplication keeps a reference to argc and uses argv, so both stay on this frame for as long
    // as the application runs.
    int argc = 1;
    char name[] = "vesk";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The data folder as the real application names it.
    QStandardPaths::setTestModeEnabled(false);
    // The name becomes part of the data folder's path; the parent process looks for the files
    // under "Vesk" there.
    QCoreApplication::setApplicationName(QStringLiteral("Vesk"));
    const QString project = arguments.value(1);
    const auto file = [&](const char *name) { return QUrl::fromLocalFile(QDir(project).filePath(QLatin1String(name))); };
    Preferences preferences(QDir::home().filePath(QStringLiteral("preferences.json")));
    preferences.registerDefaults();

    VeskApp::Options options;
    // Answers each alert at once with -1, so no alert can hold up a child process that nobody is
    // watching.
    options.services.documentPlatform.alert = [](const WorkspaceAlert &, QObject *, WorkspaceAlert::Answer answer) {
        answer(-1);
    };
    ScriptHooks::install(options.services.hooks);
    VeskApp vesk(preferences, options);
    // Gives back a window only once it has started, or null when the wait runs out. The restore
    // phase calls it again for its second window.
    const auto launch = [&] {
        WorkspaceWindow *window = vesk.launch({project});
        window->resize(1200, 800);
        return test::waitUntil([&] { return window->hasStarted(); }) ? window : nullptr;
    };
    WorkspaceWindow *window = launch();
    // The nonzero exit codes tell the points of failure apart: 3 for the first window, 4 for
    // scripts that did not open, 5 for the second window. The parent then finds no output line to
    // read.
    if (!window)
        return 3;
    DocumentStore &store = window->workspace().documents();

    if (arguments.value(0) == QLatin1String("edit")) {
        for (const char *name : {"a.R", "b.R", "c.R"})
            window->openURL(file(name));
        const std::shared_ptr<EditorDocument> a = store.script(file("a.R"));
        const std::shared_ptr<EditorDocument> b = store.script(file("b.R"));
        const std::shared_ptr<EditorDocument> c = store.script(file("c.R"));
        if (!a || !b || !c)
            return 4;
        CodeEditorView &aEditor = editorOf(*window, a);
        typeAtEnd(aEditor, QStringLiteral("a <- 2 # edited"));
        clickGutter(aEditor, 1);
        clickGutter(aEditor, 2);
        // A clean script whose only change is a breakpoint.
        clickGutter(editorOf(*window, c), 1);
        // The fourth tab, after a.R, b.R and c.R. Its text has a non-ASCII letter, so the backup's
        // encoding is tested too.
        const std::shared_ptr<EditorDocument> untitled = store.newScript(QString(), CodeLanguage::r, std::nullopt);
        typeAtEnd(editorOf(*window, untitled), QString::fromUtf8("u <- \"\xC3\xBC\""));
        // Typed into last, because b.R is the tab expected to be selected afterwards: index 1 in
        // the order a.R, b.R, c.R, untitled.
        typeAtEnd(editorOf(*window, b), QStringLiteral("b <- 3"));
        // The autosave's own pause, then all of it on disk.
        const bool written = test::waitUntil(
            [&] {
                const std::optional<SessionState> state =
                    SessionState::decode(read(AutosaveStore::sessionFilePath(*store.sessionKey())));
                // The size is checked first, which keeps the indexing of tabs within range.
                // Comparing autosavedEdits with edits makes sure that the last keystroke is in the
                // backup and not just an earlier state; c.R has no typed text, so its breakpoints
                // are checked instead.
                return state && state->tabs.size() == 4 && state->selectedIndex == 1 && state->tabs[3].autosave &&
                       state->tabs[2].breakpoints && a->autosavedEdits() == a->edits() &&
                       b->autosavedEdits() == b->edits() && untitled->autosavedEdits() == untitled->edits();
            },
            20000);
        // The parent blocks on this line and kills the process only after reading it. The event
        // loop then keeps the process, and with it the hold on the project, alive until that
        // happens.
        say(written ? "FLUSHED" : "NOT FLUSHED");
        return app.exec();
    }

    if (arguments.value(0) == QLatin1String("beside") || arguments.value(0) == QLatin1String("again")) {
        // Another process holds the project, or its lock cannot be taken:
        // nothing of it is restored or written here, the bar says so, what
        // a killed process of this kind left comes back, and a draft made
        // here is backed up under a name of its own.
        const bool again = arguments.value(0) == QLatin1String("again");
        DocumentArea *area = window->mainArea()->documentArea();
        QJsonArray restored;
        // Collected before the draft below is made, so the list holds only what starting the
        // window brought back.
        for (const std::shared_ptr<EditorDocument> &script : store.scripts())
            restored.append(script->text());
        // A heldBy of -1 means that no holder is known, which is also the answer when the lock was
        // refused.
        QJsonObject result{{QStringLiteral("heldBy"), store.heldElsewhere() ? store.heldElsewhere()->pid : -1},
                           {QStringLiteral("key"), store.sessionKey().value_or(QString())},
                           {QStringLiteral("restored"), restored}};
        NoticeBar *bar = area->heldElsewhereBar();
        result.insert(QStringLiteral("bar"), bar && bar->isVisible() ? bar->message() : QString());
        // Waited for only when something was restored; otherwise the bar has nothing to announce
        // and the wait would just run to its timeout.
        if (!restored.isEmpty())
            test::waitUntil([&] { return area->restoredBar() && area->restoredBar()->isVisible(); });
        NoticeBar *restoredBar = area->restoredBar();
        result.insert(QStringLiteral("restoredBar"),
                      restoredBar && restoredBar->isVisible() ? restoredBar->message() : QString());
        if (again)
            test::saveScreen(*window, QStringLiteral("documents-apart-restored"));
        // The project's own session file, found from the project's key and not from
        // store.sessionKey(), which differs while this process is kept apart.
        const QString projectSession = AutosaveStore::sessionFilePath(SessionFiles::key(project));
        const QByteArray sessionBefore = read(projectSession);
        // Whole contents are kept as well as names, so a copy rewritten in place is noticed, not
        // just one that was removed.
        QHash<QString, QByteArray> autosavesBefore;
        for (const QString &name : autosaveFiles())
            autosavesBefore.insert(name, read(QDir(AutosaveStore::autosaves()).filePath(name)));
        // Shortens the pause before an autosave, so the draft reaches the disk soon after typing.
        store.setAutosaveDelayMs(10);
        const std::shared_ptr<EditorDocument> draft = store.newScript(QString(), CodeLanguage::r, std::nullopt);
        typeAtEnd(editorOf(*window, draft), again ? QStringLiteral("again <- 2") : QStringLiteral("beside <- 1"));
        const bool saved = test::waitUntil([&] { return draft->autosavedEdits() == draft->edits(); }, 20000);
        // Read only after the wait for the draft's autosave, so a write that strayed into the
        // project's files would already show.
        bool untouched = read(projectSession) == sessionBefore;
        for (auto it = autosavesBefore.cbegin(); it != autosavesBefore.cend(); ++it)
            untouched = untouched && read(QDir(AutosaveStore::autosaves()).filePath(it.key())) == it.value();
        result.insert(QStringLiteral("untouched"), untouched);
        // A name that was already on disk would mean the draft had overwritten someone else's
        // copy, so it has to be a new one.
        result.insert(QStringLiteral("draftAutosaved"),
                      saved && draft->autosaveName() && !autosavesBefore.contains(*draft->autosaveName()));
        // The first of two lines from this phase. On reading it the parent either kills this
        // process or clears what blocks the project, which the wait below depends on.
        say(QJsonDocument(result).toJson(QJsonDocument::Compact));

        // Once the holder is gone (or the lock can be had), the bar offers
        // the project; taking it over brings the project's tabs here beside
        // the drafts, and the project's session file lists them all.
        const bool offered = test::waitUntil(
            [&] {
                // The bar is already visible while the project is held or refused, so visibility
                // alone says nothing new; mayTakeOver tells when the offer stands.
                NoticeBar *shown = area->heldElsewhereBar();
                return shown && shown->isVisible() && store.mayTakeOver();
            },
            30000);
        NoticeBar *offer = area->heldElsewhereBar();
        // Filled in before the click, so heldBy shows that the holder was gone before the takeover
        // and not as a result of it.
        QJsonObject taken{{QStringLiteral("offer"), offered ? offer->message() : QString()},
                          {QStringLiteral("heldBy"), store.heldElsewhere() ? store.heldElsewhere()->pid : -1}};
        if (offered) {
            test::saveScreen(*window, QStringLiteral("documents-take-over"));
            // Nothing waits after the click: the texts, the key and the session file are read
            // straight away, so the takeover must be complete when click() returns.
            offer->button(0)->click();
        }
        QJsonArray texts;
        for (const std::shared_ptr<EditorDocument> &script : store.scripts())
            texts.append(script->text());
        taken.insert(QStringLiteral("texts"), texts);
        taken.insert(QStringLiteral("owns"), store.sessionKey() == SessionFiles::key(project));
        const std::optional<SessionState> listed = SessionState::decode(read(projectSession));
        // -1 marks a session file that is absent or cannot be decoded, which keeps it apart from a
        // valid file with no tabs.
        taken.insert(QStringLiteral("listed"), listed ? int(listed->tabs.size()) : -1);
        NoticeBar *after = area->heldElsewhereBar();
        taken.insert(QStringLiteral("barAfter"), after && after->isVisible() ? after->message() : QString());
        say(QJsonDocument(taken).toJson(QJsonDocument::Compact));
        return app.exec();
    }

    // Unlike the other phases, this one returns by itself, so the parent can wait for the exit,
    // check the code and read the output whole.
    if (arguments.value(0) == QLatin1String("recover")) {
        QJsonArray texts;
        for (const std::shared_ptr<EditorDocument> &script : store.scripts())
            texts.append(script->text());
        say(QJsonDocument(QJsonObject{{QStringLiteral("texts"), texts}}).toJson(QJsonDocument::Compact));
        return 0;
    }

    // Reached by "restore" and by an argument none of the branches above matched.
    const std::optional<OpenItem> selected = store.selected();
    QJsonObject result{{QStringLiteral("selected"), selected && selected->isScript() ? selected->script()->title() : QString()}};
    QJsonArray tabs;
    for (const std::shared_ptr<EditorDocument> &script : store.scripts()) {
        CodeEditorView &editor = editorOf(*window, script);
        // Text and breakpoints are reported twice, once from the document and once from its
        // editor, so a restore that filled the document but not the view is caught.
        tabs.append(QJsonObject{{QStringLiteral("title"), script->title()},
                                {QStringLiteral("text"), script->text()},
                                {QStringLiteral("shown"), editor.session()->text()},
                                {QStringLiteral("unsaved"), script->needsSave()},
                                {QStringLiteral("breakpoints"), sortedLines(script->breakpoints())},
                                {QStringLiteral("gutter"), sortedLines(editor.session()->marks().breakpoints())}});
    }
    result.insert(QStringLiteral("tabs"), tabs);

    // A second window on the project: a session of its own, no restore, and
    // the first window's files left alone, however it is edited.
    const QString sessionFile = AutosaveStore::sessionFilePath(*store.sessionKey());
    // Taken before the second window starts, so a write made by merely opening it counts as well.
    const QByteArray sessionBefore = read(sessionFile);
    const QStringList autosavesBefore = autosaveFiles();
    // Runs in the same process as the first window, unlike the "beside" phase, where the other
    // window belongs to another process.
    WorkspaceWindow *second = launch();
    if (!second)
        return 5;
    DocumentStore &secondStore = second->workspace().documents();
    // Having a key is not enough: with the first window's key, both would write to one session
    // file.
    result.insert(QStringLiteral("secondHasSession"), secondStore.sessionKey().has_value() && secondStore.sessionKey() != store.sessionKey());
    result.insert(QStringLiteral("secondTabs"), int(secondStore.scripts().size()));
    secondStore.setAutosaveDelayMs(10);
    const std::shared_ptr<EditorDocument> draft = secondStore.newScript(QString(), CodeLanguage::r, std::nullopt);
    typeAtEnd(editorOf(*second, draft), QStringLiteral("second <- 2"));
    const bool draftSaved = test::waitUntil([&] { return draft->autosavedEdits() == draft->edits(); }, 20000);
    const QStringList autosavesAfter = autosaveFiles();
    // The session file must match byte for byte, while the first window's autosaves are checked by
    // name only: each must still be there.
    result.insert(QStringLiteral("untouched"),
                  read(sessionFile) == sessionBefore
                      && std::all_of(autosavesBefore.begin(), autosavesBefore.end(),
                                     [&](const QString &name) { return autosavesAfter.contains(name); }));
    result.insert(QStringLiteral("draftAutosaved"),
                  draftSaved && draft->autosaveName() && !autosavesBefore.contains(*draft->autosaveName()));
    say(QJsonDocument(result).toJson(QJsonDocument::Compact));
    // Killed here, both windows open.
    return app.exec();
}

namespace {

// A home folder for child processes with a project of three small scripts, plus the steps to
// start, read and kill a child. The temporary folder goes away with this object, so it has to
// outlive the children. The member order matters, since data and project are built from home.
struct Home {
    QTemporaryDir home;
    QString data = home.filePath(QStringLiteral("data"));
    QString project = home.filePath(QStringLiteral("my project"));

    Home()
    {
        QDir().mkpath(project);
        for (const char *name : {"a.R", "b.R", "c.R"}) {
            QFile file(QDir(project).filePath(QString::fromLatin1(name)));
            // Takes just the first letter of the name, so a.R gets "a <- 1" and a line break.
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(name, 1) + " <- 1\n");
        }
    }
    bool start(QProcess &child, const char *phase)
    {
        QStringList environment = test::standInEnvironment(QStringLiteral("session_window"));
        environment << QStringLiteral("HOME=") + home.path() << QStringLiteral("XDG_DATA_HOME=") + data
                    << QStringLiteral("XDG_CONFIG_HOME=") + home.filePath(QStringLiteral("config"))
                    << QStringLiteral("QT_QPA_PLATFORM=offscreen");
        child.setEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(test::standInProgram(), {QString::fromLatin1(phase), project});
        return child.waitForStarted(10000);
    }
    // Also stops waiting when the child ends, so a child that fails early gives an empty line,
    // which parses to an empty object, instead of costing the full minute.
    static QByteArray lineOf(QProcess &child)
    {
        test::waitUntil([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; }, 60000);
        return child.readLine().trimmed();
    }
    // SIGKILL cannot be caught, so the child gets no chance to save or tidy up on the way out.
    // Waiting for the end makes sure it is gone before the next step relies on that.
    static void kill(QProcess &child)
    {
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
    }
    // The backups on disk that no session file names: none can bring them
    // back.
    QStringList unnamedBackups() const
    {
        // The path is put together from data, because AutosaveStore in this process would follow
        // the test's own environment and not the child's.
        const QDir vesk(data + QStringLiteral("/Vesk"));
        const QDir sessions(vesk.filePath(QStringLiteral("Sessions")));
        QSet<QString> named;
        // Goes through all the session files, so a backup counts as named even if only a process
        // that kept apart lists it. A file that cannot be decoded names nothing, and its backups
        // then show up as unnamed.
        for (const QString &name : sessions.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            if (const std::optional<SessionState> state = SessionState::decode(read(sessions.filePath(name))))
                named.unite(state->autosaveNames());
        }
        QStringList unnamed;
        for (const QString &name : QDir(vesk.filePath(QStringLiteral("Autosave"))).entryList(QDir::Files)) {
            if (!named.contains(name))
                unnamed.append(name);
        }
        return unnamed;
    }
};

} // namespace

// Two Vesk processes of one user on one project (a Vesk on each display,
// one HOME): the second restores nothing of the first's, never writes its
// session file or autosave copies, says in a bar who holds the project and
// backs its own draft up apart; killed and started again while the first
// still holds the project, it finds that draft again, announced as
// restored. Once the first is gone, the bar offers the project and taking
// it over brings the first's tabs beside both drafts; after all are
// killed, the next window on the project has every text, and a session
// file names every backup on disk.
TEST(SessionRestore, ASecondProcessLeavesTheProjectToTheFirstAndFindsItsWorkAgain)
{
    Home h;
    QProcess first;
    ASSERT_TRUE(h.start(first, "edit"));
    ASSERT_EQ(Home::lineOf(first), QByteArray("FLUSHED"));
    // Kept now because processId() gives 0 once the process has ended.
    const qint64 holder = first.processId();
    QProcess second;
    ASSERT_TRUE(h.start(second, "beside"));
    const QJsonObject beside = QJsonDocument::fromJson(Home::lineOf(second)).object();
    // Killed after its first line, while the first process still holds the project, so it never
    // gets to the takeover.
    Home::kill(second);
    ASSERT_FALSE(beside.isEmpty());
    EXPECT_EQ(beside.value(QStringLiteral("heldBy")).toInteger(), holder);
    EXPECT_EQ(beside.value(QStringLiteral("restored")).toArray(), QJsonArray());
    EXPECT_EQ(beside.value(QStringLiteral("bar")).toString(),
              DocumentArea::heldElsewhereMessage(QStringLiteral("my project"), holder));
    EXPECT_TRUE(beside.value(QStringLiteral("untouched")).toBool());
    EXPECT_TRUE(beside.value(QStringLiteral("draftAutosaved")).toBool());

    // Killed, and started again while the first still holds the project.
    QProcess third;
    ASSERT_TRUE(h.start(third, "again"));
    const QJsonObject again = QJsonDocument::fromJson(Home::lineOf(third)).object();
    ASSERT_FALSE(again.isEmpty());
    EXPECT_EQ(again.value(QStringLiteral("heldBy")).toInteger(), holder);
    // Exact equality shows two things: the killed process's draft came back, and none of the
    // holder's four tabs came with it.
    EXPECT_EQ(again.value(QStringLiteral("restored")).toArray(), QJsonArray{QStringLiteral("beside <- 1")});
    EXPECT_TRUE(again.value(QStringLiteral("restoredBar")).toString().startsWith(QStringLiteral("Restored unsaved changes")));
    EXPECT_TRUE(again.value(QStringLiteral("untouched")).toBool());
    EXPECT_TRUE(again.value(QStringLiteral("draftAutosaved")).toBool());

    // The holder is gone (killed: its lock is stale at once).
    Home::kill(first);
    // The second line from the same child. It comes once the takeover is offered and done, or with
    // an empty offer when the child's 30 second wait runs out.
    const QJsonObject taken = QJsonDocument::fromJson(Home::lineOf(third)).object();
    Home::kill(third);
    EXPECT_EQ(taken.value(QStringLiteral("offer")).toString(), DocumentArea::takeOverMessage(QStringLiteral("my project")));
    EXPECT_EQ(taken.value(QStringLiteral("heldBy")).toInteger(), -1);
    const QJsonArray here = taken.value(QStringLiteral("texts")).toArray();
    // Four tabs from the first process (a.R, b.R, c.R and the untitled script) and the two drafts,
    // "beside <- 1" and "again <- 2".
    EXPECT_EQ(here.size(), 6);
    for (const char *text : {"beside <- 1", "again <- 2", "a <- 1\na <- 2 # edited"})
        EXPECT_TRUE(here.contains(QLatin1String(text))) << text;
    EXPECT_TRUE(taken.value(QStringLiteral("owns")).toBool());
    EXPECT_EQ(taken.value(QStringLiteral("listed")).toInt(), 6);
    EXPECT_EQ(taken.value(QStringLiteral("barAfter")).toString(), QString());

    QProcess recovering;
    ASSERT_TRUE(h.start(recovering, "recover"));
    // The recover phase exits by itself, so its end is awaited here and all of its output read in
    // one go.
    ASSERT_TRUE(recovering.waitForFinished(60000));
    const QJsonArray texts =
        QJsonDocument::fromJson(recovering.readAllStandardOutput()).object().value(QStringLiteral("texts")).toArray();
    for (const char *text : {"beside <- 1", "again <- 2", "a <- 1\na <- 2 # edited"})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text;
    // A leftover here would be a backup that a takeover or recovery left without an owner.
    EXPECT_EQ(h.unnamedBackups(), QStringList());
}

// No lock can be had for the project where the data folder's Locks is a
// file: the window says so and keeps apart, backing its draft up under a
// key named after its process; killed and started again, it finds that
// draft again. Once a lock can be had, the bar offers the project, and
// taking it over lists both drafts in the project's session file.
TEST(SessionRestore, AProcessThatCannotLockTheProjectKeepsApartAndFindsItsWorkAgain)
{
    Home h;
    const QString locks = h.data + QStringLiteral("/Vesk/Locks");
    // No child has run yet, so the data folder is not there and has to be made before a file can
    // be put in it.
    ASSERT_TRUE(QDir().mkpath(h.data + QStringLiteral("/Vesk")));
    QFile blocker(locks);
    // Opening for writing creates the file, and an empty one is enough: while a file has the name
    // Locks, no folder of that name can be made and no lock file put inside.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString key = SessionFiles::key(h.project);
    // The message is expected to name the lock file that could not be made, which is the project's
    // key with ".lock" inside Locks.
    const QString refused = DocumentArea::lockRefusedMessage(QStringLiteral("my project"),
                                                             QStringLiteral("part of its path isn\u2019t a folder"),
                                                             locks + u'/' + key + QStringLiteral(".lock"));
    QProcess first;
    ASSERT_TRUE(h.start(first, "beside"));
    const QJsonObject apart = QJsonDocument::fromJson(Home::lineOf(first)).object();
    // Read before the kill, since processId() gives 0 afterwards and the expected key below
    // contains this number.
    const qint64 firstPid = first.processId();
    Home::kill(first);
    ASSERT_FALSE(apart.isEmpty());
    // For process 4321 the key would be the project's key followed by "~p4321-1".
    EXPECT_EQ(apart.value(QStringLiteral("key")).toString(),
              key + QStringLiteral("~p") + QString::number(firstPid) + QStringLiteral("-1"));
    EXPECT_EQ(apart.value(QStringLiteral("heldBy")).toInteger(), -1);
    EXPECT_EQ(apart.value(QStringLiteral("bar")).toString(), refused);
    EXPECT_TRUE(apart.value(QStringLiteral("draftAutosaved")).toBool());

    QProcess second;
    ASSERT_TRUE(h.start(second, "again"));
    const QJsonObject again = QJsonDocument::fromJson(Home::lineOf(second)).object();
    ASSERT_FALSE(again.isEmpty());
    // The restarted process has a new id and so a new key, yet it must still find the draft saved
    // under the old one. It is running here, so its id can be read directly.
    EXPECT_EQ(again.value(QStringLiteral("key")).toString(),
              key + QStringLiteral("~p") + QString::number(second.processId()) + QStringLiteral("-1"));
    EXPECT_EQ(again.value(QStringLiteral("bar")).toString(), refused);
    EXPECT_EQ(again.value(QStringLiteral("restored")).toArray(), QJsonArray{QStringLiteral("beside <- 1")});
    EXPECT_TRUE(again.value(QStringLiteral("restoredBar")).toString().startsWith(QStringLiteral("Restored unsaved changes")));

    // Locks can be had again.
    ASSERT_TRUE(QFile::remove(locks));
    const QJsonObject taken = QJsonDocument::fromJson(Home::lineOf(second)).object();
    Home::kill(second);
    EXPECT_EQ(taken.value(QStringLiteral("offer")).toString(), DocumentArea::lockableMessage(QStringLiteral("my project")));
    // The order counts in this comparison: the restored draft comes before the one made after the
    // start.
    EXPECT_EQ(taken.value(QStringLiteral("texts")).toArray(),
              (QJsonArray{QStringLiteral("beside <- 1"), QStringLiteral("again <- 2")}));
    EXPECT_TRUE(taken.value(QStringLiteral("owns")).toBool());
    EXPECT_EQ(taken.value(QStringLiteral("listed")).toInt(), 2);
    EXPECT_EQ(h.unnamedBackups(), QStringList());
}

// Runs three children on one home: one edits and is killed, one restores, opens a second window
// and is killed, and one recovers the texts of both windows.
TEST(SessionRestore, EveryTextComesBackAfterSIGKILL)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString data = home.filePath(QStringLiteral("data"));
    const QString project = home.filePath(QStringLiteral("my project"));
    ASSERT_TRUE(QDir().mkpath(project));
    for (const auto &[name, text] : {std::pair{"a.R", QByteArray("a <- 1\n")}, std::pair{"b.R", QByteArray("b <- 1\n")},
                                     std::pair{"c.R", QByteArray("c <- 1\n")}}) {
        QFile file(QDir(project).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Each child gets the same home and data folders, which is how the later ones find what the
    // killed ones left.
    const auto start = [&](QProcess &child, const char *phase) {
        QStringList environment = test::standInEnvironment(QStringLiteral("session_window"));
        environment << QStringLiteral("HOME=") + home.path() << QStringLiteral("XDG_DATA_HOME=") + data
                    << QStringLiteral("XDG_CONFIG_HOME=") + home.filePath(QStringLiteral("config"))
                    << QStringLiteral("QT_QPA_PLATFORM=offscreen");
        child.setEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(test::standInProgram(), {QString::fromLatin1(phase), project});
        return child.waitForStarted(10000);
    };

    QProcess editing;
    ASSERT_TRUE(start(editing, "edit"));
    ASSERT_TRUE(test::waitUntil([&] { return editing.canReadLine() || editing.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(editing.readLine().trimmed(), QByteArray("FLUSHED"));
    ::kill(pid_t(editing.processId()), SIGKILL);
    ASSERT_TRUE(editing.waitForFinished(10000));
    // Shows that the signal ended the child, and that it had not already quit by itself.
    EXPECT_EQ(editing.exitStatus(), QProcess::CrashExit);
    // The autosaves live under the data folder named by XDG_DATA_HOME.
    EXPECT_EQ(QDir(data + QStringLiteral("/Vesk/Autosave")).entryList(QDir::Files).size(), 3);

    QProcess restoring;
    ASSERT_TRUE(start(restoring, "restore"));
    ASSERT_TRUE(test::waitUntil([&] { return restoring.canReadLine() || restoring.state() == QProcess::NotRunning; }, 60000));
    // Read before the kill; the child reports in one line and then stays in its event loop with
    // both windows open.
    const QJsonObject restored = QJsonDocument::fromJson(restoring.readLine()).object();
    ::kill(pid_t(restoring.processId()), SIGKILL);
    ASSERT_TRUE(restoring.waitForFinished(10000));
    ASSERT_FALSE(restored.isEmpty());

    // What one tab must look like after the restore. The breakpoints are compared with both the
    // document's and the gutter's.
    struct Expected {
        const char *title;
        QString text;
        bool unsaved;
        QJsonArray breakpoints;
    };
    // In tab order. The typed texts follow the line break at the end of each file and add none of
    // their own. c.R has only a breakpoint, so it comes back as saved, which is why four tabs
    // leave three autosave files.
    const QList<Expected> expected{
        {"a.R", QStringLiteral("a <- 1\na <- 2 # edited"), true, {1, 2}},
        {"b.R", QStringLiteral("b <- 1\nb <- 3"), true, {}},
        {"c.R", QStringLiteral("c <- 1\n"), false, {1}},
        {"Untitled", QString::fromUtf8("u <- \"\xC3\xBC\""), true, {}},
    };
    const QJsonArray tabs = restored.value(QStringLiteral("tabs")).toArray();
    // Stops the test on a wrong count, since the loop below pairs tabs and expectations by index.
    ASSERT_EQ(tabs.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        const QJsonObject tab = tabs[i].toObject();
        EXPECT_EQ(tab.value(QStringLiteral("title")).toString(), QLatin1String(expected[i].title));
        EXPECT_EQ(tab.value(QStringLiteral("text")).toString(), expected[i].text);
        EXPECT_EQ(tab.value(QStringLiteral("shown")).toString(), expected[i].text) << "the editor shows it";
        EXPECT_EQ(tab.value(QStringLiteral("unsaved")).toBool(), expected[i].unsaved);
        EXPECT_EQ(tab.value(QStringLiteral("breakpoints")).toArray(), expected[i].breakpoints);
        EXPECT_EQ(tab.value(QStringLiteral("gutter")).toArray(), expected[i].breakpoints);
    }
    // The last script typed into before the kill, so the selection is restored along with the
    // texts.
    EXPECT_EQ(restored.value(QStringLiteral("selected")).toString(), QStringLiteral("b.R"));

    EXPECT_TRUE(restored.value(QStringLiteral("secondHasSession")).toBool());
    EXPECT_EQ(restored.value(QStringLiteral("secondTabs")).toInt(), 0);
    EXPECT_TRUE(restored.value(QStringLiteral("untouched")).toBool());
    EXPECT_TRUE(restored.value(QStringLiteral("draftAutosaved")).toBool());

    // After that SIGKILL, the one window on the project has both windows'
    // texts.
    QProcess recovering;
    ASSERT_TRUE(start(recovering, "recover"));
    ASSERT_TRUE(recovering.waitForFinished(60000));
    // A window that did not start would exit with 3, which this tells apart from a start that
    // recovered nothing.
    ASSERT_EQ(recovering.exitCode(), 0);
    const QJsonArray texts =
        QJsonDocument::fromJson(recovering.readAllStandardOutput()).object().value(QStringLiteral("texts")).toArray();
    // One text from each window is enough here, since the full set of tabs was compared above;
    // order and number are left open.
    EXPECT_TRUE(texts.contains(QStringLiteral("second <- 2")));
    EXPECT_TRUE(texts.contains(QStringLiteral("a <- 1\na <- 2 # edited")));
}
