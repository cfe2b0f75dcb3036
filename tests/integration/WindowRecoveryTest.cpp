// Nothing the user typed or kept on disk is lost, and the user is told what
// happened: a restored script whose file changed meanwhile, Reload and Undo,
// files of mixed line endings, names holding a line break, a project that
// is already open, a set R that is missing or not R, and queued code that
// Stop drops. Real files, the real window, and the real R where it runs.
#include "BuildPaths.h"
#include "App/ConsoleSession.h"
#include "Shell/ScriptHooks.h"
#include "Shell/VeskApp.h"
#include "Documents/AutosaveStore.h"
#include "Documents/SessionFiles.h"
#include "Documents/SessionState.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/EditorDocument.h"
#include "Views/Documents/DiskChangeBar.h"
#include "Views/Documents/DocumentArea.h"
#include "Views/Documents/DocumentTab.h"
#include "Views/Documents/DocumentTabBar.h"
#include "Views/Documents/JumpBar.h"
#include "Views/Documents/ScriptEditor.h"
#include "Views/Window/ActivityCapsule.h"
#include "Views/Window/MainArea.h"
#include "Views/Window/SessionDetails.h"
#include "Views/Window/WorkspaceToolbar.h"

#include "RunHelpers.h"
#include "WindowTyping.h"
#include "WindowTestKit.h"
#include "ValueAssertions.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <functional>
#include <vector>

using namespace vesk;
using vesk::test::typeAtEnd;
using test::waitUntil;
using test::WindowTestKit;

namespace {

constexpr int rStartMs = 60000;

QString screens()
{
    const QString folder = vesk::test::binaryDir() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    return folder;
}

// A window on `project` from the start, as a launch opens it.
std::unique_ptr<WorkspaceWindow> windowOn(WindowTestKit &kit, const QString &project, Workspace::Services services)
{
    auto window = std::make_unique<WorkspaceWindow>(kit.preferences, services, kit.lifecycle);
    window->workspace().setProject(QUrl::fromLocalFile(project));
    window->resize(1100, 700);
    window->show();
    EXPECT_TRUE(waitUntil([&] { return window->hasStarted(); }));
    return window;
}

// The editor of the selected script, once it is on screen.
EditorSession *shownEditor(WorkspaceWindow &window, const std::shared_ptr<EditorDocument> &script)
{
    window.workspace().documents().setSelectedID(script->id());
    EditorSession *session = nullptr;
    waitUntil([&] {
        ScriptEditor *shown = window.mainArea()->documentArea()->scriptEditor();
        session = shown && shown->isVisible() && shown->editor()->controller() == &script->controller()
                      ? shown->editor()->session()
                      : nullptr;
        return session != nullptr;
    });
    return session;
}

// Drops what a test left in the test location's autosave and session files.
struct SessionCleanup {
    QString key;
    ~SessionCleanup()
    {
        const std::optional<SessionState> state =
            SessionState::decode(WindowTestKit::read(AutosaveStore::sessionFilePath(key)));
        for (const SessionState::Tab &tab : state ? state->tabs : QList<SessionState::Tab>()) {
            if (tab.autosave)
                AutosaveStore::remove(*tab.autosave);
        }
        QFile::remove(AutosaveStore::sessionFilePath(key));
    }
};

} // namespace

// Vesk was killed with an edit autosaved, the file then changed from
// outside: the restored script is edited on the old version, so every
// save asks before replacing the change on disk.
TEST(WindowRecovery, ARestoredScriptAsksBeforeSavingOverAChangeMadeWhileVeskWasDown)
{
    WindowTestKit kit;
    const QString project = kit.mkdir(QStringLiteral("restored"));
    const QString file = kit.write(QStringLiteral("restored/a.R"), "a <- 1\n");
    SessionCleanup cleanup{SessionFiles::key(project)};
    const FileStamp editedOn = *FileStamp::read(file);
    const QString copy = SessionFiles::autosaveName(QUuid::createUuid());
    ASSERT_HAS_VALUE(AutosaveStore::write(QStringLiteral("a <- 1\nmine <- 2\n"), copy));
    SessionState state;
    SessionState::Tab tab;
    tab.path = file;
    tab.autosave = copy;
    tab.stamp = editedOn;
    state.tabs = {tab};
    state.selectedIndex = 0;
    ASSERT_HAS_VALUE(AutosaveStore::writeSession(state, cleanup.key));
    // The change from outside, with another size so the stamp differs.
    kit.write(QStringLiteral("restored/a.R"), "a <- 1\ntheirs <- 3\n# more\n");

    std::unique_ptr<WorkspaceWindow> window = windowOn(kit, project, kit.servicesWithEndingR());
    DocumentStore &documents = window->workspace().documents();
    // The kit's hooks only record the session's start; the store's own runs.
    documents.beginSession();
    const std::shared_ptr<EditorDocument> script = documents.script(QUrl::fromLocalFile(file));
    ASSERT_TRUE(script);
    EXPECT_EQ(script->text(), QStringLiteral("a <- 1\nmine <- 2\n"));
    EXPECT_EQ(script->diskState(), DiskState::changed);
    ASSERT_TRUE(shownEditor(*window, script));
    ASSERT_TRUE(waitUntil([&] { return window->mainArea()->documentArea()->diskChangeBar() != nullptr; }));

    // Ctrl+S asks; the test's alerts answer Cancel, and the file stays.
    const QByteArray theirs = WindowTestKit::read(file);
    EXPECT_FALSE(vesk::test::saveNow(documents, *script, false));
    ASSERT_EQ(kit.modalAlerts.size(), 1);
    EXPECT_EQ(kit.modalAlerts[0].message, QStringLiteral("\u201Ca.R\u201D changed on disk."));
    EXPECT_EQ(kit.modalAlerts[0].buttons.value(0), QStringLiteral("Save Anyway"));
    EXPECT_EQ(WindowTestKit::read(file), theirs);
    test::pumpEvents(300);
    EXPECT_TRUE(window->grab().save(screens() + QStringLiteral("/recovery-restored-disk-change.png")));

    // Save All asks the same; the bar stays while the user has not chosen.
    documents.saveAll();
    EXPECT_EQ(kit.modalAlerts.size(), 2);
    EXPECT_EQ(WindowTestKit::read(file), theirs);
    documents.checkDisk();
    EXPECT_EQ(script->diskState(), DiskState::changed);

    // Keep Mine: the next save writes without a further question.
    QTest::mouseClick(window->mainArea()->documentArea()->diskChangeBar()->keepMineButton(), Qt::LeftButton);
    EXPECT_TRUE(vesk::test::saveNow(documents, *script, false));
    EXPECT_EQ(kit.modalAlerts.size(), 2);
    EXPECT_EQ(WindowTestKit::read(file), QByteArray("a <- 1\nmine <- 2\n"));
}

// Reload takes the file's text as one step of the editor's undo, so the
// edits it replaced come back with Ctrl+Z.
TEST(WindowRecovery, ReloadIsOneUndoableStep)
{
    WindowTestKit kit;
    const QString file = kit.write(QStringLiteral("reload.R"), "x <- 1\n");
    Workspace::Services services = kit.servicesWithEndingR();
    std::unique_ptr<WorkspaceWindow> window = kit.window(false, &services);
    DocumentStore &documents = window->workspace().documents();
    documents.open(QUrl::fromLocalFile(file), false);
    const std::shared_ptr<EditorDocument> script = documents.script(QUrl::fromLocalFile(file));
    ASSERT_TRUE(script);
    EditorSession *session = shownEditor(*window, script);
    ASSERT_TRUE(session);
    typeAtEnd(*session, QStringLiteral("mine <- 2"));
    ASSERT_EQ(script->text(), QStringLiteral("x <- 1\nmine <- 2"));

    kit.write(QStringLiteral("reload.R"), "x <- 1\ntheirs <- 3\n# longer\n");
    documents.checkDisk();
    ASSERT_EQ(script->diskState(), DiskState::changed);
    DiskChangeBar *bar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (bar = window->mainArea()->documentArea()->diskChangeBar()) != nullptr; }));
    QTest::mouseClick(bar->reloadButton(), Qt::LeftButton);

    EXPECT_EQ(script->text(), QStringLiteral("x <- 1\ntheirs <- 3\n# longer\n"));
    EXPECT_EQ(session->text(), script->text());
    EXPECT_EQ(script->diskState(), DiskState::current);
    EXPECT_FALSE(script->needsSave());
    EXPECT_EQ(session->undoNames().undoName(), QStringLiteral("Reload"));
    EXPECT_TRUE(waitUntil([&] { return window->mainArea()->documentArea()->diskChangeBar() == nullptr; }));

    session->textView()->setFocus();
    QTest::keyClick(session->textView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(session->text(), QStringLiteral("x <- 1\nmine <- 2"));
    EXPECT_TRUE(waitUntil([&] { return script->text() == QStringLiteral("x <- 1\nmine <- 2"); }));
    EXPECT_TRUE(script->needsSave()) << "the edits are unsaved again";
    test::pumpEvents(300);
    EXPECT_TRUE(window->grab().save(screens() + QStringLiteral("/recovery-reload-then-undo.png")));

    // Their version stays the baseline: saving the undone edits asks nothing.
    EXPECT_TRUE(vesk::test::saveNow(documents, *script, false));
    EXPECT_TRUE(kit.modalAlerts.isEmpty());
    EXPECT_EQ(WindowTestKit::read(file), QByteArray("x <- 1\nmine <- 2"));
}

// A file of mixed breaks: an unedited save leaves every byte; the jump bar
// says "Mixed"; an edited save keeps the break of every line not edited.
TEST(WindowRecovery, MixedLineEndingsSurviveASave)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"two lf two crlf", "a\nb\r\nc\nd\r\n"},
        {"three crlf one lf", "a\r\nb\r\nc\nd\r\n"},
    };
    WindowTestKit kit;
    Workspace::Services services = kit.servicesWithEndingR();
    std::unique_ptr<WorkspaceWindow> window = kit.window(false, &services);
    DocumentStore &documents = window->workspace().documents();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = kit.write(QString::fromLatin1(c.name).replace(u' ', u'-') + QStringLiteral(".R"), c.bytes);
        documents.open(QUrl::fromLocalFile(file), false);
        const std::shared_ptr<EditorDocument> script = documents.script(QUrl::fromLocalFile(file));
        ASSERT_TRUE(script);
        EditorSession *session = shownEditor(*window, script);
        ASSERT_TRUE(session);
        JumpBar *jump = window->mainArea()->documentArea()->jumpBar();
        ASSERT_TRUE(jump);
        EXPECT_EQ(jump->stateTexts(), QStringList{QStringLiteral("Mixed")});
        if (&c == &cases[0]) {
            test::pumpEvents(300);
            EXPECT_TRUE(window->grab().save(screens() + QStringLiteral("/recovery-mixed-line-endings.png")));
        }

        EXPECT_TRUE(vesk::test::saveNow(documents, *script, false));
        EXPECT_EQ(WindowTestKit::read(file), c.bytes) << "byte for byte";
        EXPECT_EQ(jump->stateTexts(), QStringList{QStringLiteral("Mixed")});

        // Typed at the end: the lines before keep their own breaks.
        typeAtEnd(*session, QStringLiteral("z"));
        EXPECT_TRUE(vesk::test::saveNow(documents, *script, false));
        EXPECT_EQ(WindowTestKit::read(file), c.bytes + "z") << "byte for byte";
        EXPECT_EQ(jump->stateTexts(), QStringList{QStringLiteral("Mixed")});
    }
}

// A line break in a file name shows as a symbol, so titles keep one line.
TEST(WindowRecovery, ALineBreakInAFileNameShowsAsASymbol)
{
    WindowTestKit kit;
    const QString file = kit.write(QStringLiteral("two\nlines.R"), "x <- 1\n");
    Workspace::Services services = kit.servicesWithEndingR();
    std::unique_ptr<WorkspaceWindow> window = kit.window(false, &services);
    DocumentStore &documents = window->workspace().documents();
    documents.open(QUrl::fromLocalFile(file), false);
    const std::shared_ptr<EditorDocument> script = documents.script(QUrl::fromLocalFile(file));
    ASSERT_TRUE(script);
    ASSERT_TRUE(shownEditor(*window, script));
    const QString shown = QStringLiteral("two\u23CElines.R");
    EXPECT_EQ(script->title(), shown);
    DocumentTab *tab = window->mainArea()->documentArea()->tabBar()->tab(script->id());
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->title(), shown);
    EXPECT_EQ(window->mainArea()->documentArea()->jumpBar()->pathNames().last(), shown);
    // Saving still writes the file of that name.
    EditorSession *session = shownEditor(*window, script);
    typeAtEnd(*session, QStringLiteral("y"));
    EXPECT_TRUE(vesk::test::saveNow(documents, *script, false));
    EXPECT_EQ(WindowTestKit::read(file), QByteArray("x <- 1\ny"));
}

// `vesk PATH` of a project that a window holds brings that window forward
// instead of turning the last active window into a second one on it.
TEST(WindowRecovery, OpeningAProjectThatIsOpenBringsItsWindowForward)
{
    WindowTestKit kit;
    const QString project = kit.mkdir(QStringLiteral("p1"));
    const QString other = kit.mkdir(QStringLiteral("p2"));
    VeskApp::Options options;
    options.services = kit.servicesWithEndingR();
    options.terminate = [] {};
    VeskApp app(kit.preferences, options);
    WorkspaceWindow *first = app.launch({project});
    ASSERT_TRUE(waitUntil([&] { return first->hasStarted(); }));
    WorkspaceWindow *second = app.newWindow();
    ASSERT_TRUE(waitUntil([&] { return second->hasStarted(); }));
    second->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return app.lastActiveWindow() == second; }));

    app.open({project});
    EXPECT_FALSE(second->workspace().projectURL()) << "the new window stays without a project";
    EXPECT_EQ(app.windowOnProject(project), first);
    EXPECT_EQ(app.windows().size(), 2);

    // Another folder still goes to the window in front.
    app.open({other});
    ASSERT_TRUE(waitUntil([&] { return second->workspace().projectURL().has_value(); }));
    EXPECT_EQ(app.windowOnProject(other), second);

    // In the second window, the popover's recent row and a drop of the
    // folder (the way Open Recent, the palette and Open Folder go too) bring
    // the first window forward and leave the second on its project.
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"recent row",
         [&] {
             SessionDetails details(second->workspace(), [] {});
             QPushButton *row = nullptr;
             for (QPushButton *button : details.findChildren<QPushButton *>())
                 if (button->text() == QStringLiteral("p1"))
                     row = button;
             ASSERT_NE(row, nullptr);
             row->click();
         }},
        {"drop", [&] { second->openURL(QUrl::fromLocalFile(project)); }},
    };
    for (const auto &[name, way] : ways) {
        SCOPED_TRACE(name);
        second->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return app.lastActiveWindow() == second; }));
        way();
        EXPECT_TRUE(waitUntil([&] { return app.lastActiveWindow() == first; }));
        EXPECT_EQ(app.windowOnProject(other), second);
        EXPECT_EQ(app.windowOnProject(project), first);
    }
    EXPECT_TRUE(first->grab().save(screens() + QStringLiteral("/recovery-first-window-on-p1.png")));
    for (WorkspaceWindow *window : app.windows())
        window->workspace().documents().endSession();
}

// `vesk FOLDER FILE…` handed to a running Vesk takes every path: the files
// open in the window that ends up on the folder (after the question a
// switch asks, so the switch cannot put them away with the old project's
// tabs), beside the old project when the user keeps it, or in the window
// that has the folder open already; a further folder opens in a window of
// its own.
TEST(WindowRecovery, EveryPathHandedOverIsOpened)
{
    WindowTestKit kit;
    const QString start = kit.mkdir(QStringLiteral("start"));
    const QString p1 = kit.mkdir(QStringLiteral("p1"));
    const QString p2 = kit.mkdir(QStringLiteral("p2"));
    const QString p3 = kit.mkdir(QStringLiteral("p3"));
    const QString a = kit.write(QStringLiteral("p1/a.R"), "a <- 1\n");
    const QString b = kit.write(QStringLiteral("p2/b.R"), "b <- 1\n");
    const QString c = kit.write(QStringLiteral("p2/c.R"), "c <- 1\n");
    VeskApp::Options options;
    options.services = kit.services(true);
    ScriptHooks::install(options.services.hooks);
    options.terminate = [] {};
    VeskApp app(kit.preferences, options);
    WorkspaceWindow *window = app.launch({start});
    ASSERT_TRUE(waitUntil([&] { return window->hasStarted(); }));
    Workspace &workspace = window->workspace();
    const auto holdAnObject = [&](const char *code) {
        ASSERT_TRUE(test::settled(workspace, rStartMs));
        test::ask(workspace, QString::fromLatin1(code));
        ASSERT_TRUE(waitUntil([&] { return !workspace.environment().objects().isEmpty(); }));
    };
    const auto opened = [](WorkspaceWindow *in, const QString &file) {
        return in->workspace().documents().script(QUrl::fromLocalFile(file)) != nullptr;
    };
    const auto projectOf = [](WorkspaceWindow *in) {
        return in->workspace().projectURL().value_or(QUrl()).toLocalFile();
    };

    // R holds an object, so the switch asks first; the file waits for it.
    holdAnObject("kept <- 1");
    app.open({p1, a});
    ASSERT_EQ(kit.held.size(), 1);
    EXPECT_FALSE(opened(window, a));
    kit.answer(0);
    EXPECT_EQ(projectOf(window), p1);
    EXPECT_TRUE(opened(window, a));

    // The user keeps the project: the file opens here all the same.
    holdAnObject("kept <- 2");
    app.open({b, p2});
    ASSERT_EQ(kit.held.size(), 1);
    kit.answer(1);
    EXPECT_EQ(projectOf(window), p1);
    EXPECT_TRUE(opened(window, b));

    // A project another window has takes the file there; a further folder
    // opens in a window of its own, not over the first.
    WorkspaceWindow *other = app.newWindow(QUrl::fromLocalFile(p2));
    ASSERT_TRUE(waitUntil([&] { return other->hasStarted(); }));
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return app.lastActiveWindow() == window; }));
    app.open({p2, c, p3});
    EXPECT_TRUE(opened(other, c));
    EXPECT_FALSE(opened(window, c));
    EXPECT_EQ(projectOf(other), p2);
    EXPECT_EQ(projectOf(window), p1);
    ASSERT_TRUE(waitUntil([&] { return app.windowOnProject(p3) != nullptr; }));
    EXPECT_EQ(app.windows().size(), 3);
    EXPECT_TRUE(kit.held.isEmpty());
    for (WorkspaceWindow *each : app.windows())
        each->workspace().documents().endSession();
}

// The question before a switch waits on the user: a window that opened the
// project meanwhile is brought forward when the answer comes, and this one
// keeps its project, its R and its objects.
TEST(WindowRecovery, AProjectOpenedElsewhereWhileTheSwitchWasAskedIsBroughtForward)
{
    WindowTestKit kit;
    const QString project = kit.mkdir(QStringLiteral("p1"));
    const QString mine = kit.mkdir(QStringLiteral("p2"));
    std::unique_ptr<WorkspaceWindow> asking = windowOn(kit, mine, kit.services(true));
    Workspace &workspace = asking->workspace();
    ASSERT_TRUE(test::settled(workspace, rStartMs));
    test::ask(workspace, QStringLiteral("kept <- 1"));
    ASSERT_TRUE(waitUntil([&] { return !workspace.environment().objects().isEmpty(); }));
    const qint64 pid = workspace.session().info()->pid;

    workspace.openProject(QUrl::fromLocalFile(project));
    ASSERT_EQ(kit.held.size(), 1);
    EXPECT_EQ(kit.alerts.last().message, QStringLiteral("Switch to \u201Cp1\u201D and restart R?"));
    std::unique_ptr<WorkspaceWindow> other = windowOn(kit, project, kit.servicesWithEndingR());
    asking->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == asking.get(); }));
    kit.answer(0);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == other.get(); }));
    ASSERT_HAS_VALUE(workspace.projectURL());
    EXPECT_EQ(workspace.projectURL()->toLocalFile(), mine);
    ASSERT_TRUE(test::settled(workspace, rStartMs));
    EXPECT_EQ(workspace.session().info()->pid, pid);
    EXPECT_EQ(test::ask(workspace, QStringLiteral("cat(exists(\"kept\"))")), QStringLiteral("TRUE"));
    for (WorkspaceWindow *window : {asking.get(), other.get()})
        window->workspace().documents().endSession();
}

// A set R that is not there, and one that is not R: the console names
// them, and the toolbar shows no version that no R reported.
TEST(WindowRecovery, ASetRThatIsMissingOrNotRIsNamed)
{
    WindowTestKit kit;
    kit.preferences.set(QStringLiteral("rPath"), kit.path(QStringLiteral("gone/bin/R")));
    std::unique_ptr<WorkspaceWindow> window = kit.window(true, nullptr);
    Workspace &workspace = window->workspace();
    ASSERT_TRUE(test::settled(workspace, rStartMs));
    const auto notes = [&] {
        QStringList texts;
        for (const ConsoleModel::Cell &cell : workspace.console().cells()) {
            for (const ConsoleModel::Item &item : cell.items) {
                if (const auto *note = std::get_if<ConsoleModel::Item::Note>(&item.kind))
                    texts.append(note->text);
            }
        }
        return texts.join(u'\n');
    };
    EXPECT_TRUE(notes().contains(kit.path(QStringLiteral("gone/bin/R")))) << notes().toStdString();
    EXPECT_TRUE(notes().contains(QStringLiteral(" instead."))) << notes().toStdString();
    ActivityCapsule &capsule = *window->toolbar()->capsule();
    EXPECT_TRUE(capsule.versionText().startsWith(QStringLiteral("R 4."))) << capsule.versionText().toStdString();

    // Not R: it ends at once, and the note names it rather than .Rprofile.
    kit.preferences.set(QStringLiteral("rPath"), QStringLiteral("/bin/cat"));
    workspace.restartR();
    ASSERT_TRUE(waitUntil([&] { return notes().contains(QStringLiteral("\u201C/bin/cat\u201D")); }, rStartMs))
        << notes().toStdString();
    EXPECT_FALSE(notes().section(QStringLiteral("/bin/cat"), -1).contains(QStringLiteral(".Rprofile")));
    EXPECT_EQ(capsule.versionText(), QStringLiteral("R")) << "no version while no R reported one";
    kit.preferences.set(QStringLiteral("rPath"), QString());
}

// Stop drops what was queued behind the running code, and says so.
TEST(WindowRecovery, StopTellsHowManyQueuedCommandsWereNotRun)
{
    WindowTestKit kit;
    std::unique_ptr<WorkspaceWindow> window = kit.window(true, nullptr);
    Workspace &workspace = window->workspace();
    ASSERT_TRUE(test::settled(workspace, rStartMs));
    workspace.consoleSession().setInput(QStringLiteral("Sys.sleep(10)"));
    workspace.submitConsole();
    ASSERT_TRUE(waitUntil([&] { return workspace.session().isExecuting(); }));
    for (const char *code : {"queued <- 1", "queued <- 2"}) {
        workspace.consoleSession().setInput(QString::fromLatin1(code));
        workspace.submitConsole();
    }
    ASSERT_EQ(workspace.session().queuedExecutions(), 2);
    workspace.session().interrupt();
    ASSERT_TRUE(test::settled(workspace, rStartMs));
    ASSERT_TRUE(waitUntil([&] {
        const ConsoleModel::Cell &last = workspace.console().cells().last();
        const auto *note = last.items.isEmpty() ? nullptr : std::get_if<ConsoleModel::Item::Note>(&last.items[0].kind);
        return note && note->text == QStringLiteral("2 queued commands were not run.");
    }));
    QStringList history;
    for (const HistoryEntry &entry : workspace.consoleHistory().history())
        history.append(entry.code);
    EXPECT_TRUE(history.contains(QStringLiteral("queued <- 2"))) << history.join(u'|').toStdString();
    EXPECT_EQ(test::ask(workspace, QStringLiteral("cat(exists(\"queued\"))")), QStringLiteral("FALSE"));
}

// A restart and a dying R drop what was queued as Stop does, and say so.
TEST(WindowRecovery, RestartAndRsEndTellHowManyQueuedCommandsWereNotRun)
{
    WindowTestKit kit;
    std::unique_ptr<WorkspaceWindow> window = kit.window(true, nullptr);
    Workspace &workspace = window->workspace();
    const auto notes = [&] {
        QStringList texts;
        for (const ConsoleModel::Cell &cell : workspace.console().cells()) {
            for (const ConsoleModel::Item &item : cell.items) {
                if (const auto *note = std::get_if<ConsoleModel::Item::Note>(&item.kind))
                    texts.append(note->text);
            }
        }
        return texts;
    };
    struct Case {
        const char *name;
        QStringList queued;
        std::function<void()> end;
        QString note;
    };
    const std::vector<Case> cases = {
        {"restart", {QStringLiteral("queued_a <- 1"), QStringLiteral("queued_b <- 1")}, [&] { workspace.restartR(); },
         QStringLiteral("2 queued commands were not run.")},
        {"killed",
         {QStringLiteral("queued_b <- 1")},
         [&] { ::kill(pid_t(workspace.session().info()->pid), SIGKILL); },
         QStringLiteral("1 queued command was not run.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::settled(workspace, rStartMs));
        workspace.console().clear();
        workspace.consoleSession().setInput(QStringLiteral("Sys.sleep(8)"));
        workspace.submitConsole();
        ASSERT_TRUE(waitUntil([&] { return workspace.session().isExecuting(); }));
        for (const QString &code : c.queued) {
            workspace.consoleSession().setInput(code);
            workspace.submitConsole();
        }
        ASSERT_EQ(workspace.session().queuedExecutions(), int(c.queued.size()));
        c.end();
        EXPECT_TRUE(waitUntil([&] { return notes().contains(c.note); }, rStartMs)) << notes().join(u'|').toStdString();
        EXPECT_EQ(workspace.session().queuedExecutions(), 0);
    }
    // Nothing queued ran in the R that came after.
    if (workspace.session().status().kind() != RSession::Status::Kind::Idle)
        workspace.restartR();
    ASSERT_TRUE(test::settled(workspace, rStartMs));
    EXPECT_EQ(test::ask(workspace, QStringLiteral("cat(exists(\"queued_a\"), exists(\"queued_b\"))")),
              QStringLiteral("FALSE FALSE"));
}
