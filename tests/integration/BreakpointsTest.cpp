// Breakpoints on the real R: the kernel's setBreakpoints request, and the
// gutter's clicks in a sourced script stopping R on their lines.
#include "../Vesk/Panes/DocumentFixture.h"
#include "LiveRSession.h"
#include "R/RLiteral.h"
#include "RunHelpers.h"
#include "ScriptEditorHost.h"
#include "Views/Console/DebugBar.h"
#include "ValueAssertions.h"

#include <QDir>

using namespace vesk;
using test::ask;
using test::DocumentFixture;
using test::LiveRSession;
using test::ScriptEditorHost;
using test::settled;

namespace {

const QByteArray script = "f <- function(x) {\n"  // 1
                          "  y <- x + 1\n"        // 2
                          "  if (y > 0) {\n"      // 3
                          "    z <- y * 2\n"      // 4
                          "  }\n"                 // 5
                          "  z + 1\n"             // 6
                          "}\n"                   // 7
                          "g <- function() 7\n";  // 8

// Gives a braced list of plain numbers the 64-bit element type of the request's line arguments, so
// lines({2, 4}) has the same type as the QList<qint64>{} passed where no lines are meant.
QList<qint64> lines(std::initializer_list<qint64> values)
{
    return QList<qint64>(values);
}

} // namespace

// Talks to the kernel with no editor between. The parts share one R session and build on each
// other: each request changes the breakpoints the previous one left, and the counts of stops run
// on from part to part.
TEST(Breakpoints, TheKernelTracesEachFunctionOnceWithAllItsLines)
{
    // Declared before the session, so it is destroyed after it: the folder still exists while R is
    // running in it.
    QTemporaryDir folder;
    // The space in the folder's name makes the path matching between the request, R's source
    // references and the reported location cope with more than a plain path.
    const QString file = QDir(folder.path()).filePath(QStringLiteral("with space/f.R"));
    // Opening a file for writing creates the file but not its folder, so the folder has to be made
    // first.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(script);
    // Closing flushes the buffered text; without it R could source an empty or partial file.
    out.close();

    LiveRSession r(folder.path());
    ASSERT_TRUE(r.ready);
    // Sourcing comes before the request because the reply names functions that exist in R, and f
    // exists once the file has run.
    ASSERT_TRUE(r.run(QStringLiteral("source(%1)").arg(RLiteral::string(file))).ok);
    const Result<JSONValue> set = r.ask(QStringLiteral("setBreakpoints"), {RArgument(file), RArgument(lines({2, 4}))},
                                        {{QStringLiteral("clear"), RArgument(QList<qint64>{})}});
    ASSERT_HAS_VALUE(set);
    EXPECT_EQ(*set, JSONValue::parse(QByteArray("[\"f\"]")).value());

    // Both lines stop, each reporting its own place.
    std::optional<ExecResult> result;
    // Queued without waiting, since f(1) cannot finish until both stops are answered. The callback
    // fills result only then, which is how the end of the call is told from a stop.
    r.session.enqueueExec(QStringLiteral("f(1)"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                          [&](const ExecResult &done) { result = done; });
    // The number is the browser's level: 1 for a stop reached from a plain command.
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    ASSERT_EQ(r.payloads<SessionEvent::DebugLocation>().size(), 1);
    EXPECT_EQ(r.payloads<SessionEvent::DebugLocation>().last().file, file);
    EXPECT_EQ(r.payloads<SessionEvent::DebugLocation>().last().line, 2);
    // Goes straight to the browser's prompt. A queued command would not do here, because f(1) is
    // still the running one.
    r.session.sendRaw(QStringLiteral("c"));
    // Payloads pile up over the whole session, so the second stop shows as a count of 2, and the
    // one after the re-trace below as 3.
    ASSERT_TRUE(test::waitUntil([&] { return r.payloads<SessionEvent::DebugLocation>().size() == 2; }, 30000));
    EXPECT_EQ(r.payloads<SessionEvent::DebugLocation>().last().line, 4);
    r.session.sendRaw(QStringLiteral("c"));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_TRUE(result->ok);
    // With x = 1, y is 2, z is 4 and z + 1 prints 5, so stopping twice left the function's result
    // as it was.
    EXPECT_TRUE(result->output.contains(QStringLiteral("[1] 5")));

    // Clearing one re-traces with the other; clearing the last untraces.
    ASSERT_HAS_VALUE(r.ask(QStringLiteral("setBreakpoints"), {RArgument(file), RArgument(lines({4}))},
                      {{QStringLiteral("clear"), RArgument(lines({2}))}})
                    );
    // Without the reset the wait for the end of the next call would pass at once on the earlier
    // result.
    result.reset();
    r.session.enqueueExec(QStringLiteral("f(1)"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                          [&](const ExecResult &done) { result = done; });
    ASSERT_TRUE(test::waitUntil([&] { return r.payloads<SessionEvent::DebugLocation>().size() == 3; }, 30000));
    EXPECT_EQ(r.payloads<SessionEvent::DebugLocation>().last().line, 4);
    r.session.sendRaw(QStringLiteral("c"));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 30000));

    // No lines to stop and the last one to clear: no function is left with a breakpoint, so the
    // reply is an empty list.
    const Result<JSONValue> cleared = r.ask(QStringLiteral("setBreakpoints"), {RArgument(file), RArgument(QList<qint64>{})},
                                            {{QStringLiteral("clear"), RArgument(lines({4}))}});
    ASSERT_HAS_VALUE(cleared);
    EXPECT_EQ(*cleared, JSONValue::parse(QByteArray("[]")).value());
    // functionWithTrace is the class R gives a traced function, so its absence shows the original
    // f is back. stopifnot raises an error if either condition fails, which makes ok false; a stop
    // inside f(1) would also keep this from finishing.
    EXPECT_TRUE(r.run(QStringLiteral("stopifnot(!inherits(f, \"functionWithTrace\"), f(1) == 5)")).ok);

    // A line outside any function (or in one without braces, which has no
    // steps), and a path that names no script, are accepted and stop
    // nothing.
    EXPECT_EQ(*r.ask(QStringLiteral("setBreakpoints"), {RArgument(file), RArgument(lines({8, 30}))},
                     {{QStringLiteral("clear"), RArgument(QList<qint64>{})}}),
              JSONValue::parse(QByteArray("[]")).value());
    // The path need not exist for the request to succeed: the reply is an empty list, not an
    // error.
    EXPECT_EQ(*r.ask(QStringLiteral("setBreakpoints"), {RArgument(QStringLiteral("/no/such.R")), RArgument(lines({1}))},
                     {{QStringLiteral("clear"), RArgument(QList<qint64>{})}}),
              JSONValue::parse(QByteArray("[]")).value());
    // A list of numbers where the path belongs is a malformed request, and that does fail, unlike
    // the harmless inputs above.
    EXPECT_FALSE(r.ask(QStringLiteral("setBreakpoints"), {RArgument(QList<qint64>{1}), RArgument(lines({1}))},
                       {{QStringLiteral("clear"), RArgument(QList<qint64>{})}})
                     .has_value());
}

// The same script, now through the workspace: a gutter click changes the document's breakpoints,
// these reach R, and R's stops come back as the editor's debug line. One handler answers the
// stops, so each call of f(1) runs to its end unattended.
TEST(Breakpoints, TheGutterStopsRInASourcedScript)
{
    DocumentFixture f(true);
    f.workspace->startR(false);
    ASSERT_TRUE(settled(*f.workspace));
    const QString file = f.write(QStringLiteral("scripts/f.R"), script);
    const std::shared_ptr<EditorDocument> document = f.open(file);
    ScriptEditorHost editor(*f.workspace, document);
    // f has to exist before the first click, so this test covers breakpoints set on a function
    // already defined. The nested script's test covers the opposite order.
    editor.source();
    ASSERT_TRUE(settled(*f.workspace));

    // Each stop is answered with "c"; the lines are the ones the editor
    // marked when R stopped.
    QList<int> marked;
    RSession &session = f.workspace->session();
    // Wraps the handler the workspace had installed instead of replacing it. The capture takes the
    // old handler before the new one is set, and forwarding first lets the debugger and the editor
    // take in the stop before the lines below read them.
    session.setOnEvent([&, forward = session.onEvent()](const SessionEvent &event) {
        forward(event);
        if (!event.get<SessionEvent::DebugLocation>())
            return;
        EXPECT_EQ(f.workspace->debugger().debug()->file, file);
        // A missing mark is recorded as -1, so it shows up as a wrong line in the comparison and
        // is not silently dropped.
        marked.append(editor.session().marks().debugLine().value_or(-1));
        // Put off to the next turn of the event loop, so the answer is not sent from inside the
        // handling of the event it answers.
        QTimer::singleShot(0, &session, [&session] { session.sendRaw(QStringLiteral("c")); });
    });
    // Runs f(1) to its end and returns the lines marked during that run. Since marked keeps
    // growing, the result is cut from its old length: with one entry before and {4, 2, 4} after,
    // it is {2, 4}.
    const auto stops = [&]() {
        const qsizetype before = marked.size();
        std::optional<ExecResult> result;
        f.workspace->run(QStringLiteral("f(1)"), ExecOrigin::console(), std::nullopt, 1,
                         [&result](const ExecResult &r) { result = r; });
        // Waiting also turns the event loop, which is what lets the handler above answer each
        // stop. It must end before the lambda returns, as the callback writes to a local.
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
        EXPECT_TRUE(result && result->ok);
        EXPECT_TRUE(settled(*f.workspace));
        EXPECT_EQ(editor.session().marks().debugLine(), std::nullopt) << "no mark once R is back";
        return marked.mid(before);
    };

    // The click has to show in two places: the document, which holds the breakpoints, and the
    // editor's marks, which draw them.
    editor.clickGutter(4);
    EXPECT_EQ(document->breakpoints(), QSet<int>{4});
    EXPECT_EQ(editor.session().marks().breakpoints(), QSet<int>{4});
    // Pending events run before settled is asked, so work the click left in the event queue gets
    // its turn first.
    QCoreApplication::processEvents();
    ASSERT_TRUE(settled(*f.workspace));
    EXPECT_EQ(stops(), QList<int>{4});

    // Two in one function both hold, also after sourcing again.
    editor.clickGutter(2);
    QCoreApplication::processEvents();
    ASSERT_TRUE(settled(*f.workspace));
    EXPECT_EQ(stops(), (QList<int>{2, 4}));
    // Sourcing assigns a fresh f over the traced one, so the breakpoints hold only if they are put
    // on the new function again.
    editor.source();
    ASSERT_TRUE(settled(*f.workspace));
    QCoreApplication::processEvents();
    ASSERT_TRUE(settled(*f.workspace));
    EXPECT_EQ(stops(), (QList<int>{2, 4}));

    // Cleared, the function runs through.
    editor.clickGutter(2);
    editor.clickGutter(4);
    EXPECT_TRUE(document->breakpoints().isEmpty());
    QCoreApplication::processEvents();
    ASSERT_TRUE(settled(*f.workspace));
    // An empty list alone could also mean that nothing ran; stops() checks as well that the call
    // finished without an error.
    EXPECT_EQ(stops(), QList<int>{});
    EXPECT_EQ(ask(*f.workspace, QStringLiteral("cat(inherits(f, \"functionWithTrace\"))")), QStringLiteral("FALSE"));
    // Shut down while marked and editor still exist, since the event handler refers to both.
    f.workspace->shutDown();
}

namespace {

const QByteArray nested = "f <- function(x) {\n" // 1
                          "  y <- g(x)\n"        // 2
                          "  y + 1\n"            // 3
                          "}\n"                  // 4
                          "g <- function(v) {\n" // 5
                          "  w <- v * 2\n"       // 6
                          "  w + 1\n"            // 7
                          "}\n"                  // 8
                          "a <- 1\n"             // 9
                          "b <- f(a)\n"          // 10
                          "d <- b + 1\n";        // 11

} // namespace

// The path through the script is: stop at 10, "n" to 6 inside g, "n" to 7, "c" to 11 back at the
// top level, "c" to the end. Each step starts from the place the previous one left, so their order
// cannot change.
TEST(Breakpoints, ASourceStopsAtTopLevelLinesAndInItsOwnFunctionsAndStepsLineByLine)
{
    DocumentFixture f(true);
    f.workspace->startR(false);
    ASSERT_TRUE(settled(*f.workspace));
    const QString file = f.write(QStringLiteral("scripts/nested.R"), nested);
    const std::shared_ptr<EditorDocument> document = f.open(file);
    ScriptEditorHost editor(*f.workspace, document);
    // Armed before the functions exist: the Source itself arms them.
    editor.clickGutter(10);
    editor.clickGutter(6);
    QCoreApplication::processEvents();
    ASSERT_TRUE(settled(*f.workspace));

    Workspace &workspace = *f.workspace;
    // The session's status, the debugger's place and the editor's mark need not change at the same
    // moment, so the wait asks for all of them together. Checking debug() before reading its line
    // keeps the condition valid while nothing is paused.
    const auto pausedAt = [&](qint64 line) {
        return test::waitUntil(
            [&] {
                return workspace.session().status().kind() == RSession::Status::Kind::Debugging && workspace.debugger().debug() &&
                       workspace.debugger().debug()->line == line && editor.session().marks().debugLine() == line;
            },
            30000);
    };
    editor.source();
    ASSERT_TRUE(pausedAt(10)) << "a top-level line stops the Source";
    EXPECT_EQ(workspace.debugger().debug()->file, file);
    // At the top level there is no call to name, so the text is just the file's short name and the
    // line; inside g it names the call as well.
    EXPECT_EQ(DebugBar::location(workspace.debugger().debug()), QStringLiteral("Paused in nested.R:10"));

    // "n" runs the line, which stops in g as it defined it, with the frames
    // outermost first.
    workspace.debugger().sendDebuggerCommand(QStringLiteral("n"));
    ASSERT_TRUE(pausedAt(6));
    // Reads the debugger's state afresh on each use, because the frames may arrive after the line
    // does. It needs R to be paused, as it uses debug() without a check.
    const auto calls = [&] {
        QStringList texts;
        for (const RFrame &frame : workspace.debugger().debug()->frames)
            texts.append(frame.call);
        return texts;
    };
    // Two frames are expected, f(a) and g(x). The top level adds none, and neither does whatever
    // machinery runs the Source.
    ASSERT_TRUE(test::waitUntil([&] { return calls().size() == 2; }, 30000)) << calls().join(u'|').toStdString();
    EXPECT_EQ(calls().first(), QStringLiteral("f(a)"));
    EXPECT_EQ(DebugBar::location(workspace.debugger().debug()), QStringLiteral("Paused in g(x) \u00B7 nested.R:6"));
    // Each frame where it is paused: g at its breakpoint, f where it calls g.
    const QList<RFrame> frames = workspace.debugger().debug()->frames;
    EXPECT_EQ(frames.last().file, file);
    EXPECT_EQ(frames.last().line, 6);
    EXPECT_EQ(frames.first().file, file);
    EXPECT_EQ(frames.first().line, 2);
    // Still level 1, although this stop was reached by stepping from another one: the Source's own
    // stop does not count as an outer browser.
    EXPECT_EQ(workspace.session().status(), RSession::Status::debugging(1));

    // A step from the breakpoint moves to the next line at the same level.
    workspace.debugger().sendDebuggerCommand(QStringLiteral("n"));
    ASSERT_TRUE(pausedAt(7));

    // Continuing in g returns to the stepping top level, at the next line.
    workspace.debugger().sendDebuggerCommand(QStringLiteral("c"));
    ASSERT_TRUE(pausedAt(11));
    EXPECT_EQ(workspace.session().status(), RSession::Status::debugging(1));
    workspace.debugger().sendDebuggerCommand(QStringLiteral("c"));
    ASSERT_TRUE(settled(workspace));
    // The values show that the script ran each line once in spite of the stops: g(1) is 3, f(1) is
    // 4 and d is 5. A line run twice or skipped in stepping could leave a variable missing or
    // wrong.
    EXPECT_EQ(ask(workspace, QStringLiteral("cat(a, b, d)")), QStringLiteral("1 4 5"));

    // The traces are internals: g stays a function, and later commands
    // carry no change of it; a later loop at the top level does not stop.
    for (const REnvObject &object : workspace.environment().objects()) {
        if (object.name == u"g") {
            EXPECT_EQ(object.kind, REnvObject::Kind::Function);
        }
    }
    // Run after the Source has ended, so a stepping mode left on at the top level would show here
    // as a pause.
    ask(workspace, QStringLiteral("for (i in 1:2) i"));
    std::optional<ExecResult> later;
    workspace.run(QStringLiteral("zz <- 1"), ExecOrigin::console(), std::nullopt, 1,
                  [&later](const ExecResult &r) { later = r; });
    ASSERT_TRUE(test::waitUntil([&] { return later.has_value(); }, 30000));
    // The result can arrive before the workspace has compared its objects, so the changes are read
    // once it has settled.
    ASSERT_TRUE(settled(workspace));
    QStringList changed;
    for (const WorkspaceChange &change : workspace.console().cells().last().changes)
        changed.append(change.name);
    // The comparison is with the whole list, so a stray entry for g or for a helper object would
    // fail it as well.
    EXPECT_EQ(changed, QStringList{QStringLiteral("zz")});

    f.workspace->shutDown();
}

TEST(Breakpoints, TheDebugRerunOfAnErrorMarksWhereRStopped)
{
    DocumentFixture f(true);
    f.workspace->startR(false);
    ASSERT_TRUE(settled(*f.workspace));
    const QString file = f.write(QStringLiteral("errors.R"), "f <- function(x) {\n"
                                                             "  y <- g(x)\n"
                                                             "  y + 1\n"
                                                             "}\n"
                                                             "g <- function(v) {\n"
                                                             "  w <- v * 2\n"
                                                             "  stop(\"boom\")\n"
                                                             "}\n"
                                                             "f(1)\n");
    const std::shared_ptr<EditorDocument> document = f.open(file);
    ScriptEditorHost editor(*f.workspace, document);
    Workspace &workspace = *f.workspace;
    const QString code = QStringLiteral("source(") + RLiteral::string(file) + QStringLiteral(", encoding = \"UTF-8\")");
    workspace.debugger().rerunWithDebugger(code);
    // Waits for the frames too, since the location text below needs the call g(x) and not just the
    // line.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return workspace.session().status().kind() == RSession::Status::Kind::Debugging && workspace.debugger().debug() &&
                   workspace.debugger().debug()->line == 7 && !workspace.debugger().debug()->frames.isEmpty();
        },
        60000));
    EXPECT_EQ(workspace.debugger().debug()->file, file);
    EXPECT_EQ(DebugBar::location(workspace.debugger().debug()), QStringLiteral("Paused in g(x) \u00B7 errors.R:7"));
    // The editor's mark is waited for on its own, because the condition above did not include it.
    EXPECT_TRUE(test::waitUntil([&] { return editor.session().marks().debugLine() == 7; }, 30000));
    // "Q" leaves the browser and drops the rest of the rerun, so nothing after the error is
    // carried on.
    workspace.debugger().sendDebuggerCommand(QStringLiteral("Q"));
    ASSERT_TRUE(settled(workspace));
    f.workspace->shutDown();
}

TEST(Breakpoints, AFunctionDefinedByAStoppingSourceStopsWhenTheConsoleCallsItLater)
{
    DocumentFixture f(true);
    f.workspace->startR(false);
    ASSERT_TRUE(settled(*f.workspace));
    const QString file = f.write(QStringLiteral("later.R"), "f <- function(x) {\n" // 1
                                                            "  y <- x + 1\n"       // 2
                                                            "  z <- y * 2\n"       // 3
                                                            "  z + 1\n"            // 4
                                                            "}\n"                  // 5
                                                            "a <- 1\n"             // 6
                                                            "b <- a + 1\n");       // 7
    const std::shared_ptr<EditorDocument> document = f.open(file);
    ScriptEditorHost editor(*f.workspace, document);
    editor.clickGutter(2);
    editor.clickGutter(6);
    QCoreApplication::processEvents();
    ASSERT_TRUE(settled(*f.workspace));

    Workspace &workspace = *f.workspace;
    // Holds when R, the debugger and the editor's mark all agree on the line, so a step is not
    // sent on a half-updated state.
    const auto pausedAt = [&](qint64 line) {
        return test::waitUntil(
            [&] {
                return workspace.session().status().kind() == RSession::Status::Kind::Debugging && workspace.debugger().debug() &&
                       workspace.debugger().debug()->line == line && editor.session().marks().debugLine() == line;
            },
            60000);
    };
    // The Source stops at its top-level line; a step there stays at the
    // browser's first level.
    editor.source();
    ASSERT_TRUE(pausedAt(6));
    EXPECT_EQ(workspace.session().status(), RSession::Status::debugging(1));
    workspace.debugger().sendDebuggerCommand(QStringLiteral("n"));
    ASSERT_TRUE(pausedAt(7));
    EXPECT_EQ(workspace.session().status(), RSession::Status::debugging(1));
    workspace.debugger().sendDebuggerCommand(QStringLiteral("c"));
    ASSERT_TRUE(settled(workspace));
    // The mark has to go once the script is done; a leftover one would also blur the checks on the
    // next stop.
    EXPECT_EQ(editor.session().marks().debugLine(), std::nullopt);

    // The function it defined stops when the console calls it.
    std::optional<ExecResult> result;
    workspace.run(QStringLiteral("f(1)"), ExecOrigin::console(), std::nullopt, 1,
                  [&result](const ExecResult &r) { result = r; });
    ASSERT_TRUE(pausedAt(2));
    EXPECT_EQ(workspace.debugger().debug()->file, file);
    // The console calls f directly, so there is exactly one frame, with none left over from the
    // Source.
    ASSERT_TRUE(test::waitUntil([&] { return workspace.debugger().debug()->frames.size() == 1; }, 30000));
    EXPECT_EQ(DebugBar::location(workspace.debugger().debug()), QStringLiteral("Paused in f(1) \u00B7 later.R:2"));
    workspace.debugger().sendDebuggerCommand(QStringLiteral("n"));
    ASSERT_TRUE(pausedAt(3));
    workspace.debugger().sendDebuggerCommand(QStringLiteral("c"));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_TRUE(result->ok);
    // For x = 1, y is 2, z is 4 and the printed value is 5; stepping and continuing did not
    // disturb it.
    EXPECT_TRUE(result->output.contains(QStringLiteral("[1] 5"))) << result->output.toStdString();
    ASSERT_TRUE(settled(workspace));
    f.workspace->shutDown();
}

// A script the user sources by a relative name stopping at its own
// browser(): the editor marks the paused line at once, and every frame R
// has a source reference for names the file in full, for the Call Stack.
TEST(Breakpoints, ABrowserStopInAScriptSourcedByNameKnowsItsFileAndLine)
{
    DocumentFixture f(true);
    f.workspace->startR(false);
    ASSERT_TRUE(settled(*f.workspace));
    const QString file = f.write(QStringLiteral("scripts/stop.R"), "g <- function(x) {\n"  // 1
                                                                   "  y <- x + 1\n"        // 2
                                                                   "  browser()\n"         // 3
                                                                   "  y\n"                 // 4
                                                                   "}\n"                   // 5
                                                                   "g(1)\n");              // 6
    const std::shared_ptr<EditorDocument> document = f.open(file);
    ScriptEditorHost editor(*f.workspace, document);
    Workspace &workspace = *f.workspace;
    // The relative name below is looked up from R's working directory, so that is set first. It is
    // also why R itself knows the script by a short name, while the checks ask for the full path.
    ask(workspace, QStringLiteral("setwd(") + RLiteral::string(f.folder.path()) + QLatin1Char(')'));
    workspace.run(QStringLiteral("source(\"scripts/stop.R\")"), ExecOrigin::console(), std::nullopt, 1);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return workspace.debugger().debug() && workspace.debugger().debug()->line == 3 &&
                   editor.session().marks().debugLine() == 3 && !workspace.debugger().debug()->frames.isEmpty();
        },
        30000));
    EXPECT_EQ(workspace.debugger().debug()->file, file);
    // g(1)'s frame is paused at its browser(); the frame that called it
    // (the sourced file's top level) at line 6.
    const QList<RFrame> &frames = workspace.debugger().debug()->frames;
    // The frames run from the outermost to the innermost, so the last one is g's.
    const RFrame &frame = frames.last();
    EXPECT_EQ(frame.call, QStringLiteral("g(1)"));
    EXPECT_EQ(frame.file, file);
    EXPECT_EQ(frame.line, 3);
    // A lower bound, because source() may have frames of its own further out; just the two
    // innermost are checked.
    ASSERT_GE(frames.size(), 2);
    EXPECT_EQ(frames[frames.size() - 2].file, file);
    EXPECT_EQ(frames[frames.size() - 2].line, 6);

    // A step reports the next line, with the file still named in full; one
    // sent while R still answers the frames asked for at this prompt waits
    // for the next prompt instead of being lost.
    workspace.debugger().forgetLevel();
    // Asking for the state again makes the session busy while R is still at its prompt. The next
    // assertion makes sure of that, as otherwise the step below would be sent to an idle prompt
    // and test nothing.
    workspace.debugger().syncDebugState();
    ASSERT_EQ(workspace.session().status().kind(), RSession::Status::Kind::Busy);
    workspace.debugger().sendDebuggerCommand(QStringLiteral("n"));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return workspace.debugger().debug() && workspace.debugger().debug()->line == 4 &&
                   workspace.debugger().debug()->file == file;
        },
        30000));
    workspace.debugger().sendDebuggerCommand(QStringLiteral("c"));
    ASSERT_TRUE(settled(workspace));
    f.workspace->shutDown();
}
