// Workspace windows on the real R: starting in a project, the toolbar's
// Stop and capsule, switching projects, quitting with R busy, and a second
// launch of the real `vesk` handing a file to the running one.
#include "BuildPaths.h"
#include "Shell/SingleInstance.h"
#include "Shell/VeskApp.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Views/Console/ConsoleItemView.h"
#include "Views/Console/ConsolePane.h"
#include "Views/Console/ConsoleRowView.h"
#include "Views/Console/ConsoleTranscript.h"
#include "Views/Window/MainArea.h"
#include "Views/Window/ActivityCapsule.h"
#include "Views/Window/RunControls.h"
#include "Views/Window/SessionDetails.h"
#include "Views/Window/WorkspaceToolbar.h"

#include "WindowTestKit.h"
#include "../Vesk/Screens.h"
#include "ValueAssertions.h"

#include <QProcess>
#include <QFile>
#include <QLabel>

#include <csignal>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vesk;
using test::waitUntil;
using test::WindowTestKit;

namespace {

constexpr int rStartMs = 60000;

bool rIdle(Workspace &workspace)
{
    return workspace.session().status() == RSession::Status::idle();
}

// Runs `code` as console code and waits for R to be idle again.
ExecResult runAndWait(Workspace &workspace, const QString &code)
{
    std::optional<ExecResult> result;
    workspace.run(code, ExecOrigin::console(), std::nullopt, 1, [&result](const ExecResult &r) { result = r; });
    // Waits for the result and for the idle status, so that the caller's next step finds R ready
    // and not still finishing this run.
    EXPECT_TRUE(waitUntil([&] { return result && rIdle(workspace); }, rStartMs)) << code.toStdString();
    return result.value_or(ExecResult::cancelled());
}

// What R prints for `expression`, without the quotes of a string.
QString evaluate(Workspace &workspace, const QString &expression)
{
    // cat() prints a value without quotes or the [1] in front, so exists('kept') comes back as
    // plain TRUE. The trimming removes white space around the output.
    return runAndWait(workspace, QStringLiteral("cat(%1)").arg(expression)).output.trimmed();
}

// The texts the console's transcript shows for the cell of `code`.
QString shownOutput(ConsolePane &pane, const QString &code)
{
    ConsoleTranscript &transcript = *pane.transcript();
    // Brings the rows up to date before they are read, so the answer doesn't lag behind the
    // console.
    transcript.refreshNow();
    QString shown;
    for (const ConsoleRow &row : transcript.rows()) {
        // A row's code is optional; compared as an optional, a row without code never matches.
        if (row.cell.code != std::optional<QString>(code))
            continue;
        // A row may have no view at this moment. It is skipped, so the text can be incomplete and
        // callers ask again until it holds what they expect.
        if (ConsoleRowView *view = transcript.rowView(row.id); view && view->itemView())
            shown += view->itemView()->shownText();
    }
    return shown;
}

} // namespace

TEST(WindowLive, StartsROnceInTheProjectStopInterruptsAndTheCapsuleFollows)
{
    WindowTestKit kit;
    const QString project = kit.mkdir(QStringLiteral("study"));
    // Each R that starts in the project runs its .Rprofile and appends one line to this file. The
    // number of lines is the number of starts, which is how the test sees that R ran only once.
    const QString marks = kit.path(QStringLiteral("profile-runs"));
    kit.write(QStringLiteral("study/.Rprofile"), QStringLiteral("cat('x\\n', file = '%1', append = TRUE)\n").arg(marks).toUtf8());

    VeskApp::Options options;
    options.services = kit.services(true);
    // Stands in for ending the application, so nothing the window does can end the test process.
    options.terminate = [] {};
    VeskApp app(kit.preferences, options);
    WorkspaceWindow *window = app.launch({project});
    Workspace &workspace = window->workspace();
    ASSERT_TRUE(waitUntil([&] { return rIdle(workspace); }, rStartMs));
    // "[*]" is Qt's placeholder for the modified mark; windowTitle() returns it as it was set.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("study[*]"));
    EXPECT_EQ(evaluate(workspace, QStringLiteral("getwd()")), project);
    EXPECT_EQ(WindowTestKit::read(marks), QByteArray("x\n"));
    EXPECT_EQ(kit.preferences.recentProjects(), QStringList{project});

    // A line typed into the window's console input runs and shows its
    // output in the window's transcript.
    ConsolePane *pane = window->mainArea()->consolePane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return workspace.consoleController().session() != nullptr; }));
    VeskTextView *input = workspace.consoleController().session()->textView();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("sum(1:4) * 10"));
    QTest::keyClick(input, Qt::Key_Return);
    // 1 + 2 + 3 + 4 is 10, times 10 is 100, which R prints as "[1] 100". The output reaches the
    // transcript some time after the key press, hence the repeated look.
    ASSERT_TRUE(waitUntil([&] { return shownOutput(*pane, QStringLiteral("sum(1:4) * 10")).contains(QStringLiteral("[1] 100")); },
                          rStartMs))
        << shownOutput(*pane, QStringLiteral("sum(1:4) * 10")).toStdString();
    // The output can show before the run is over. The capsule is read only after R is idle and the
    // run is recorded.
    ASSERT_TRUE(waitUntil([&] { return rIdle(workspace) && workspace.lastRun(); }));

    ActivityCapsule &capsule = *window->toolbar()->capsule();
    EXPECT_EQ(capsule.projectText(), QStringLiteral("study"));
    EXPECT_TRUE(capsule.versionText().startsWith(QStringLiteral("R 4.")));
    EXPECT_EQ(capsule.status().word, QStringLiteral("Ready"));

    // A long run: the capsule counts, Stop interrupts it.
    QToolButton *stop = window->toolbar()->runControls()->stopButton();
    EXPECT_FALSE(stop->isEnabled());
    std::optional<ExecResult> slept;
    // The line printed before the sleep is the sign that R is evaluating: the wait below looks for
    // an item in the last console cell before Stop is pressed.
    workspace.run(QStringLiteral("cat('sleeping\\n'); Sys.sleep(30)"), ExecOrigin::console(), std::nullopt, 1,
                  [&slept](const ExecResult &result) { slept = result; });
    ASSERT_TRUE(waitUntil([&] { return capsule.status().word == QStringLiteral("Running"); }));
    // Stop once R is in the sleep, not while it still reads the line.
    ASSERT_TRUE(waitUntil([&] { return workspace.console().cells().last().items.size() > 0; }));
    EXPECT_TRUE(capsule.isTicking());
    EXPECT_TRUE(waitUntil([&] { return capsule.status().runTime.has_value(); }));
    EXPECT_TRUE(stop->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
    // The sleep lasts 30 seconds and this wait 10, so a result in time means that Stop ended the
    // run.
    ASSERT_TRUE(waitUntil([&] { return slept.has_value(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return rIdle(workspace); }, 10000));
    EXPECT_FALSE(capsule.isTicking());
    EXPECT_EQ(capsule.status().word, QStringLiteral("Interrupted"));
    EXPECT_TRUE(capsule.status().detail.startsWith(QStringLiteral("| Last run "))) << capsule.status().detail.toStdString();
    // "Interrupted" stays until another run ends well. This one succeeds without printing
    // anything.
    runAndWait(workspace, QStringLiteral("invisible(1)"));
    EXPECT_EQ(capsule.status().word, QStringLiteral("Ready"));

    // The details popover: what R reported, and an action closes it first.
    capsule.setShowDetails(true);
    SessionDetails *details = capsule.details();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->versionText().startsWith(QStringLiteral("R version 4.")));
    // The whole version text shows, on as many lines as it needs.
    QTest::qWait(0);
    QLabel *version = details->versionLabel();
    // heightForWidth gives the height the wrapped text needs at the label's present width. A lower
    // label would cut off lines, and one reaching past the right edge of the contents would be
    // clipped there.
    EXPECT_GE(version->height(), version->heightForWidth(version->width()));
    EXPECT_LE(version->geometry().right(), details->contentsRect().right());
    test::saveScreen(*details, QStringLiteral("session-details"));
    EXPECT_TRUE(details->processText().startsWith(QStringLiteral("Process ")));
    // R is idle, so there is nothing to interrupt.
    EXPECT_FALSE(details->interruptButton()->isEnabled());
    QTest::mouseClick(details->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(capsule.showsDetails());
    // One R for the whole run: the profile ran once.
    EXPECT_EQ(WindowTestKit::read(marks), QByteArray("x\n"));
}

TEST(WindowLive, OpeningAnotherFolderAsksOnlyWhenRHoldsObjects)
{
    WindowTestKit kit;
    const QString first = kit.mkdir(QStringLiteral("first"));
    const QString second = kit.mkdir(QStringLiteral("second"));
    const QString third = kit.mkdir(QStringLiteral("third"));
    VeskApp::Options options;
    options.services = kit.services(true);
    options.terminate = [] {};
    VeskApp app(kit.preferences, options);
    WorkspaceWindow *window = app.launch({first});
    Workspace &workspace = window->workspace();
    ASSERT_TRUE(waitUntil([&] { return rIdle(workspace); }, rStartMs));

    // R empty and idle: no question, R restarts in the new folder.
    workspace.openProject(QUrl::fromLocalFile(second));
    // Checked straight after the call: with no objects in R the switch must go ahead without a
    // question.
    EXPECT_TRUE(kit.alerts.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return rIdle(workspace); }, rStartMs));
    EXPECT_EQ(evaluate(workspace, QStringLiteral("getwd()")), second);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("second[*]"));

    // The current project again: only to the front of the recent list.
    runAndWait(workspace, QStringLiteral("kept <- 1"));
    // The environment list is filled some time after the run, and the question depends on R
    // holding objects, so the object must be listed before the next project is opened.
    ASSERT_TRUE(waitUntil([&] { return !workspace.environment().objects().isEmpty(); }));
    workspace.openProject(QUrl::fromLocalFile(first));
    // No answer was prepared, so the question stays open in the kit and its texts can be read
    // before it is answered below.
    ASSERT_EQ(kit.held.size(), 1);
    EXPECT_EQ(kit.alerts.last().message, QStringLiteral("Switch to \u201cfirst\u201d and restart R?"));
    EXPECT_EQ(kit.alerts.last().informativeText, QStringLiteral("Objects in the current session will be lost."));
    // Button 1 declines: the project stays the second one and R keeps its object.
    kit.answer(1);
    EXPECT_EQ(workspace.projectURL(), QUrl::fromLocalFile(second));
    workspace.openProject(QUrl::fromLocalFile(second));
    // Still one alert: opening the current project asks nothing, although R holds an object.
    EXPECT_EQ(kit.alerts.size(), 1);
    EXPECT_EQ(evaluate(workspace, QStringLiteral("exists('kept')")), QStringLiteral("TRUE"));

    // With an object, Restart switches and the object is gone.
    kit.answers = {0};
    workspace.openProject(QUrl::fromLocalFile(third));
    EXPECT_EQ(kit.alerts.size(), 2);
    // R was idle before the switch too, so the idle status alone would not show that it has
    // happened; the project's URL is checked with it.
    ASSERT_TRUE(waitUntil([&] { return rIdle(workspace) && workspace.projectURL() == QUrl::fromLocalFile(third); },
                          rStartMs));
    EXPECT_EQ(evaluate(workspace, QStringLiteral("getwd()")), third);
    EXPECT_EQ(evaluate(workspace, QStringLiteral("exists('kept')")), QStringLiteral("FALSE"));
    // Newest first. The second folder was opened twice but is listed once.
    EXPECT_EQ(kit.preferences.recentProjects(), (QStringList{third, second, first}));
}

TEST(WindowLive, QuitWithRBusyEndsRAndLosesNoText)
{
    WindowTestKit kit;
    const QString project = kit.mkdir(QStringLiteral("busy"));
    const QString file = kit.write(QStringLiteral("busy/model.R"), "fit <- 1\n");
    bool terminated = false;
    VeskApp::Options options;
    options.services = kit.services(true);
    options.terminate = [&terminated] { terminated = true; };
    VeskApp app(kit.preferences, options);
    WorkspaceWindow *window = app.launch({project, file});
    Workspace &workspace = window->workspace();
    ASSERT_TRUE(waitUntil([&] { return rIdle(workspace); }, rStartMs));
    ASSERT_TRUE(waitUntil([&] { return workspace.documents().script(QUrl::fromLocalFile(file)) != nullptr; }));
    const std::shared_ptr<EditorDocument> script = workspace.documents().script(QUrl::fromLocalFile(file));
    // Changes the text in the document only. The file still holds "fit <- 1" until the quit saves
    // it.
    script->storeEditedText(QStringLiteral("fit <- lm(dist ~ speed, cars)\n"));
    EXPECT_TRUE(window->isWindowModified());
    workspace.run(QStringLiteral("Sys.sleep(30)"), ExecOrigin::console(), std::nullopt, 1, nullptr);
    ASSERT_TRUE(waitUntil([&] { return workspace.session().isExecuting(); }));
    // Taken while R runs, because the test needs the number after the session has ended.
    const qint64 pid = workspace.session().info() ? workspace.session().info()->pid : 0;
    // A pid of 0 would make the kill() below address the test's own process group, which exists,
    // so that wait could never succeed.
    ASSERT_GT(pid, 0);

    // Cancel keeps everything running.
    kit.answers = {1};
    app.quit();
    // The cancelled quit must be over before the next one starts; the run is then still going in
    // the same R.
    EXPECT_TRUE(waitUntil([&] { return !app.isQuitting(); }));
    EXPECT_FALSE(terminated);
    EXPECT_TRUE(workspace.session().isExecuting());

    // Save: the text reaches the file, then R is ended and the run is over.
    kit.answers = {0};
    app.quit();
    ASSERT_TRUE(waitUntil([&] { return terminated; }));
    // Read as soon as termination was asked for: the save has to come before it, or the edit would
    // be lost with the process.
    EXPECT_EQ(WindowTestKit::read(file), QByteArray("fit <- lm(dist ~ speed, cars)\n"));
    // Signal 0 sends nothing and only asks whether the process can be signalled. The call fails
    // once R is gone.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }, 10000));
    // The count covers both quits, so the cancelled one and the completed one together may end the
    // session only once.
    EXPECT_EQ(kit.count(QStringLiteral("endSession")), 1);
}

TEST(WindowLive, ASecondLaunchHandsItsPathsToTheRunningWindow)
{
    WindowTestKit kit;
    test::ScopedEnvironment environment;
    const QString runtime = kit.mkdir(QStringLiteral("runtime"));
    // The XDG base directory rules ask for a runtime folder that only its owner can use.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.set("XDG_RUNTIME_DIR", runtime);
    // Asked for after XDG_RUNTIME_DIR is set, so that the path belongs to the test's own folder.
    // The processes started below inherit the variable and look for the running instance there
    // too.
    const std::optional<QString> socket = SingleInstance::socketPath();
    ASSERT_HAS_VALUE(socket);

    VeskApp::Options options;
    options.services = kit.services(false);
    options.terminate = [] {};
    VeskApp app(kit.preferences, options);
    SingleInstance instance;
    // The test process plays the running instance: it must listen, and be connected to the app,
    // before a second one is launched.
    ASSERT_TRUE(instance.listen(*socket));
    QObject::connect(&instance, &SingleInstance::pathsReceived, &app, &VeskApp::open);
    WorkspaceWindow *window = app.launch({});
    ASSERT_TRUE(waitUntil([&] { return window->hasStarted(); }));

    // The second `vesk` gets a path relative to its own working folder.
    kit.write(QStringLiteral("elsewhere/late.R"), "late <- TRUE\n");
    QProcess second;
    second.setProgram(vesk::test::binaryDir() + QStringLiteral("/src/Vesk/vesk"));
    second.setArguments({QStringLiteral("late.R")});
    second.setWorkingDirectory(kit.path(QStringLiteral("elsewhere")));
    second.start();
    ASSERT_TRUE(second.waitForStarted());
    // waitUntil keeps this process handling events while it waits. That matters here, since the
    // second `vesk` is talking to the socket served by this very process.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // The full path of the file: late.R was given relative to the second process's folder, so it
    // must not be resolved against the test's own.
    const QUrl late = QUrl::fromLocalFile(kit.path(QStringLiteral("elsewhere/late.R")));
    ASSERT_TRUE(waitUntil([&] { return window->workspace().documents().script(late) != nullptr; }));
    EXPECT_EQ(window->workspace().documents().script(late)->text(), QStringLiteral("late <- TRUE\n"));
    // The file opened in the window that was already there.
    EXPECT_EQ(app.windows().size(), 1);

    // A folder and a file in it, both taken: the project and its script.
    kit.write(QStringLiteral("elsewhere/study/main.R"), "main <- TRUE\n");
    QProcess third;
    third.setProgram(second.program());
    third.setArguments({QStringLiteral("study"), QStringLiteral("study/main.R")});
    third.setWorkingDirectory(kit.path(QStringLiteral("elsewhere")));
    third.start();
    ASSERT_TRUE(third.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return third.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().toStdString();
    const QUrl main = QUrl::fromLocalFile(kit.path(QStringLiteral("elsewhere/study/main.R")));
    ASSERT_TRUE(waitUntil([&] { return window->workspace().documents().script(main) != nullptr; }));
    // The folder became the project of the same window, and main.R opened as a script in it,
    // whichever of the two took effect first.
    EXPECT_EQ(window->workspace().projectURL(), QUrl::fromLocalFile(kit.path(QStringLiteral("elsewhere/study"))));
    EXPECT_EQ(app.windows().size(), 1);
}
