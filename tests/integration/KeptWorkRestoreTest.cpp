// Every window's work comes back after a crash: the application with two
// project windows, each with an unsaved script, is killed with SIGKILL; a
// plain start reopens the last project, announces its restored text, and
// names the other project, which opens on a click with its text. A save in
// one window of a file the other has open shows that window the change.
// The application in child processes of its own (own HOME and data
// folder), offscreen, with the real R.
#include "BuildPaths.h"
#include "Preferences/Preferences.h"
#include "Shell/ScriptHooks.h"
#include "Shell/VeskApp.h"
#include "Documents/AutosaveStore.h"
#include "Documents/SessionState.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Views/Documents/DiskChangeBar.h"
#include "Views/Documents/DocumentArea.h"
#include "Views/Documents/NoticeBar.h"
#include "Views/Documents/ScriptEditor.h"
#include "Views/Window/MainArea.h"
#include "Views/Window/WorkspaceWindow.h"

#include "TestSupport.h"
#include "WindowTyping.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace vesk;
using vesk::test::editorOf;
using vesk::test::say;
using vesk::test::typeAtEnd;

namespace {

// True once the latest edit of every script has been autosaved. A store with no scripts counts as
// not flushed: all_of() is true for an empty list, and the wait would end before anything had been
// written.
bool flushed(DocumentStore &store)
{
    const QList<std::shared_ptr<EditorDocument>> scripts = store.scripts();
    return store.sessionKey() && !scripts.isEmpty()
           && std::all_of(scripts.begin(), scripts.end(), [](const std::shared_ptr<EditorDocument> &script) {
                  return script->autosavedEdits() == script->edits();
              });
}

// Gives each script as "title: text", for example "second.R: x <- 1" with the typed line after it,
// in a form that can go into the report.
QJsonArray texts(DocumentStore &store)
{
    QJsonArray out;
    for (const std::shared_ptr<EditorDocument> &script : store.scripts())
        out.append(script->title() + QStringLiteral(": ") + script->text());
    return out;
}

// Saves a picture in the screens folder of the build, which is made when absent. A null widget
// saves nothing, though the path is returned all the same.
QString shot(QWidget *widget, const QString &name)
{
    const QString folder = test::binaryDir() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    const QString file = folder + u'/' + name;
    if (widget)
        widget->grab().save(file);
    return file;
}

} // namespace

// arguments: "edit" or "restore", then the two project folders.
VESK_TEST_STANDIN(kept_work_window)
{
    // This body runs in a child process, once with "edit" and once with "restore". Each step that
    // cannot go on returns a number of its own, from 3 to 8, so the exit code tells where a run
    // stopped. Qt gets an argument list made here and does not see the phase or the folders.
    int argc = 1;
    char name[] = "vesk";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // In test mode QStandardPaths would use folders of its own. With it off, the paths follow the
    // HOME and XDG variables set by the parent, which are the same for both runs.
    QStandardPaths::setTestModeEnabled(false);
    QCoreApplication::setApplicationName(QStringLiteral("Vesk"));
    const QString p1 = arguments.value(1);
    const QString p2 = arguments.value(2);
    // Lies in the temporary HOME, so the second run reads the preferences the first one left.
    Preferences preferences(QDir::home().filePath(QStringLiteral("preferences.json")));
    preferences.registerDefaults();
    VeskApp::Options options;
    // Nobody is there to answer a dialog, so each alert gets -1 at once and the run is not held
    // up.
    options.services.documentPlatform.alert = [](const WorkspaceAlert &, QObject *, WorkspaceAlert::Answer answer) {
        answer(-1);
    };
    // Has to come before the application is made, which takes the options as they are then.
    ScriptHooks::install(options.services.hooks);
    VeskApp vesk(preferences, options);
    // Treats a null window as not started, so a launch that gave none ends in an exit code and not
    // in a crash. It also gives each window the same size, which the pictures depend on.
    const auto started = [](WorkspaceWindow *window) {
        if (!window)
            return false;
        window->resize(900, 600);
        return test::waitUntil([&] { return window->hasStarted(); }, 60000);
    };

    if (arguments.value(0) == QLatin1String("edit")) {
        // The order decides what the second run sees: p2 is opened last and comes back by itself,
        // which leaves p1 to be named in the bar.
        WorkspaceWindow *first = vesk.launch({p1});
        // The second window is asked for only once the first has started. If that failed, second
        // is null and the check below returns 3 for either of them.
        WorkspaceWindow *second = started(first) ? vesk.newWindow(QUrl::fromLocalFile(p2)) : nullptr;
        if (!started(second))
            return 3;
        for (auto [window, file] : {std::pair{first, p1 + QStringLiteral("/first.R")},
                                    std::pair{second, p2 + QStringLiteral("/second.R")}}) {
            // Set before the typing, so that the edit is autosaved soon after it is made.
            window->workspace().documents().setAutosaveDelayMs(10);
            window->openURL(QUrl::fromLocalFile(file));
            const std::shared_ptr<EditorDocument> script = window->workspace().documents().script(QUrl::fromLocalFile(file));
            if (!script)
                return 4;
            // Typed and not saved: the file keeps its one line, and the new text has to come back
            // from the autosaved copy.
            typeAtEnd(editorOf(*window, script), QStringLiteral("edited <- TRUE"));
        }
        const bool written = test::waitUntil(
            [&] { return flushed(first->workspace().documents()) && flushed(second->workspace().documents()); }, 20000);
        // The parent waits for this line and kills the process only after reading it.
        say(written ? "FLUSHED" : "NOT FLUSHED");
        // Keeps both windows open with their unsaved text until the signal comes.
        return app.exec();
    }

    // A plain start: the last project comes back by itself.
    WorkspaceWindow *window = vesk.launch({});
    if (!started(window))
        return 5;
    QJsonObject result;
    DocumentArea *area = window->mainArea()->documentArea();
    result.insert(QStringLiteral("project"), window->workspace().projectURL().value_or(QUrl()).toLocalFile());
    result.insert(QStringLiteral("texts"), texts(window->workspace().documents()));
    // The run goes on even when this wait runs out. A missing restored bar is then reported as an
    // empty message for the parent to compare, and a missing kept-work bar ends the run further
    // down.
    test::waitUntil([&] { return area->restoredBar() && area->keptWorkBar() && area->restoredBar()->isVisible(); });
    result.insert(QStringLiteral("restored"), area->restoredBar() ? area->restoredBar()->message() : QString());
    result.insert(QStringLiteral("kept"), area->keptWorkBar() ? area->keptWorkBar()->message() : QString());
    shot(area, QStringLiteral("kept-work-and-restored-bars.png"));
    window->resize(520, 400);
    // Waits for the area to follow the window, so that the picture shows the bars laid out at the
    // narrow width.
    test::waitUntil([&] { return area->width() < 520; });
    shot(area, QStringLiteral("kept-work-and-restored-bars-narrow.png"));
    window->resize(900, 600);
    // The click below needs the bar. The check stands after the pictures, which are therefore
    // saved even when the bar is missing.
    if (!area->keptWorkBar())
        return 6;

    // The other project on a click, with its own text.
    area->keptWorkBar()->button(0)->click();
    WorkspaceWindow *other = nullptr;
    test::waitUntil([&] {
        // The new window is the last of the two. It is waited for until it has a script too, as
        // its texts are read next.
        const QList<WorkspaceWindow *> all = vesk.windows();
        other = all.size() == 2 ? all.last() : nullptr;
        return other && other->hasStarted() && !other->workspace().documents().scripts().isEmpty();
    }, 60000);
    // Null only when there were not two windows. One that came up without its script goes on, and
    // its empty list of texts fails in the parent.
    if (!other)
        return 7;
    result.insert(QStringLiteral("barGone"), area->keptWorkBar() == nullptr);
    result.insert(QStringLiteral("otherProject"), other->workspace().projectURL().value_or(QUrl()).toLocalFile());
    result.insert(QStringLiteral("otherTexts"), texts(other->workspace().documents()));
    DocumentArea *otherArea = other->mainArea()->documentArea();
    test::waitUntil([&] { return otherArea->restoredBar() != nullptr; });
    result.insert(QStringLiteral("otherRestored"), otherArea->restoredBar() ? otherArea->restoredBar()->message() : QString());

    // The other window's file open here too (as a debugger can leave it),
    // saved here: the other window, with its unsaved text, is told who.
    const QUrl firstFile = QUrl::fromLocalFile(p1 + QStringLiteral("/first.R"));
    // The other window's copy, with its unsaved text; twin below is this window's own copy of the
    // same file.
    const std::shared_ptr<EditorDocument> held = other->workspace().documents().script(firstFile);
    // The other workspace is without its window just for the open() that follows, which lets the
    // file open here as a second document. The window is put back right after, as the notice has
    // to appear in it.
    other->workspace().setWindow(nullptr);
    window->workspace().documents().open(firstFile);
    other->workspace().setWindow(other);
    const std::shared_ptr<EditorDocument> twin = window->workspace().documents().script(firstFile);
    if (!held || !twin)
        return 8;
    // Gives the save something new to write, so that the file really changes under the other
    // window.
    typeAtEnd(editorOf(*window, twin), QStringLiteral("# here"));
    // Stays empty until the save has answered; a save with no answer by the time of the report
    // counts as failed.
    std::optional<bool> saved;
    window->workspace().documents().save(*twin, false, [&](bool ok) { saved = ok; });
    // Selects the script in question, so that a notice about it is on show in that window.
    other->workspace().documents().setSelectedID(held->id());
    test::waitUntil([&] { return otherArea->diskChangeBar() && otherArea->diskChangeBar()->isVisible(); });
    result.insert(QStringLiteral("saved"), saved.value_or(false));
    result.insert(QStringLiteral("diskBar"), otherArea->diskChangeBar() ? otherArea->diskChangeBar()->message() : QString());
    shot(otherArea, QStringLiteral("disk-change-bar-other-window.png"));
    // The parent parses all of this run's standard output as one JSON text, so nothing else may be
    // printed there in this phase.
    say(QJsonDocument(result).toJson(QJsonDocument::Compact));
    return 0;
}

// Runs the application twice on the same folders with a SIGKILL in between. The first run only has
// to say that its autosaves are written; everything else is judged from the report of the second.
TEST(KeptWorkRestore, BothWindowsTextsComeBackAfterSIGKILL)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString data = home.filePath(QStringLiteral("data"));
    const QString p1 = home.filePath(QStringLiteral("p1"));
    const QString p2 = home.filePath(QStringLiteral("p2"));
    for (const auto &[folder, name] : {std::pair{p1, "first.R"}, std::pair{p2, "second.R"}}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The line ends with a newline, so text typed at the end becomes a second line of its own.
        file.write("x <- 1\n");
    }
    const auto start = [&](QProcess &child, const char *phase) {
        QStringList environment = test::standInEnvironment(QStringLiteral("kept_work_window"));
        // All of these lie in the temporary folder: the second run finds what the first one left,
        // and the user's own settings stay out of it.
        environment << QStringLiteral("HOME=") + home.path() << QStringLiteral("XDG_DATA_HOME=") + data
                    << QStringLiteral("XDG_CONFIG_HOME=") + home.filePath(QStringLiteral("config"))
                    << QStringLiteral("QT_QPA_PLATFORM=offscreen");
        child.setEnvironment(environment);
        // Errors go straight to the test's own error output, which keeps them out of the standard
        // output that is read and parsed here.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(test::standInProgram(), {QString::fromLatin1(phase), p1, p2});
        return child.waitForStarted(10000);
    };

    QProcess editing;
    ASSERT_TRUE(start(editing, "edit"));
    // Ends as well when the child has stopped, so an early exit fails on the next line and not
    // after the full wait.
    ASSERT_TRUE(test::waitUntil([&] { return editing.canReadLine() || editing.state() == QProcess::NotRunning; }, 120000));
    // Anything else fails here: without finished autosaves the kill would leave no text to bring
    // back.
    ASSERT_EQ(editing.readLine().trimmed(), QByteArray("FLUSHED"));
    ::kill(pid_t(editing.processId()), SIGKILL);
    // SIGKILL cannot be caught, so no closing code of the application ran. The wait makes sure the
    // process is gone before the next one uses the same folders.
    ASSERT_TRUE(editing.waitForFinished(10000));

    QProcess restoring;
    ASSERT_TRUE(start(restoring, "restore"));
    ASSERT_TRUE(restoring.waitForFinished(240000));
    const QByteArray output = restoring.readAllStandardOutput();
    ASSERT_EQ(restoring.exitCode(), 0) << output.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(output).object();
    // Output that is not valid JSON gives an empty object, which is caught here with the raw text
    // shown.
    ASSERT_FALSE(result.isEmpty()) << output.toStdString();

    // The last project used comes back by itself, its text announced.
    EXPECT_EQ(result.value(QStringLiteral("project")).toString(), p2);
    EXPECT_EQ(result.value(QStringLiteral("texts")).toArray(), QJsonArray{QStringLiteral("second.R: x <- 1\nedited <- TRUE")});
    // The time differs from run to run, so the message is matched by its shape: two digits, a
    // colon and two digits.
    const QRegularExpression restored(QStringLiteral("^Restored unsaved changes from \\d\\d:\\d\\d\\.$"));
    EXPECT_TRUE(restored.match(result.value(QStringLiteral("restored")).toString()).hasMatch())
        << result.value(QStringLiteral("restored")).toString().toStdString();
    EXPECT_EQ(result.value(QStringLiteral("kept")).toString(),
              QStringLiteral("\u201Cp1\u201D has unsaved changes from the last session."));

    // The other one on a click.
    EXPECT_TRUE(result.value(QStringLiteral("barGone")).toBool());
    EXPECT_EQ(result.value(QStringLiteral("otherProject")).toString(), p1);
    // Collected before the other window's copy was edited and saved, so it holds the first run's
    // edit and not the "# here" line.
    EXPECT_EQ(result.value(QStringLiteral("otherTexts")).toArray(), QJsonArray{QStringLiteral("first.R: x <- 1\nedited <- TRUE")});
    EXPECT_TRUE(restored.match(result.value(QStringLiteral("otherRestored")).toString()).hasMatch());

    EXPECT_TRUE(result.value(QStringLiteral("saved")).toBool());
    // The notice names the file and the project of the window that saved it, p2, and not the
    // project of the window that shows it.
    EXPECT_EQ(result.value(QStringLiteral("diskBar")).toString(),
              QStringLiteral("\u201Cfirst.R\u201D was saved in Vesk\u2019s window on \u201Cp2\u201D."));
}
