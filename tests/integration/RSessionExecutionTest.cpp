// Executions through RSession on the real R with the real kernel.
#include "LiveRSession.h"

#include "R/RLiteral.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vesk;
using vesk::test::LiveRSession;

namespace {

TEST(RSessionExecution, StartsFramedAndIdle)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    ASSERT_GE(r.events.size(), 2);
    EXPECT_EQ(r.events[0].kind(), SessionEvent::Kind::Ready);
    EXPECT_EQ(r.events[1].kind(), SessionEvent::Kind::Prompted);
    ASSERT_HAS_VALUE(r.session.info());
    EXPECT_TRUE(r.session.info()->version.startsWith("R version"));
    EXPECT_GT(r.session.info()->pid, 0);
    EXPECT_TRUE(r.outputText().isEmpty()) << "start-up output is not shown";
}

// One run that prints, sends a message, warns and then fails is checked twice: in the result
// handed back, and in the events sent along the way. The non-ASCII argument has to survive in the
// message, the call and the traceback.
TEST(RSessionExecution, OutputMessagesWarningsAndErrorsReachEventsAndResult)
{
    LiveRSession r;
    const ExecResult result = r.run(QStringLiteral(
        "print(1:3)\nmessage('note')\nf <- function(x) { warning('careful'); stop('boom: ', x) }\nf('äö')\nprint('never')"),
        QStringLiteral("script.R"), 3);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.interrupted);
    EXPECT_TRUE(result.output.contains("[1] 1 2 3\n"));
    EXPECT_TRUE(result.output.contains("note\n"));
    EXPECT_FALSE(result.output.contains("never"));
    // The warning raised before the error is kept even though the run fails. The error's text and
    // its call are held apart, so the message has no "Error in" prefix.
    EXPECT_EQ(result.warnings, QStringList{"careful"});
    ASSERT_HAS_VALUE(result.error);
    EXPECT_EQ(result.error->message, QStringLiteral("boom: äö"));
    EXPECT_EQ(result.error->call, QStringLiteral("f(\"äö\")"));
    EXPECT_FALSE(result.error->isParseError);
    ASSERT_GE(result.error->traceback.size(), 2);
    // Outermost first: the user's call, then stop() inside it.
    EXPECT_EQ(result.error->traceback.last().call, QStringLiteral("stop(\"boom: \", x)"));
    const RFrame outer = result.error->traceback.first();
    EXPECT_EQ(outer.call, QStringLiteral("f(\"äö\")"));
    EXPECT_EQ(outer.file, QStringLiteral("script.R"));
    EXPECT_EQ(outer.line, 6);

    const auto warnings = r.payloads<SessionEvent::Warning>();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].call, QStringLiteral("f(\"äö\")"));
    EXPECT_EQ(r.payloads<SessionEvent::Message>().size(), 1);
    EXPECT_EQ(r.payloads<SessionEvent::Error>().size(), 1);
    EXPECT_EQ(r.payloads<SessionEvent::Echo>().size(), 0) << "our own calls are not echoed";
    EXPECT_EQ(r.session.status(), RSession::Status::idle());

    const QStringList ids = [&] {
        QStringList out;
        for (const auto &started : r.payloads<SessionEvent::ExecStarted>())
            out << started.id;
        return out;
    }();
    // The first run asked for is r1, so starting the session used up no id; the next run below
    // gets r2.
    EXPECT_EQ(ids, QStringList{"r1"});
    EXPECT_EQ(r.run(QStringLiteral("invisible(1)")).ok, true);
    EXPECT_EQ(r.payloads<SessionEvent::ExecStarted>().last().id, QStringLiteral("r2"));
}

// At a plain prompt R would wait for the rest of this input. Here the incomplete code must come
// back as a failed run, not leave the session waiting.
TEST(RSessionExecution, AParseErrorIsFlagged)
{
    LiveRSession r;
    const ExecResult result = r.run(QStringLiteral("x <- (1 +"));
    EXPECT_FALSE(result.ok);
    ASSERT_HAS_VALUE(result.error);
    EXPECT_TRUE(result.error->isParseError);
    EXPECT_TRUE(result.error->message.contains("unexpected end of input")) << result.error->message.toStdString();
}

TEST(RSessionExecution, AnInterruptedSleepEndsAsInterrupted)
{
    LiveRSession r;
    std::optional<ExecResult> result;
    // The run is queued with a callback, as run() hands back a finished result and the test must
    // act before that. The callback writes to a local by reference, so the local has to outlive
    // the run.
    r.session.enqueueExec(QStringLiteral("cat('sleeping\\n'); Sys.sleep(10); cat('woke\\n')"), ExecOrigin::console(),
                          std::nullopt, 1, nullptr, [&](const ExecResult &res) { result = res; });
    ASSERT_TRUE(test::waitUntil([&] { return r.outputText().contains("sleeping"); }));
    r.session.interrupt();
    // Eight seconds is less than the sleep's ten, so a result in time cannot come from the sleep
    // running out.
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 8000)) << "the interrupt ended the sleep";
    EXPECT_TRUE(result->interrupted);
    EXPECT_FALSE(result->ok);
    EXPECT_FALSE(result->output.contains("woke"));
    EXPECT_GE(r.payloads<SessionEvent::Interrupted>().size(), 1);
    ASSERT_TRUE(r.waitFor(RSession::Status::idle()));
    EXPECT_TRUE(r.run(QStringLiteral("1")).ok);
}

TEST(RSessionExecution, AnInterruptAtAnyMomentOfARunEndsIt)
{
    // Stop pressed while the code is still on its way to R, while R reads
    // it, and once it runs: the run ends every time and R stays usable.
    LiveRSession r;
    // With 0 the interrupt follows the queueing directly, and the test handles no events in
    // between; the longer delays let the run get further. Each wait is 15 seconds against a sleep
    // of 30, so a run the interrupt missed fails the test.
    for (int delayMs : {0, 1, 3, 10, 30, 100}) {
        SCOPED_TRACE(delayMs);
        std::optional<ExecResult> result;
        r.session.enqueueExec(QStringLiteral("Sys.sleep(30)"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                              [&](const ExecResult &res) { result = res; });
        if (delayMs > 0)
            test::pumpEvents(delayMs);
        r.session.interrupt();
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 15000)) << "the run never ended";
        EXPECT_FALSE(result->ok);
        ASSERT_TRUE(r.waitFor(RSession::Status::idle()));
        EXPECT_TRUE(r.run(QStringLiteral("1")).ok);
    }
}

TEST(RSessionExecution, ReadlineWaitsForARawAnswerThatReachesRUnchanged)
{
    LiveRSession r;
    std::optional<ExecResult> result;
    // After C++ unescaping R compares with 'a\tb', a tab between two letters: 3 characters. The
    // raw answer holds the same tab, so "3 TRUE" shows that it arrived as a character.
    r.session.enqueueExec(QStringLiteral("x <- readline('Name: ')\ncat(nchar(x), identical(x, 'a\\tb'), '\\n')"),
                          ExecOrigin::console(), std::nullopt, 1, nullptr, [&](const ExecResult &res) { result = res; });
    ASSERT_TRUE(r.waitFor(RSession::Status::waitingForInput()));
    r.session.sendRaw(QStringLiteral("a\tb"));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->ok);
    EXPECT_TRUE(result->output.contains("3 TRUE")) << result->output.toStdString() << " / " << r.outputText().toStdString();

    // Without the reset the next wait for a result would succeed at once on the old one.
    result.reset();
    r.session.enqueueExec(QStringLiteral("v <- scan(what = 'character', quiet = TRUE)\ncat(length(v), '\\n')"),
                          ExecOrigin::console(), std::nullopt, 1, nullptr, [&](const ExecResult &res) { result = res; });
    ASSERT_TRUE(r.waitFor(RSession::Status::waitingForInput()));
    r.session.sendRaw(QStringLiteral("a"));
    EXPECT_EQ(r.session.status(), RSession::Status::waitingForInput()) << "scan reads several lines";
    r.session.sendRaw(QStringLiteral("b"));
    // scan() stops at an empty line. The two answers before it make a length of 2, and cat() puts
    // a space before the line break, hence "2 " in the output.
    r.session.sendRaw(QString());
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->output.contains("2 \n")) << result->output.toStdString();

    result.reset();
    r.session.enqueueExec(QStringLiteral("m <- menu(c('a', 'b'))\ncat('picked', m, '\\n')"), ExecOrigin::console(),
                          std::nullopt, 1, nullptr, [&](const ExecResult &res) { result = res; });
    ASSERT_TRUE(r.waitFor(RSession::Status::waitingForInput()));
    r.session.sendRaw(QStringLiteral("2"));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->output.contains("picked 2")) << result->output.toStdString();
}

// Two cases: browser() at top level, left at once with c, and one inside a function with source
// lines, where a step must report its place.
TEST(RSessionExecution, BrowserAndSteppingReportLevelAndLocation)
{
    LiveRSession r;
    std::optional<ExecResult> bare;
    r.session.enqueueExec(QStringLiteral("browser()"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                          [&](const ExecResult &res) { bare = res; });
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    r.session.sendRaw(QStringLiteral("c"));
    ASSERT_TRUE(test::waitUntil([&] { return bare.has_value(); }));

    ASSERT_TRUE(r.run(QStringLiteral("f <- function() {\n  browser()\n  x <- 1\n  x + 1\n}"), QStringLiteral("script.R"), 10).ok);
    std::optional<ExecResult> stepped;
    r.session.enqueueExec(QStringLiteral("f()"), ExecOrigin::console(), std::nullopt, 1, nullptr,
                          [&](const ExecResult &res) { stepped = res; });
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    // Drops the events so far, so that the location and the echoes looked at below belong to what
    // follows the first stop.
    r.events.clear();
    r.session.sendRaw(QStringLiteral("n"));
    ASSERT_TRUE(test::waitUntil([&] { return !r.payloads<SessionEvent::DebugLocation>().isEmpty(); }));
    EXPECT_EQ(r.payloads<SessionEvent::DebugLocation>().first(),
              (SessionEvent::DebugLocation{QStringLiteral("script.R"), 12}));
    // R counts a step as a browser level of its own.
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(2)));

    // The kernel's state request goes in as raw input at the browser's prompt. Its answer lists
    // f() alone: the frames of the request itself are left out.
    r.session.sendRaw(QStringLiteral(".vesk$debugState()"));
    ASSERT_TRUE(test::waitUntil([&] { return !r.payloads<SessionEvent::Debug>().isEmpty(); }));
    const auto debug = r.payloads<SessionEvent::Debug>().first();
    ASSERT_EQ(debug.frames.size(), 1);
    EXPECT_EQ(debug.frames[0].call, QStringLiteral("f()"));
    for (const auto &echo : r.payloads<SessionEvent::Echo>())
        EXPECT_FALSE(echo.text.contains(".vesk$")) << "our own calls are not echoed";

    r.session.sendRaw(QStringLiteral("c"));
    ASSERT_TRUE(test::waitUntil([&] { return stepped.has_value(); }));
    EXPECT_TRUE(stepped->ok);
    EXPECT_TRUE(stepped->output.contains("[1] 2"));
}

TEST(RSessionExecution, LongCodeAndLongStartupCodeWork)
{
    // A temporary folder of its own, for R and for us, so other tests'
    // files do not count.
    QTemporaryDir temp;
    // Points TMPDIR at the private folder while it lives, and puts the old value back even when an
    // ASSERT leaves the test early; an empty old value counts as unset. The member is read before
    // the constructor's body overwrites the variable. It must be declared before the session,
    // since R takes its environment from this process when it starts.
    struct TemporaryFolder {
        QByteArray old = qgetenv("TMPDIR");
        explicit TemporaryFolder(const QString &path) { qputenv("TMPDIR", path.toUtf8()); }
        ~TemporaryFolder() { old.isEmpty() ? void(qunsetenv("TMPDIR")) : void(qputenv("TMPDIR", old)); }
    } folder(temp.path());
    LiveRSession r;
    const QRegularExpression codeFile(QStringLiteral("^vesk-[0-9A-F-]{36}\\.R$"));
    // Plain files directly in the folder are listed, so R's own session folder, a directory, is
    // left out.
    const auto added = [&] { return QDir(temp.path()).entryList(QDir::Files).filter(codeFile); };
    QString code = QStringLiteral("x <- c(");
    // Starting from 7 characters, 3 are added at a time until 5002, which in the end makes 1666
    // numbers on a single line. R's console takes about 4095 bytes a line, so this is too long to
    // be typed in as it is.
    while (code.size() < 5000)
        code += QStringLiteral("1, ");
    code += QStringLiteral("1)\ncat(length(x) > 1000, '\\n')");
    const ExecResult result = r.run(code);
    EXPECT_TRUE(result.ok) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains("TRUE"));
    EXPECT_TRUE(added().isEmpty()) << "the kernel removes the code file";

    const QString startup = QStringLiteral("y <- '") + QString(6000, QLatin1Char('a')) + QStringLiteral("'; cat(nchar(y))");
    const Result<JSONValue> reply = r.ask(QStringLiteral("configure"),
                                          {RArgument(""), RArgument(7), RArgument(startup)});
    ASSERT_HAS_VALUE(reply);
    EXPECT_EQ((*reply)["output"].string(), QStringLiteral("6000"));
    EXPECT_TRUE(added().isEmpty());
    EXPECT_EQ(r.session.status(), RSession::Status::idle());
}

TEST(RSessionExecution, StateAfterEachExecutionSurvivesClearingTheWorkspace)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QStringLiteral("x <- 1:3\ndf <- data.frame(a = 1, b = 'z')")).ok);
    const auto states = r.payloads<SessionEvent::State>();
    ASSERT_FALSE(states.isEmpty());
    const RSessionState state = states.last().state;
    EXPECT_FALSE(state.wd.isEmpty());
    EXPECT_TRUE(state.attached.contains("stats"));
    EXPECT_TRUE(state.loaded.contains("base"));
    // Objects come sorted by name, df before x. For the data frame dim holds rows and then
    // columns, here 1 and 2.
    ASSERT_EQ(state.env.size(), 2);
    EXPECT_EQ(state.env[0].name, QStringLiteral("df"));
    EXPECT_EQ(state.env[0].kind, REnvObject::Kind::Data);
    EXPECT_EQ(state.env[0].dim, (QList<double>{1, 2}));
    ASSERT_HAS_VALUE(state.env[0].columns);
    EXPECT_EQ(state.env[0].columns->size(), 2);
    EXPECT_EQ(state.env[1].classes, QStringList{"integer"});

    // all.names = TRUE also removes names starting with a dot, so a kernel kept among the user's
    // objects would be gone and the next run would fail.
    ASSERT_TRUE(r.run(QStringLiteral("rm(list = ls(all.names = TRUE))")).ok);
    EXPECT_TRUE(r.payloads<SessionEvent::State>().last().state.env.isEmpty());
    EXPECT_TRUE(r.run(QStringLiteral("y <- 2")).ok) << "the kernel lives outside the global environment";

    ASSERT_HAS_VALUE(r.ask(QStringLiteral("setWidth"), {RArgument(40)}));
    EXPECT_TRUE(r.run(QStringLiteral("cat(getOption('width'))")).output.contains("40"));
}

// After the first listing a state carries only what the command changed,
// and the session applies it; a listing asked for comes whole.
TEST(RSessionExecution, StatesCarryOnlyWhatTheCommandChanged)
{
    LiveRSession r;
    const auto lastState = [&r] { return r.payloads<SessionEvent::State>().last(); };
    ASSERT_TRUE(r.run(QStringLiteral("x <- 1:3; y <- 'a'")).ok);
    const QList<REnvObject> listing = lastState().state.env;
    ASSERT_EQ(listing.size(), 2);
    // The changes are optional: absent means that the state is a whole listing, present but empty
    // means that the command changed nothing. The env beside them is complete either way.
    EXPECT_FALSE(lastState().changes) << "the first listing comes whole";

    ASSERT_TRUE(r.run(QStringLiteral("invisible(1)")).ok);
    ASSERT_HAS_VALUE(lastState().changes);
    EXPECT_TRUE(lastState().changes->isEmpty());
    EXPECT_EQ(lastState().state.env, listing);

    // 5L keeps x an integer vector, so nothing but its first value differs; y was not touched and
    // must not be listed. The change holds the object both before and after.
    ASSERT_TRUE(r.run(QStringLiteral("x[1] <- 5L")).ok);
    ASSERT_HAS_VALUE(lastState().changes);
    ASSERT_EQ(lastState().changes->size(), 1);
    const REnvChange change = lastState().changes->first();
    ASSERT_TRUE(change.before && change.after);
    EXPECT_EQ(change.before->summary, QStringLiteral("1 2 3"));
    EXPECT_EQ(change.after->summary, QStringLiteral("5 2 3"));
    EXPECT_EQ(lastState().state.env[0], *change.after);

    ASSERT_TRUE(r.run(QStringLiteral("rm(y)")).ok);
    ASSERT_HAS_VALUE(lastState().changes);
    ASSERT_EQ(lastState().changes->size(), 1);
    // A removed object has a change with no "after", and the session has to drop it from its own
    // listing: x alone is left.
    EXPECT_FALSE(lastState().changes->first().after);
    EXPECT_EQ(lastState().state.env.size(), 1);

    const int states = int(r.payloads<SessionEvent::State>().size());
    ASSERT_HAS_VALUE(r.ask(QStringLiteral("listing")));
    ASSERT_EQ(r.payloads<SessionEvent::State>().size(), states + 1);
    EXPECT_FALSE(lastState().changes);
    EXPECT_EQ(lastState().state.env.size(), 1);
    ASSERT_TRUE(r.run(QStringLiteral("z <- 2")).ok);
    ASSERT_HAS_VALUE(lastState().changes) << "changes follow the listing asked for";
    EXPECT_EQ(lastState().state.env.size(), 2);
}

// Holding on to a value after describing it would make R copy it at its
// next change in place: 200 MB more.
TEST(RSessionExecution, ChangingALargeVectorInPlaceAfterAListingCopiesNothing)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QStringLiteral("x <- numeric(25e6); l <- list(v = numeric(1e6)); x")).ok);
    ASSERT_TRUE(r.run(QStringLiteral("x[2] <- 1")).ok) << "describes x again";
    ASSERT_TRUE(r.run(QStringLiteral("invisible(1)")).ok);
    // gc()[2, 6] is the highest use of vector memory in megabytes, and reset = TRUE sets it back
    // to the present use. The difference is therefore the peak during both assignments: a copy of
    // x, 25e6 doubles of 8 bytes, would add 200 even if it were freed straight away.
    const ExecResult result = r.run(QStringLiteral(
        "before <- gc(reset = TRUE)[2, 6]; x[1] <- 5; l$v[1] <- 5; cat(gc()[2, 6] - before)"));
    ASSERT_TRUE(result.ok) << result.output.toStdString();
    bool parsed = false;
    const double grownMB = result.output.trimmed().toDouble(&parsed);
    ASSERT_TRUE(parsed) << result.output.toStdString();
    EXPECT_LT(grownMB, 20) << "R's memory use grew while the vector changed";
}

TEST(RSessionExecution, ViewFileEditBrowserAndViewerBecomeEvents)
{
    QTemporaryDir dir;
    LiveRSession r;
    const QString script = dir.filePath(QStringLiteral("new script.R"));
    const ExecResult result = r.run(QStringLiteral(
                                        "View(mtcars)\nView(head(mtcars), 'Top')\nfile.edit(%1)\n"
                                        "browseURL('https://example.org/a')\ngetOption('viewer')('/tmp/page.html')")
                                        .arg(RLiteral::string(script)));
    EXPECT_TRUE(result.ok) << result.output.toStdString();
    const auto views = r.payloads<SessionEvent::View>();
    ASSERT_EQ(views.size(), 2);
    // mtcars is no global object: View() keeps what it was passed.
    EXPECT_EQ(views[0].title, QStringLiteral("mtcars"));
    EXPECT_TRUE(views[0].expr.startsWith(".vesk$views[[")) << views[0].expr.toStdString();
    EXPECT_EQ(views[1].title, QStringLiteral("Top"));
    EXPECT_TRUE(views[1].expr.startsWith(".vesk$views[[")) << views[1].expr.toStdString();
    ASSERT_EQ(r.payloads<SessionEvent::OpenFile>().size(), 1);
    EXPECT_EQ(r.payloads<SessionEvent::OpenFile>()[0].file, QUrl::fromLocalFile(script));
    // The script was not there before the run: file.edit() has to create a missing file as well as
    // ask for it to be opened.
    EXPECT_TRUE(QFileInfo::exists(script));
    ASSERT_EQ(r.payloads<SessionEvent::Browse>().size(), 1);
    EXPECT_EQ(r.payloads<SessionEvent::Browse>()[0].url, QUrl(QStringLiteral("https://example.org/a")));
    ASSERT_EQ(r.payloads<SessionEvent::Viewer>().size(), 1);
    EXPECT_EQ(r.payloads<SessionEvent::Viewer>()[0].url, QUrl::fromLocalFile(QStringLiteral("/tmp/page.html")));

    // The expression from the event is pasted into a later run, so the kernel must still hold the
    // value then: head(mtcars) has 6 rows.
    const ExecResult viewed = r.run(QStringLiteral("nrow(%1)").arg(views[1].expr));
    EXPECT_TRUE(viewed.output.contains("[1] 6"));
}

} // namespace

namespace {

TEST(RSessionExecution, KernelEventsCarryTextExactly)
{
    LiveRSession r;
    // Holds characters that a text format between R and the session might use itself or lose:
    // separators, control characters, quotes, a backslash and one character beyond 16 bits. It
    // ends in its own line break, so appendLF = FALSE keeps message() from adding another.
    const QString text = QStringLiteral("tab\there, unit sep \x1f, start \x01, del \x7f, \"quoted\" \\ äö€😀\n");
    const ExecResult result = r.run(QStringLiteral("message(%1, appendLF = FALSE)\n`my var` <- c(0.1, 1/3)")
                                        .arg(RLiteral::string(text)));
    EXPECT_TRUE(result.ok);
    ASSERT_EQ(r.payloads<SessionEvent::Message>().size(), 1);
    EXPECT_EQ(r.payloads<SessionEvent::Message>()[0].text, text);
    const RSessionState state = r.payloads<SessionEvent::State>().last().state;
    ASSERT_EQ(state.env.size(), 1);
    EXPECT_EQ(state.env[0].name, QStringLiteral("my var"));
    EXPECT_EQ(state.env[0].classes, QStringList{"numeric"}) << "one class is still a list";
    EXPECT_EQ(state.env[0].length, 2.0);
}

} // namespace

namespace {

// The error is reported while the run is still open: g's frame stays in the browser, its variables
// are read, and the result is awaited after Q leaves it.
TEST(RSessionExecution, DebugOnErrorBrowsesTheFailingFrame)
{
    LiveRSession r;
    ASSERT_HAS_VALUE(r.ask(QStringLiteral("setDebugOnError"), {RArgument(true)}));
    std::optional<ExecResult> result;
    r.session.enqueueExec(QStringLiteral("g <- function(v) { w <- v * 2; stop('bad ', w) }\ng(4)"), ExecOrigin::console(),
                          QStringLiteral("e.R"), 1, nullptr, [&](const ExecResult &res) { result = res; });
    ASSERT_TRUE(r.waitFor(RSession::Status::debugging(1)));
    EXPECT_EQ(r.payloads<SessionEvent::Error>().size(), 1);
    r.session.sendRaw(QStringLiteral(".vesk$debugState()"));
    ASSERT_TRUE(test::waitUntil([&] { return !r.payloads<SessionEvent::Debug>().isEmpty(); }));
    QStringList names;
    for (const REnvObject &object : r.payloads<SessionEvent::Debug>()[0].variables)
        names << object.name;
    // v is the argument and w the local, both in g's frame; with g(4) w is 8, which also shows up
    // in the message below.
    EXPECT_EQ(names, QStringList({"v", "w"}));
    r.session.sendRaw(QStringLiteral("Q"));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->ok);
    ASSERT_HAS_VALUE(result->error);
    EXPECT_EQ(result->error->message, QStringLiteral("bad 8"));
}

} // namespace

namespace {

// The functions the kernel sets as R's options (the browser, the viewer,
// the device) are small stubs that reach the kernel by name, not closures
// carrying its environment: a package or a user saving options() saves
// about what a plain R's would be.
TEST(RSessionExecution, TheOptionsSerializeAboutAsSmallAsAPlainRs)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    // serialize() writes a function together with its environment unless that is the global one or
    // a package's, so a closure over the kernel would make the count jump.
    const QString size = QStringLiteral("cat(length(serialize(options(), NULL)))");
    r.run(QStringLiteral("plot(1)"));
    const qint64 kernel = r.run(size).output.trimmed().toLongLong();

    QProcess plain;
    plain.start(test::rExecutable(), {QStringLiteral("--interactive"), QStringLiteral("--no-save"),
                                      QStringLiteral("--no-restore"), QStringLiteral("--quiet"),
                                      QStringLiteral("--no-readline"), QStringLiteral("--no-init-file")});
    // The word "size" marks the number in output that may also hold prompts and echoes. The typed
    // command itself does not match the pattern, as a quote follows the word there.
    plain.write("cat('size', length(serialize(options(), NULL)), '\\n'); q('no')\n");
    plain.closeWriteChannel();
    ASSERT_TRUE(plain.waitForFinished(60000));
    static const QRegularExpression said(QStringLiteral("size (\\d+)"));
    const QRegularExpressionMatch match = said.match(QString::fromUtf8(plain.readAllStandardOutput()));
    ASSERT_TRUE(match.hasMatch());
    const qint64 plainSize = match.captured(1).toLongLong();
    EXPECT_GT(kernel, 0);
    EXPECT_LE(kernel, 2 * plainSize) << "the kernel's " << kernel << " bytes against a plain R's " << plainSize;
}

// When the kernel cannot say what R reads next (its function fails, as it
// does when R is short of memory), R still says it waits at its prompt:
// the run ends, the session is idle, and the next run works.
TEST(RSessionExecution, ARunEndsWhenTheKernelCannotSayWhatRReads)
{
    LiveRSession r;
    ASSERT_TRUE(r.ready);
    // This overwrites an entry of the kernel's own state while the run is under way, so that the
    // kernel's function fails when R next wants input.
    r.run(QStringLiteral("assign('run', 1, envir = .vesk$state)"));
    EXPECT_TRUE(r.waitFor(RSession::Status::idle()));
    // Output of exactly 42 shows that the failure left no stray text behind and that results are
    // collected as before.
    const ExecResult next = r.run(QStringLiteral("cat(6 * 7)"));
    EXPECT_TRUE(next.ok);
    EXPECT_EQ(next.output, QStringLiteral("42"));
}

} // namespace
