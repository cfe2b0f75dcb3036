// A workspace driving the real R: the console transcript, restarts and a
// stalled start.
#include "Preferences/Preferences.h"
#include "App/ConsoleSession.h"
#include "App/Workspace.h"
#include "Console/WorkspaceChange.h"
#include "R/RLiteral.h"
#include "Views/Console/ConsoleInput.h"
#include "Views/Window/ActivityText.h"
#include "Views/Window/SessionDetails.h"

#include "LiveWorkspace.h"
#include "TestSupport.h"
#include "../Vesk/Screens.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <functional>

using namespace vesk;
using Item = ConsoleModel::Item;
using test::LiveWorkspace;


// One snippet that succeeds and one that fails go through the same R, and each is then looked for
// wherever a run leaves a trace: its cell in the transcript, the environment listing, the last run
// and the history.
TEST(Workspace, RunsConsoleCodeIntoTheTranscript)
{
    LiveWorkspace w;
    w.workspace->startR(false);
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.notesEndingWith(QStringLiteral(" is ready.")), 1);

    const QString code = QStringLiteral("x <- 1:3\nprint(x)\nmessage(\"hello\")\nwarning(\"careful\")");
    // The code is sent with blank lines around it, yet its cell is looked up below by the bare
    // code.
    const ExecResult first = w.run(QStringLiteral("\n\n") + code + QStringLiteral("\n"));
    EXPECT_TRUE(first.ok);
    // The listing of objects may come after the run's own result, so it is waited for rather than
    // read at once.
    ASSERT_TRUE(test::waitUntil([&] { return w.workspace->environment().stateRevision() > 0 && !w.workspace->environment().objects().isEmpty(); }));
    EXPECT_EQ(w.workspace->environment().workingDirectory(), w.projectPath());

    const ConsoleModel::Cell *cell = w.cellOf(code);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->state, ConsoleModel::Cell::State::Done);
    // Printed text can be spread over several output items, so it is joined before the search.
    // Messages and warnings have item types of their own and are only noted as seen.
    QString output;
    bool message = false;
    bool warning = false;
    for (const Item &item : cell->items) {
        if (const auto *o = std::get_if<Item::Output>(&item.kind))
            output += o->text;
        message |= std::holds_alternative<Item::Message>(item.kind);
        if (const auto *wn = std::get_if<Item::Warning>(&item.kind))
            warning |= wn->text.contains(QStringLiteral("careful"));
    }
    EXPECT_TRUE(output.contains(QStringLiteral("[1] 1 2 3"))) << output.toStdString();
    EXPECT_TRUE(message);
    EXPECT_TRUE(warning);
    // The change chips may reach the cell after the run has ended. Each poll looks the cell up
    // afresh instead of holding on to the pointer taken above.
    ASSERT_TRUE(test::waitUntil([&] { return !w.cellOf(code)->changes.isEmpty(); }));
    EXPECT_EQ(w.cellOf(code)->changes.first().name, QStringLiteral("x"));
    EXPECT_EQ(w.cellOf(code)->changes.first().kind, WorkspaceChange::Kind::Added);
    ASSERT_HAS_VALUE(w.workspace->lastRun());
    EXPECT_TRUE(w.workspace->lastRun()->ok());

    const ExecResult failed = w.run(QStringLiteral("stop(\"boom\")"));
    EXPECT_FALSE(failed.ok);
    const ConsoleModel::Cell *failedCell = w.cellOf(QStringLiteral("stop(\"boom\")"));
    ASSERT_NE(failedCell, nullptr);
    EXPECT_EQ(failedCell->state, ConsoleModel::Cell::State::Failed);
    ASSERT_HAS_VALUE(w.workspace->console().lastError());
    EXPECT_EQ(w.workspace->console().lastError()->message, QStringLiteral("boom"));
    EXPECT_FALSE(w.workspace->lastRun()->ok());
    // The four-line snippet counts as one entry and the failed stop("boom") as the other, so a run
    // that fails is kept in the history too.
    EXPECT_EQ(w.workspace->consoleHistory().history().size(), 2);
}

// Stopping a run on purpose is no failure: Stop ends it as interrupted and
// the debugger's Stop as stopped, in the cell and in the toolbar alike.
TEST(Workspace, StopAndTheDebuggersStopEndARunWithoutFailing)
{
    LiveWorkspace w;
    w.workspace->startR(false);
    ASSERT_TRUE(w.idle());
    // The word is worked out anew at each call from the session and the last run, so the same
    // lambda serves for the paused state and for the outcomes after it.
    const auto toolbarWord = [&] {
        return ActivityText::status(ActivityText::sessionOf(w.workspace->session(), w.workspace->lastRun()),
                                    QDateTime::currentDateTimeUtc())
            .word;
    };
    using Outcome = LastRun::Outcome;

    std::optional<ExecResult> slept;
    const QString sleep = QStringLiteral("Sys.sleep(30)");
    w.workspace->run(sleep, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { slept = r; });
    ASSERT_TRUE(test::waitUntil([&] { return w.workspace->session().isExecuting(); }));
    // Executing is what the session reports; the extra 300 ms give R time to be inside Sys.sleep()
    // when the interrupt arrives.
    test::pumpEvents(300);
    w.workspace->session().interrupt();
    // The sleep lasts 30 seconds and so does this wait. The state and the outcome checked below
    // tell an interrupted run from one that simply finished.
    ASSERT_TRUE(test::waitUntil([&] { return slept.has_value(); }, 30000));
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.cellOf(sleep)->state, ConsoleModel::Cell::State::Interrupted);
    ASSERT_HAS_VALUE(w.workspace->lastRun());
    EXPECT_EQ(w.workspace->lastRun()->outcome, Outcome::interrupted);
    EXPECT_EQ(toolbarWord(), QStringLiteral("Interrupted"));

    std::optional<ExecResult> debugged;
    const QString paused = QStringLiteral("f <- function() { browser(); 1 }\nf()");
    // The first run also defines f in R's global environment, which is why the later run can call
    // f() without defining it again.
    w.workspace->run(paused, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { debugged = r; });
    ASSERT_TRUE(test::waitUntil([&] { return w.workspace->session().status().kind() == RSession::Status::Kind::Debugging; }));
    EXPECT_EQ(toolbarWord(), QStringLiteral("Paused in debugger"));
    // The first stop goes through the debugger object; the second one below is typed into the
    // console. Both must end in the same outcome.
    w.workspace->debugger().sendDebuggerCommand(QStringLiteral("Q"));
    ASSERT_TRUE(test::waitUntil([&] { return debugged.has_value(); }, 30000));
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.workspace->lastRun()->outcome, Outcome::stopped);
    EXPECT_EQ(toolbarWord(), QStringLiteral("Stopped"));
    // The mark of a stop by the user has to be cleared once its run is over, or a later run could
    // be taken for a stopped one.
    EXPECT_FALSE(w.workspace->debugger().stoppedByUser()) << "only that run";

    // Q typed at the browser's prompt is the same Stop; an error is still a
    // failure.
    const QString before = w.workspace->lastRun()->execID;
    w.workspace->run(QStringLiteral("f()"), ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(test::waitUntil([&] { return w.workspace->session().status().kind() == RSession::Status::Kind::Debugging; }));
    w.workspace->consoleSession().setInput(QStringLiteral("Q"));
    w.workspace->submitConsole();
    // This run has no callback, so its end is recognised by a new execID. Waiting for the outcome
    // would prove nothing, as the run before it already left "stopped" there.
    ASSERT_TRUE(test::waitUntil([&] { return w.workspace->lastRun()->execID != before; }, 30000));
    EXPECT_EQ(w.workspace->lastRun()->outcome, Outcome::stopped);
    w.run(QStringLiteral("stop('boom')"));
    EXPECT_EQ(w.workspace->lastRun()->outcome, Outcome::failed);
    EXPECT_EQ(toolbarWord(), QStringLiteral("Failed"));
}

TEST(Workspace, LeadingBlankLinesMoveTheSourceLine)
{
    LiveWorkspace w;
    w.workspace->startR(false);
    ASSERT_TRUE(w.idle());
    // Only the path is needed: the test does not create script.R, and the code is passed as text.
    const QString file = w.folder.filePath(QStringLiteral("script.R"));
    std::optional<ExecResult> result;
    w.workspace->run(QStringLiteral("\n\nf <- function() sys.call()\nprint(utils::getSrcLocation(f, 'line'))"),
                     ExecOrigin::editor(QStringLiteral("script.R")), file, 1,
                     [&](const ExecResult &r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_TRUE(result->output.contains(QStringLiteral("[1] 3"))) << result->output.toStdString();
}

// R is killed four times while the test leaves its clock alone. The first three deaths each bring
// a new session, the fourth leaves R stopped with advice for the user; moving the clock on by 61
// seconds then allows a restart after a crash again.
TEST(Workspace, CrashedRRestartsAtMostThreeTimesAMinute)
{
    LiveWorkspace w;
    // This is submitted before R has been started. The history copied right after it is the
    // yardstick for the rest of the test: neither the crashes, the restarts nor the system's own
    // runs may add to it or take from it.
    w.workspace->run(QStringLiteral("before <- 1"), ExecOrigin::console(), std::nullopt, 1);
    const QList<HistoryEntry> history = w.workspace->consoleHistory().history();
    w.workspace->startR(false);
    ASSERT_TRUE(w.idle());
    const QString restarted = QStringLiteral(" Starting a new session\u2026");
    for (int crash = 1; crash <= 4; ++crash) {
        SCOPED_TRACE(crash);
        // Signal 9 cannot be caught, so R ends without a chance to clean up. The system origin
        // keeps these runs out of the console history compared below.
        w.workspace->run(QStringLiteral("tools::pskill(Sys.getpid(), 9)"), ExecOrigin::system(), std::nullopt, 1);
        // The number of restart notes must equal the number of crashes so far, and R must be idle
        // before the next kill. The fourth crash has no such note, so it is waited for after the
        // loop.
        if (crash <= 3) {
            ASSERT_TRUE(test::waitUntil([&] { return w.notesEndingWith(restarted) == crash; }, 60000));
            ASSERT_TRUE(w.idle());
        }
    }
    ASSERT_TRUE(test::waitUntil(
        [&] { return w.notesEndingWith(QStringLiteral(" Use Session \u203A Restart R when you\u2019re ready.")) == 1; },
        60000));
    // Events are handled a little longer so that an unwanted fourth restart would have time to
    // show in the status and in the count of notes.
    test::pumpEvents(200);
    EXPECT_EQ(w.workspace->session().status().kind(), RSession::Status::Kind::Stopped);
    EXPECT_EQ(w.notesEndingWith(restarted), 3);
    EXPECT_EQ(w.workspace->consoleHistory().history(), history);

    // A minute later the user's restart works and a crash restarts again.
    w.clock = w.clock.addSecs(61);
    w.workspace->restartR();
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("Restarting R\u2026")), 1);
    ASSERT_TRUE(w.idle());
    // The restart asked for by the user does not write the crash note, so this crash is the one
    // that takes the count from 3 to 4.
    w.workspace->run(QStringLiteral("tools::pskill(Sys.getpid(), 9)"), ExecOrigin::system(), std::nullopt, 1);
    ASSERT_TRUE(test::waitUntil([&] { return w.notesEndingWith(restarted) == 4; }, 60000));
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.workspace->consoleHistory().history(), history);
}

// The first run sends R signal 11 and two more wait behind it. The test follows what becomes of
// all three: the first cell shows the crash, the other two are counted in a note, and a new R
// takes further code.
TEST(Workspace, ASegfaultIsSaidTheQueueAccountedForAndRStartedAgain)
{
    LiveWorkspace w;
    w.workspace->startR(false);
    ASSERT_TRUE(w.idle());
    // The sleep after the kill keeps this run from finishing before the signal takes effect, and
    // it keeps the next two runs in the queue meanwhile.
    w.workspace->run(QStringLiteral("tools::pskill(Sys.getpid(), 11L); Sys.sleep(30)"), ExecOrigin::console(),
                     std::nullopt, 1);
    w.workspace->run(QStringLiteral("cat('one\\n')"), ExecOrigin::console(), std::nullopt, 1);
    w.workspace->run(QStringLiteral("cat('two\\n')"), ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(test::waitUntil(
        [&] { return w.notesEndingWith(QStringLiteral("R crashed. Starting a new session\u2026")) == 1; }, 60000));
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("2 queued commands were not run.")), 1);
    ASSERT_TRUE(w.idle());
    const ConsoleModel::Cell *crashed = nullptr;
    // The cell is found by the start of its code, which the two queued cat() calls do not share.
    for (const ConsoleModel::Cell &cell : w.workspace->console().cells()) {
        if (cell.code && cell.code->startsWith(QStringLiteral("tools::pskill")))
            crashed = &cell;
    }
    ASSERT_TRUE(crashed);
    EXPECT_EQ(crashed->state, ConsoleModel::Cell::State::Crashed);
    // R reports a caught segfault as plain text on its error stream. Here it must arrive as
    // exactly one error item, with no leftover stderr item beside it.
    QStringList errors;
    for (const ConsoleModel::Item &item : crashed->items) {
        if (const auto *error = std::get_if<ConsoleModel::Item::Error>(&item.kind))
            errors.append(error->error.message);
        EXPECT_FALSE(std::holds_alternative<ConsoleModel::Item::Stderr>(item.kind));
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("*** caught segfault ***"))) << errors[0].toStdString();
    // The fresh R runs what comes next.
    EXPECT_TRUE(w.run(QStringLiteral("cat('after\\n')")).output.contains(QStringLiteral("after")));
}

// The project's .Rprofile prints a line and then sleeps, so R does not become ready. The alert has
// to quote that line, and its first button has to lead to a session that skips the profile.
TEST(Workspace, StalledStartOffersARestartWithoutTheStartupFile)
{
    LiveWorkspace w;
    QFile profile(QDir(w.projectPath()).filePath(QStringLiteral(".Rprofile")));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // R turns \033 into the escape character, so the printed line is wrapped in bold codes. The
    // alert and the note are expected to hold the bare words, without those codes.
    profile.write("cat('\\033[1mwaiting for something\\033[0m\\n'); Sys.sleep(120)\n");
    profile.close();
    // The answer is the index of the button to press: 0 is "Restart Without .Rprofile", the first
    // in the list checked below.
    w.answer = 0;
    // Long enough for R to reach the profile on a loaded machine.
    w.workspace->session().setStartupWatchdogInterval(10000);
    w.workspace->startR(true);
    ASSERT_TRUE(test::waitUntil([&] { return !w.alerts.isEmpty(); }, 60000));
    // The interval set above is 10 seconds and the message speaks of 20, that is, two intervals.
    // Changing the interval changes the text to expect here.
    EXPECT_EQ(w.alerts.first().message, QStringLiteral("R hasn\u2019t started after 20 seconds"));
    EXPECT_EQ(w.alerts.first().buttons,
              (QStringList{QStringLiteral("Restart Without .Rprofile"), QStringLiteral("Keep Waiting")}));
    EXPECT_TRUE(w.alerts.first().informativeText.endsWith(QStringLiteral("\n\nThe last thing R printed:\nwaiting for something")))
        << w.alerts.first().informativeText.toStdString();
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("It printed:\nwaiting for something")), 1);
    // Idle can be reached soon only because the new R skips the profile; reading it again would
    // mean another sleep of 120 seconds.
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("Restarting R without .Rprofile\u2026")), 1);
}

// A function stops at browser() and is let go on by a typed "c". In between, the debugger's state
// must show the frame, and afterwards it must be empty again.
TEST(Workspace, DebuggerStateFollowsTheBrowser)
{
    LiveWorkspace w;
    w.workspace->startR(false);
    ASSERT_TRUE(w.idle());
    std::optional<ExecResult> result;
    // browser() comes after the assignment to b, so with f(1) the frame holds a = 1 and b = 2 at
    // the moment it stops.
    w.workspace->run(QStringLiteral("f <- function(a) { b <- a + 1; browser(); b }\nf(1)"), ExecOrigin::console(),
                     std::nullopt, 1, [&](const ExecResult &r) { result = r; });
    // The frame's listing comes before the browser's prompt; only at the
    // prompt does what is typed go to the browser.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return w.workspace->debugger().debug() && !w.workspace->debugger().debug()->variables.isEmpty()
                && w.workspace->session().status().kind() == RSession::Status::Kind::Debugging;
        },
        60000));
    EXPECT_EQ(w.workspace->debugger().debug()->level, 1);
    QStringList names;
    for (const REnvObject &object : w.workspace->debugger().debug()->variables)
        names.append(object.name);
    EXPECT_TRUE(names.contains(QStringLiteral("b"))) << names.join(' ').toStdString();
    // A run paused in the browser is not over: its callback has not been called, and the workspace
    // still counts as busy.
    EXPECT_TRUE(w.workspace->isBusy());

    // "c" is the browser's command to continue. It takes the same way as any console input, but
    // ends up in the history marked with the origin "debugger", as checked below.
    w.workspace->consoleSession().setInput(QStringLiteral("c"));
    w.workspace->submitConsole();
    // The result comes only when f has returned, so its arrival shows that the "c" reached the
    // browser and was not kept waiting behind the paused run.
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.workspace->debugger().debug(), std::nullopt);
    ASSERT_FALSE(w.workspace->consoleHistory().history().isEmpty());
    EXPECT_EQ(w.workspace->consoleHistory().history().last().code, QStringLiteral("c"));
    EXPECT_EQ(w.workspace->consoleHistory().history().last().origin, QStringLiteral("debugger"));
}

// The startup code prints a line that is counted in the notes: one after the first start, two
// after q() has brought a second R. A count that ran ahead would mean the code ran more than once
// in a process.
TEST(Workspace, QuittingRestartsAndStartupCodeRunsOncePerProcess)
{
    LiveWorkspace w;
    w.preferences.set(QStringLiteral("startupCode"), QStringLiteral("cat('from startup\\n')"));
    // With this setting off, cells must not get change chips, although the environment listing is
    // still kept up to date.
    w.preferences.set(QStringLiteral("showWorkspaceChanges"), false);
    w.workspace->startR(false);
    ASSERT_TRUE(w.idle());
    ASSERT_TRUE(test::waitUntil([&] { return w.notesEndingWith(QStringLiteral("from startup")) == 1; }, 60000));

    w.run(QStringLiteral("y <- 2"));
    // Waiting for y to be listed first gives the empty chips below their meaning: the change has
    // arrived and was left out, not merely delayed.
    ASSERT_TRUE(test::waitUntil([&] { return !w.workspace->environment().objects().isEmpty(); }));
    EXPECT_TRUE(w.cellOf(QStringLiteral("y <- 2"))->changes.isEmpty());

    // q() is a regular end of R, so the note says that the session ended and does not speak of a
    // crash, yet a new session follows all the same.
    w.workspace->run(QStringLiteral("q()"), ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(test::waitUntil(
        [&] { return w.notesEndingWith(QStringLiteral("R session ended. Starting a new session\u2026")) == 1; }, 60000));
    // The objects belonged to the process that ended, so the listing must already be empty by the
    // time the note appears.
    EXPECT_TRUE(w.workspace->environment().objects().isEmpty());
    ASSERT_TRUE(w.idle());
    ASSERT_TRUE(test::waitUntil([&] { return w.notesEndingWith(QStringLiteral("from startup")) == 2; }, 60000));
}

// An R that kills itself: its cell says that R was terminated, not that it
// was interrupted, and the note below says by which signal.
TEST(Workspace, ARunWhoseRIsKilledSaysSoInItsCell)
{
    LiveWorkspace w;
    w.workspace->startR(false);
    ASSERT_TRUE(w.idle());
    // Two kills in a row stay below the limit of three restarts a minute, so R comes back after
    // each and the second pass has a session to run in.
    for (const int signal : {6, 9}) {
        SCOPED_TRACE(signal);
        // The sleep keeps the run open until the signal has ended R; without it the code could
        // finish normally first. For signal 6 the call reads pskill(Sys.getpid(), 6L).
        const QString code = QStringLiteral("tools::pskill(Sys.getpid(), %1L); Sys.sleep(30)").arg(signal);
        std::optional<ExecResult> result;
        w.workspace->run(code, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { result = r; });
        const QString said = QStringLiteral("R was terminated by signal %1. Starting a new session\u2026").arg(signal);
        ASSERT_TRUE(test::waitUntil([&] { return w.notesEndingWith(said) == 1; }, 60000));
        // There is no wait of its own for the result: the run's callback must have been called by
        // the time the note is in the transcript.
        ASSERT_HAS_VALUE(result);
        EXPECT_EQ(result->rEnded, ExecResult::REnd::Terminated);
        ASSERT_TRUE(w.cellOf(code));
        EXPECT_EQ(w.cellOf(code)->state, ConsoleModel::Cell::State::Terminated);
        ASSERT_TRUE(w.idle());
    }
}

// R cannot start when its files cannot be written to the temporary folder:
// the console and the session's popover say why and what to do, every
// time, and code typed meanwhile is refused with a word, not dropped.
TEST(Workspace, AStartWithoutATemporaryFolderIsSaidAndTypedCodeIsNotLost)
{
    LiveWorkspace w;
    // A plain file is used as TMPDIR, so creating anything below it fails with "Not a directory".
    // Unlike missing write permission, this also stops a test that runs as root.
    QTemporaryFile notAFolder;
    ASSERT_TRUE(notAFolder.open());
    const QByteArray temporary = qgetenv("TMPDIR");
    // TMPDIR is wrong only while `start` runs. That is enough because the kernel script is written
    // during the call itself, and the checks after it need no wait.
    const auto startWithoutTemporaryFolder = [&](const std::function<void()> &start) {
        qputenv("TMPDIR", notAFolder.fileName().toUtf8());
        start();
        // A null value means that TMPDIR was not set before. It is then removed again, since an
        // empty TMPDIR is not the same as none.
        if (temporary.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", temporary);
    };
    const QString said = QStringLiteral("Could not start R: The kernel script could not be written to the temporary "
                                        "folder \u201C%1\u201D (Not a directory). Vesk needs a temporary folder it "
                                        "can write: free space in it, or set TMPDIR to another folder. Use Session "
                                        "\u203A Restart R to try again.")
                             .arg(notAFolder.fileName());
    startWithoutTemporaryFolder([&] { w.workspace->startR(false); });
    EXPECT_EQ(w.workspace->session().status().kind(), RSession::Status::Kind::Stopped);
    EXPECT_EQ(w.notesEndingWith(said), 1);
    EXPECT_EQ(w.workspace->sessionProblem(), said);

    // The popover is made after the failure, so it has to pick up a problem that already exists.
    // It stays open to the end of the test, where its text must vanish once R starts.
    SessionDetails details(*w.workspace, {});
    details.adjustSize();
    details.show();
    EXPECT_EQ(details.problemText(), said);
    EXPECT_EQ(details.height(), details.heightForWidth(details.width())) << "every wrapped line shows";
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(details, "session-details-no-start" + suffix); });

    // Typed code is refused here rather than queued, because R is stopped and not starting. The
    // note quotes the code, and the history keeps it so that it can be recalled.
    w.workspace->consoleSession().setInput(QStringLiteral("cat(1)"));
    w.workspace->submitConsole();
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("R isn\u2019t running, so \u201Ccat(1)\u201D was not run. Use Session "
                                               "\u203A Restart R to start it.")),
              1);
    ASSERT_FALSE(w.workspace->consoleHistory().history().isEmpty());
    EXPECT_EQ(w.workspace->consoleHistory().history().last().code, QStringLiteral("cat(1)"));
    // Of code with several lines the note quotes only the first, followed by an ellipsis: "x <-
    // 1\nplot(x)" becomes "x <- 1…".
    w.workspace->run(QStringLiteral("x <- 1\nplot(x)"), ExecOrigin::editor(QStringLiteral("a.R")), std::nullopt, 1);
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("R isn\u2019t running, so \u201Cx <- 1\u2026\u201D was not run. Use "
                                               "Session \u203A Restart R to start it.")),
              1);
    // The ending "to start it." is shared by both refusals above, so a count that stays at 2 shows
    // that this run added no note.
    w.workspace->run(QStringLiteral("invisible(0)"), ExecOrigin::system(), std::nullopt, 1);
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("to start it.")), 2) << "the system's own code goes unsaid";

    // Restart R says it again when it fails again, and once R runs the
    // problem is gone.
    startWithoutTemporaryFolder([&] { w.workspace->restartR(); });
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("Restarting R\u2026")), 1);
    EXPECT_EQ(w.notesEndingWith(said), 2);
    // TMPDIR is back to its old value by now, so this start succeeds. The problem is cleared as
    // soon as R has been started, before the session is idle.
    w.workspace->restartR();
    EXPECT_EQ(w.workspace->sessionProblem(), std::nullopt);
    EXPECT_EQ(details.problemText(), QString());
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.notesEndingWith(said), 2);
}

// R itself stops at once when it cannot make its session folder in its
// temporary folder (full, or not writable): the console and the session's
// popover say so in words, every time, where R says only "Fatal error:
// cannot create 'R_TempDir'"; code typed while it starts waits in the queue
// and is accounted for when R stops, as a restart accounts for it.
TEST(Workspace, RThatCannotMakeItsTemporaryFolderIsSaidAndQueuedCodeIsAccountedFor)
{
    LiveWorkspace w;
    // The real R, sent to a folder where it can make nothing: /proc for
    // root (who may write anywhere else), a folder that is write-only for
    // others (R takes it for writable, and can make no folder in it).
    const QString fake = w.folder.filePath(QStringLiteral("R"));
    {
        QFile script(fake);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script changes TMPDIR only for the R it becomes through exec. The app's own
        // environment stays as it was, so the kernel script can still be written and the failure
        // is R's own.
        script.write("#!/bin/sh\nif [ \"$(id -u)\" = 0 ]; then TMPDIR=/proc\nelse TMPDIR=\"$TMPDIR/locked\"; mkdir -m 200 "
                     "\"$TMPDIR\"\nfi\nexport TMPDIR\nexec '"
                     + test::rExecutable().toUtf8() + "' \"$@\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    w.preferences.set(QStringLiteral("rPath"), fake);
    // The folder named in the note is the temporary folder of this process, not the one the script
    // switches to, which the app does not get to see.
    const QString said = QStringLiteral("R could not make its temporary folder in \u201C%1\u201D: the folder is full or "
                                        "can\u2019t be written. Vesk needs a temporary folder it can write: free space "
                                        "in it, or set TMPDIR to another folder. Use Session \u203A Restart R to try "
                                        "again.")
                             .arg(QDir::tempPath());
    // The input is created before R starts, so that its "queued" line can be watched as it appears
    // and goes away again.
    ConsoleInput input(*w.workspace, 13);
    const QLabel *queueLine = input.findChild<QLabel *>(QStringLiteral("queued"));
    ASSERT_NE(queueLine, nullptr);
    w.workspace->startR(false);
    // Code is accepted into the queue while R is starting. It is therefore submitted straight
    // away, before waiting for anything that would let R's failure be noticed.
    ASSERT_EQ(w.workspace->session().status().kind(), RSession::Status::Kind::Starting);
    w.workspace->consoleSession().setInput(QStringLiteral("cat(1)"));
    w.workspace->submitConsole();
    EXPECT_EQ(w.workspace->session().queuedCode(), QStringList{QStringLiteral("cat(1)")});
    EXPECT_FALSE(queueLine->isHidden());
    EXPECT_EQ(queueLine->text(), QStringLiteral("Queued, runs next: cat(1)"));
    ASSERT_TRUE(test::waitUntil([&] { return w.notesEndingWith(said) == 1; }, 60000));
    // When R stops, the queue is emptied: the line is hidden, a note gives the number of commands
    // not run, and the code remains in the history.
    EXPECT_TRUE(queueLine->isHidden());
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("1 queued command was not run.")), 1);
    EXPECT_EQ(w.workspace->consoleHistory().history().last().code, QStringLiteral("cat(1)"));
    EXPECT_TRUE(w.workspace->session().queuedCode().isEmpty());
    EXPECT_EQ(w.workspace->sessionProblem(), said);
    // This failure has an explanation of its own, so the general advice about .Rprofile must not
    // be given as well. A restart by itself would only meet the same folder again.
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("Check the project\u2019s .Rprofile, then use Session \u203A Restart R.")), 0);
    EXPECT_EQ(w.notesEndingWith(QStringLiteral(" Starting a new session\u2026")), 0) << "not started again by itself";
    SessionDetails details(*w.workspace, {});
    EXPECT_EQ(details.problemText(), said);

    // Restart R says it again when it fails again; R then typed at is
    // refused with a word.
    w.workspace->restartR();
    ASSERT_TRUE(test::waitUntil([&] { return w.notesEndingWith(said) == 2; }, 60000));
    EXPECT_EQ(w.workspace->sessionProblem(), said);
    EXPECT_EQ(details.problemText(), said);
    // The same action that queued cat(1) during the start is refused now, because R has already
    // stopped.
    w.workspace->consoleSession().setInput(QStringLiteral("cat(2)"));
    w.workspace->submitConsole();
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("R isn\u2019t running, so \u201Ccat(2)\u201D was not run. Use Session "
                                               "\u203A Restart R to start it.")),
              1);
}

namespace {

// An R that `prelude` runs before it becomes the real one, as Settings › R
// names it.
void useWrappedR(LiveWorkspace &w, const QByteArray &prelude)
{
    // The script lies in the folder of the LiveWorkspace. Calling the helper twice for the same
    // one would overwrite the first script.
    const QString fake = w.folder.filePath(QStringLiteral("R"));
    QFile script(fake);
    // A failed ASSERT leaves only this helper, not the test that called it; the test would go on
    // with the rPath it had before.
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The prelude stands on lines of its own before the final exec. A prelude that ends in an exec
    // of its own replaces the shell, and the real R is then not started at all.
    script.write("#!/bin/sh\n" + prelude + "\nexec '" + test::rExecutable().toUtf8() + "' \"$@\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The tests call this before startR(), so that the first process they start is already the
    // wrapped one.
    w.preferences.set(QStringLiteral("rPath"), fake);
}

} // namespace

// R under a memory limit too small for the kernel stops as soon as it
// reads it, with R's words, what to do, and the code typed meanwhile
// accounted for; neither its start-up file nor a stall is blamed.
TEST(Workspace, RShortOfMemoryIsSaidAtOnceAndQueuedCodeIsAccountedFor)
{
    LiveWorkspace w;
    // The limit is in units of 1024 bytes, so 120000 is about 117 MiB of address space. It is set
    // in the shell and stays in force for the R that replaces it.
    useWrappedR(w, "ulimit -v 120000");
    QFile profile(QDir(w.projectPath()).filePath(QStringLiteral(".Rprofile")));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // This profile does nothing harmful. It is there so that a start-up file exists which could
    // wrongly be blamed for the failure.
    profile.write("x <- 1\n");
    profile.close();
    w.workspace->startR(true);
    // Submitting right after startR() puts the code in the queue, which gives the note about
    // queued commands something to count.
    w.workspace->consoleSession().setInput(QStringLiteral("cat(1)"));
    w.workspace->submitConsole();
    // Only the closing advice is matched here and the opening words are checked separately, so the
    // words in between are left open.
    const QString advice = QStringLiteral(" R may run under a memory limit (ulimit -v): raise it, or close programs "
                                          "that use much memory. Use Session \u203A Restart R to try again.");
    ASSERT_TRUE(test::waitUntil([&] { return w.notesEndingWith(advice) == 1; }, 60000));
    const QString problem = w.workspace->sessionProblem().value_or(QString());
    EXPECT_TRUE(problem.startsWith(QStringLiteral("R has too little memory to run Vesk\u2019s kernel")))
        << problem.toStdString();
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("1 queued command was not run.")), 1);
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("Check the project\u2019s .Rprofile, then use Session \u203A Restart R.")), 0);
    // Startup code cannot run in an R that did not become ready, and that must not be reported as
    // a second failure.
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("Startup code failed: R is not running.")), 0);
    EXPECT_TRUE(w.alerts.isEmpty()) << "no stall is waited for";
    EXPECT_EQ(w.workspace->session().status().kind(), RSession::Status::Kind::Stopped);
}

// An R that has read its start-up files and then takes long over the
// kernel is not said to wait in them: the alert offers a plain restart.
TEST(Workspace, AStartStalledInTheKernelDoesNotBlameTheStartupFile)
{
    LiveWorkspace w;
    // The prelude itself prints the message by which R says that it is loading the kernel, framed
    // by the bytes 036 and 037 and carrying the token from the environment. It then turns into a
    // sleep, so nothing further comes and the start stalls at exactly this point.
    useWrappedR(w, "printf '\\036%s{\"type\":\"loading\"}\\037' \"$VESK_KERNEL_TOKEN\"; exec sleep 120");
    // Index 1 is "Keep Waiting", so the session must still be starting after the alert has been
    // answered.
    w.answer = 1;
    // A short interval will do, as the script prints its message without loading R first. The
    // sleep of 120 seconds outlasts the 30 seconds allowed for the alert.
    w.workspace->session().setStartupWatchdogInterval(1500);
    w.workspace->startR(true);
    ASSERT_TRUE(test::waitUntil([&] { return !w.alerts.isEmpty(); }, 30000));
    EXPECT_EQ(w.alerts.first().buttons, (QStringList{QStringLiteral("Restart R"), QStringLiteral("Keep Waiting")}));
    EXPECT_EQ(w.alerts.first().informativeText,
              QStringLiteral("R has read its start-up files and is still reading Vesk\u2019s kernel: the computer may be "
                             "very busy, or short of memory."));
    EXPECT_EQ(w.workspace->session().status().kind(), RSession::Status::Kind::Starting) << "kept waiting";
}

// The profile ends R with status 1 before the session is ready. Another start would read the same
// profile and end in the same way, so R must stay stopped, unlike after a crash in a running
// session.
TEST(Workspace, REndingBeforeReadyIsExplainedAndNotRestarted)
{
    LiveWorkspace w;
    QFile profile(QDir(w.projectPath()).filePath(QStringLiteral(".Rprofile")));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("quit(save = 'no', status = 1)\n");
    profile.close();
    w.workspace->startR(true);
    const QString note = QStringLiteral("R exited with status 1 while starting. Check the project\u2019s .Rprofile, then "
                                        "use Session \u203A Restart R.");
    ASSERT_TRUE(test::waitUntil([&] { return w.notesEndingWith(note) == 1; }, 60000));
    // The pause gives a wrong automatic restart time to show before the status and the notes are
    // checked.
    test::pumpEvents(300);
    EXPECT_EQ(w.workspace->session().status().kind(), RSession::Status::Kind::Stopped);
    EXPECT_EQ(w.notesEndingWith(QStringLiteral(" Starting a new session\u2026")), 0);
    EXPECT_EQ(w.workspace->sessionProblem(), note) << "the session's popover says it too";
}

// The output of the startup code serves as a tell-tale: it is printed once at the start, and it
// must not be printed again when a changed preference is passed on to the running R.
TEST(Workspace, ChangedOptionsReachRunningROnlyWhenTheyDiffer)
{
    LiveWorkspace w;
    w.preferences.set(QStringLiteral("startupCode"), QStringLiteral("cat('from startup\\n')"));
    // Set before the start, the value has to be in force from the first run; the later change to 9
    // has to reach an R that is already running.
    w.preferences.set(QStringLiteral("digits"), qint64(4));
    w.workspace->startR(false);
    ASSERT_TRUE(w.idle());
    ASSERT_TRUE(test::waitUntil([&] { return w.notesEndingWith(QStringLiteral("from startup")) == 1; }, 60000));
    EXPECT_TRUE(w.run(QStringLiteral("getOption('digits')")).output.contains(QStringLiteral("[1] 4")));

    // The font size does not concern R. It is changed together with digits to show that such a
    // change does not set off the startup code either.
    w.preferences.set(QStringLiteral("consoleFontSize"), 14.0);
    w.preferences.set(QStringLiteral("digits"), qint64(9));
    // The new value reaches R at some later point, so the question is asked again until the answer
    // is 9. Each poll is a complete run in the console.
    ASSERT_TRUE(test::waitUntil(
        [&] { return w.run(QStringLiteral("getOption('digits')")).output.contains(QStringLiteral("[1] 9")); }, 60000));
    EXPECT_EQ(w.notesEndingWith(QStringLiteral("from startup")), 1);
}

namespace {

// The global environment described afresh, object by object, as the kernel
// does for a debugger frame.
QList<REnvObject> freshListing(LiveWorkspace &w)
{
    std::optional<QList<REnvObject>> variables;
    // The answer comes as a change of the debugger's state. Only the first listing is kept, as
    // `variables` is then filled and later signals are passed over.
    const QMetaObject::Connection connection =
        QObject::connect(&w.workspace->debugger(), &DebuggerState::debugChanged, [&] {
            if (w.workspace->debugger().debug() && !variables)
                variables = w.workspace->debugger().debug()->variables;
        });
    w.workspace->session().sendRaw(QStringLiteral(".vesk$debugState()"));
    EXPECT_TRUE(test::waitUntil([&] { return variables.has_value(); }));
    // The lambda refers to local variables, so the connection has to be cut before the function
    // returns.
    QObject::disconnect(connection);
    // Waiting for idle lets the session settle before the caller's next run. If no listing came,
    // the failed check above is recorded and an empty list is returned.
    w.idle();
    return variables.value_or(QList<REnvObject>());
}

} // namespace

// The workspace keeps its listing up to date from what R sends after each run. Every step changes
// objects in a different way and then compares that listing with one made from scratch, and the
// cell's chips with the difference between two such listings.
TEST(Workspace, EnvironmentAndChangeChipsMatchAFreshListing)
{
    LiveWorkspace w;
    w.workspace->startR(false);
    ASSERT_TRUE(w.idle());
    // The path is put into the R code through RLiteral::string(), which turns it into a quoted R
    // string.
    const QString data = QDir(w.folder.path()).filePath(QStringLiteral("saved.RData"));
    struct Step {
        const char *name;
        QString code;
    };
    // The steps share one R and depend on their order: "load" reads the file written by "save and
    // remove", and "re-create" needs v to be gone. In "many new objects", i %% 4 + 1 picks one of
    // four kinds; for i = 1 it is 2, which makes n1 the number 1.5.
    const Step steps[] = {
        {"create", QStringLiteral("x <- 1:5; v <- c(a = 1, b = 2); df <- data.frame(a = 1:3, b = c('u', 'v', 'w'))\n"
                                  "l <- list(1, 'a'); e <- new.env(); f <- function(a) a; s <- paste0('s', 1:30)")},
        {"change in place", QStringLiteral("x[1] <- 10L")},
        {"names in place", QStringLiteral("names(v) <- c('p', 'q')")},
        {"a data frame's cell", QStringLiteral("df$a[2] <- 0L")},
        {"an environment's contents", QStringLiteral("e$k <- 1; e$j <- 2")},
        {"a list element in place", QStringLiteral("l[[2]] <- 1:100")},
        {"a string beyond the summary, in place", QStringLiteral("s[25] <- strrep('long ', 20)")},
        {"a function redefined", QStringLiteral("f <- function(a, b) a + b")},
        {"reassignment", QStringLiteral("x <- x * 2; df <- rbind(df, df)")},
        {"remove", QStringLiteral("rm(v)")},
        {"re-create", QStringLiteral("v <- 'back'")},
        {"save and remove", QStringLiteral("a1 <- 1; a2 <- 'two'; save(a1, a2, file = %1); rm(a1, a2)")
                                .arg(RLiteral::string(data))},
        {"load", QStringLiteral("load(%1)").arg(RLiteral::string(data))},
        {"attach", QStringLiteral("attach(list(z = 1), name = 'extra'); library(tools)")},
        // Many objects at once take the kernel's vectorised descriptions.
        {"many new objects",
         QStringLiteral("for (i in 1:2000) assign(paste0('n', i), switch(i %% 4 + 1, i, i + 0.5, letters[i %% 26 + 1], "
                        "c(TRUE, NA)))")},
        {"many changed objects", QStringLiteral("for (i in 1:2000) assign(paste0('n', i), c(i, NA, 1e10))")},
        {"clear", QStringLiteral("rm(list = ls())")},
    };
    // The starting point is read from R as well, so that the first step is compared with what was
    // really there before it.
    QList<REnvObject> previous = freshListing(w);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const int before = w.workspace->environment().stateRevision();
        ASSERT_TRUE(w.run(step.code).ok);
        // The revision has to grow even for a step that alters an object in place, such as x[1] <-
        // 10L; otherwise the comparison below would be reading the listing of an earlier step.
        ASSERT_GT(w.workspace->environment().stateRevision(), before);
        const QList<REnvObject> fresh = freshListing(w);
        EXPECT_EQ(w.workspace->environment().objects(), fresh);
        const ConsoleModel::Cell *cell = w.cellOf(step.code);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->changes, WorkspaceChange::diff(previous, fresh));
        // Each fresh listing becomes the "before" of the next step, so the chips are judged by the
        // change made in that step alone.
        previous = fresh;
    }
    // rm(list = ls()) empties the global environment only, so the package attached some steps
    // earlier is still attached at the end.
    EXPECT_TRUE(w.workspace->environment().attachedPackages().contains(QStringLiteral("tools")));
}

namespace {

// Two cases are kept apart: no value means that the name is not listed at all, while an empty list
// means that it is listed without any recorded source.
std::optional<QStringList> fromOf(const QList<REnvObject> &listing, const QString &name)
{
    for (const REnvObject &object : listing) {
        if (object.name == name)
            return object.from.value_or(QStringList());
    }
    return std::nullopt;
}

} // namespace

// After each run the sources recorded for one object are compared with the expected names, and the
// whole listing with a fresh one. An event listener also notes what was sent, to show that a new
// source alone is enough to have an object sent again.
TEST(Workspace, AssignmentsRecordWhatEachObjectWasMadeFrom)
{
    LiveWorkspace w;
    w.workspace->startR(false);
    ASSERT_TRUE(w.idle());
    // Which objects each state event sent as changed, and whether it was a
    // delta rather than a whole listing.
    QStringList changedNames;
    bool delta = false;
    // Being declared after the two variables that the callback writes to, the owner is destroyed
    // before them.
    QObject owner;
    // Each state event overwrites both variables, so they describe the latest event only. An event
    // without a list of changes leaves `delta` false and the names empty.
    w.workspace->routeEvents(SessionEvent::Kind::State, &owner, [&](const SessionEvent &event) {
        const auto &state = std::get<SessionEvent::State>(event.value());
        delta = state.changes.has_value();
        changedNames.clear();
        for (const REnvChange &change : state.changes.value_or(QList<REnvChange>()))
            changedNames.append(change.name());
    });
    struct Step {
        const char *name;
        QString code;
        QString object;
        // Absent: the object is not in the listing.
        std::optional<QStringList> from;
    };
    const QStringList none;
    // The order matters, as later steps use earlier objects. The assignment to df$z names w as a
    // source but not df itself. For "same value, new source", a and b both hold c(1, 2), so y <- b
    // leaves y's value as it was and changes only its source from a to b.
    const Step steps[] = {
        {"made from nothing", QStringLiteral("df <- data.frame(a = 1:3)"), QStringLiteral("df"), none},
        {"one input stays an array", QStringLiteral("m <- lm(a ~ 1, df)"), QStringLiteral("m"),
         QStringList{QStringLiteral("df")}},
        {"a function's body reads nothing", QStringLiteral("y <- 5; f <- function(x) x + y"), QStringLiteral("f"), none},
        {"a member assignment adds its inputs", QStringLiteral("w <- 2; df$z <- w * 2"), QStringLiteral("df"),
         QStringList{QStringLiteral("w")}},
        {"members, namespaces and quotes read nothing",
         QStringLiteral("q <- list(df = 1); r <- q$df + stats::sd(1:2) + length(quote(w))"), QStringLiteral("r"),
         QStringList{QStringLiteral("q")}},
        {"first source", QStringLiteral("a <- c(1, 2); b <- c(1, 2); y <- a"), QStringLiteral("y"),
         QStringList{QStringLiteral("a")}},
        {"same value, new source", QStringLiteral("y <- b"), QStringLiteral("y"), QStringList{QStringLiteral("b")}},
        {"removed", QStringLiteral("rm(df)"), QStringLiteral("df"), std::nullopt},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(w.run(step.code).ok);
        EXPECT_EQ(fromOf(w.workspace->environment().objects(), step.object), step.from);
        EXPECT_EQ(w.workspace->environment().objects(), freshListing(w));
        // This step alone looks at what was sent: a delta naming just y, although y's value is the
        // same as before.
        if (QLatin1String(step.name) == QLatin1String("same value, new source")) {
            EXPECT_TRUE(delta);
            EXPECT_EQ(changedNames, QStringList{QStringLiteral("y")});
        }
    }
    // The removed input is still named by what was made from it.
    EXPECT_EQ(fromOf(w.workspace->environment().objects(), QStringLiteral("m")), QStringList{QStringLiteral("df")});
    // A name made again has no old lineage.
    ASSERT_TRUE(w.run(QStringLiteral("df <- 1")).ok);
    // The df removed above had w recorded as its source; the new one is made from a constant and
    // must not inherit that.
    EXPECT_EQ(fromOf(w.workspace->environment().objects(), QStringLiteral("df")), none);
    // Several bare vectors at once take the vectorised descriptions.
    ASSERT_TRUE(w.run(QStringLiteral("for (i in 1:9) assign(paste0('v', i), i); v10 <- v1 + v2\n"
                                     "n1 <- NA_integer_; n2 <- -7L; b1 <- NA; b2 <- FALSE; b3 <- c(TRUE, NA)")).ok);
    // The loop makes v1 to v9, and v10 is then the sum of the first two, so both are named in the
    // order in which they are read.
    EXPECT_EQ(fromOf(w.workspace->environment().objects(), QStringLiteral("v10")),
              (QStringList{QStringLiteral("v1"), QStringLiteral("v2")}));
    // The missing, negative and logical values must be described alike in the listing kept by the
    // workspace and in the one made afresh, though the two are put together in different ways.
    EXPECT_EQ(w.workspace->environment().objects(), freshListing(w));
}
