#include "R/RProcess.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace vesk;

// With SIGTERM ignored, SIGKILL is what remains to end this child. The line is printed after the
// signal is set to be ignored, so a test that has seen it knows that a SIGTERM can no longer end
// the process.
VESK_TEST_STANDIN(rprocess_ignores_term)
{
    std::signal(SIGTERM, SIG_IGN);
    std::printf("waiting\n");
    // Output that does not go to a terminal is buffered, and this process never ends by itself, so
    // the line would stay inside without the flush.
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// Leaves half an event frame behind when it ends.
VESK_TEST_STANDIN(rprocess_half_frame)
{
    // RS and the right token open a real frame whose closing US never comes. The token must be the
    // one from the environment, since a frame with another token is plain text from the start and
    // would not test the unfinished case.
    std::printf("\x1e%s{\"type\":", qgetenv("VESK_KERNEL_TOKEN").constData());
    std::fflush(stdout);
    return 3;
}

// RProcess::start with writes limited to 4 KiB, as on a full disk; prints
// why it failed.
VESK_TEST_STANDIN(rprocess_small_writes)
{
    // Writing past the limit raises SIGXFSZ, which by default ends the process. When it is ignored
    // the write fails with an error instead, the "File too large" that the parent test expects.
    std::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are 4096 bytes; the kernel script has to be larger than
    // that for the write to fail.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // QCoreApplication refers to argc and argv as long as it lives, so they are variables declared
    // before it.
    int argc = 1;
    char name[] = "rprocess_small_writes";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    RProcess process(arguments.value(0), QDir::tempPath(), QStringLiteral(":/vesk/kernel.R"));
    const Result<void> started = process.start({}, false);
    // Nothing else may go to standard output, not even a line feed, because the parent compares
    // the whole output.
    std::printf("%s", started ? "started" : started.error().message.toUtf8().constData());
    return 0;
}

namespace {

// Collects the events of one process in the order of their arrival. The connected lambda holds
// this, so a Recorder must stay at its address while events can still arrive.
struct Recorder {
    QList<RProcessEvent> events;
    explicit Recorder(RProcess &process)
    {
        QObject::connect(&process, &RProcess::event, [this](const RProcessEvent &e) { events.append(e); });
    }
    // Looks at the last event alone, so it turns false again if anything follows the exit.
    bool exited() const { return !events.isEmpty() && events.last().kind() == RProcessEvent::Kind::Exited; }
    // Searches the whole history and stays true after the first ready prompt, so it cannot be used
    // to wait for a second one.
    bool hasReadyPrompt() const
    {
        return std::any_of(events.begin(), events.end(), [](const RProcessEvent &e) {
            return e.kind() == RProcessEvent::Kind::Stdout && e.stream().kind() == RStreamEvent::Kind::Prompt
                && e.stream().prompt() == RPrompt::ready();
        });
    }
    // Joins the pieces, since output can arrive cut at any place and a search in a single event
    // could miss a word. Prompts, echoes and JSON events are left out.
    QString stdoutText() const
    {
        QString text;
        for (const RProcessEvent &e : events) {
            if (e.kind() == RProcessEvent::Kind::Stdout && e.stream().kind() == RStreamEvent::Kind::Text)
                text += e.stream().text();
        }
        return text;
    }
};

const QString kernel = QStringLiteral(":/vesk/kernel.R");

TEST(RProcess, EnvironmentForR)
{
    struct Case {
        const char *name;
        QMap<QString, QString> given;
        QString lang;
    };
    // Each row ends at C.UTF-8 by another way: C is no UTF-8 locale, en_US.utf8 lacks the hyphen,
    // one row has no LANG, one already has the right value, and xx_YY.UTF-8 is not installed.
    const Case cases[] = {
        {"C locale", {{"LANG", "C"}}, "C.UTF-8"},
        {"no hyphen", {{"LANG", "en_US.utf8"}}, "C.UTF-8"},
        {"missing", {}, "C.UTF-8"},
        {"installed UTF-8 locale kept", {{"LANG", "C.UTF-8"}}, "C.UTF-8"},
        {"uninstalled UTF-8 locale", {{"LANG", "xx_YY.UTF-8"}}, "C.UTF-8"},
    };
    for (const Case &c : cases) {
        QProcessEnvironment base;
        for (auto it = c.given.begin(); it != c.given.end(); ++it)
            base.insert(it.key(), it.value());
        // LC_ALL overrides LANG and LC_CTYPE, so leaving it in would undo the locale chosen for
        // them. It is put in here, like RSTUDIO, to see it removed.
        base.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        base.insert(QStringLiteral("RSTUDIO"), QStringLiteral("1"));
        base.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin/extra:/bin"));
        const QProcessEnvironment env = RProcess::environment(base, {{QStringLiteral("TERM"), QStringLiteral("xterm")}});
        SCOPED_TRACE(c.name);
        EXPECT_EQ(env.value("LANG"), c.lang);
        EXPECT_EQ(env.value("LC_CTYPE"), c.lang);
        EXPECT_FALSE(env.contains("LC_ALL"));
        EXPECT_FALSE(env.contains("RSTUDIO"));
        // A plain substring test: /usr/local/bin occurs inside the first entry.
        EXPECT_EQ(env.value("PATH"), "/usr/local/bin/extra:/bin:/opt/homebrew/bin:/Library/TeX/texbin:/home/linuxbrew/.linuxbrew/bin");
        EXPECT_EQ(env.value("COLUMNS"), "100000");
        EXPECT_EQ(env.value("R_CLI_NUM_COLORS"), "256");
        EXPECT_EQ(env.value("TERM"), "xterm") << "extra entries win";
    }
    // With false the list holds --no-init-file, which makes R skip .Rprofile; --interactive makes
    // R treat the session as interactive without a terminal.
    EXPECT_EQ(RProcess::arguments(false),
              QStringList({"--interactive", "--no-save", "--no-restore", "--quiet", "--no-readline", "--no-init-file"}));
}

TEST(RProcess, StartsRWithTheKernelAndEndsWithItsStatus)
{
    RProcess process(test::rExecutable(), QDir::tempPath(), kernel);
    Recorder recorder(process);
    ASSERT_HAS_VALUE(process.start({}, false));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.hasReadyPrompt(); }, 60000));
    EXPECT_TRUE(process.isRunning());
    EXPECT_GT(process.processIdentifier(), 0);
    // There is no further wait here: the kernel's ready event has to be recorded by the time the
    // ready prompt is.
    const bool sawReady = std::any_of(recorder.events.begin(), recorder.events.end(), [](const RProcessEvent &e) {
        return e.kind() == RProcessEvent::Kind::Stdout && e.stream().kind() == RStreamEvent::Kind::Event
            && e.stream().value()["type"].string() == QStringLiteral("ready");
    });
    EXPECT_TRUE(sawReady);
    // The token tells real prompts and frames from printed lookalikes, so it must not show up in
    // the output text.
    EXPECT_FALSE(recorder.stdoutText().contains(process.token()));

    // The doubled backslash leaves \n for R's own parser to turn into a line feed. The status
    // given to q must return both as the number and in the message of the exit event.
    process.send(QStringLiteral("cat('hello', 'world\\n'); q(status = 1)"));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.exited(); }, 60000));
    EXPECT_TRUE(recorder.stdoutText().contains("hello world"));
    EXPECT_EQ(recorder.events.last(), RProcessEvent::exited(1, QStringLiteral("R exited with status 1.")));
    EXPECT_FALSE(process.isRunning());
    // Input and an interrupt after the exit must bring no further event. The pumping afterwards
    // gives a late one time to arrive and take the last place in the list.
    process.send(QStringLiteral("1"));
    process.interrupt();
    test::pumpEvents(200);
    EXPECT_EQ(recorder.events.last().kind(), RProcessEvent::Kind::Exited) << "nothing after the exit";
}

// The kernel loads with R's compiler off and hands the user's level back.
TEST(RProcess, TheUsersJITLevelHoldsOnceTheKernelIsReady)
{
    // Without a setting the child inherits the variable from the test's own environment; if it is
    // not set there either, R's default level of 3 is expected.
    const QString inherited = qEnvironmentVariable("R_ENABLE_JIT", QStringLiteral("3"));
    const std::vector<std::pair<QString, QString>> cases{{QString(), inherited},
                                                         {QStringLiteral("1"), QStringLiteral("1")},
                                                         {QStringLiteral("0"), QStringLiteral("0")}};
    for (const auto &[setting, level] : cases) {
        RProcess process(test::rExecutable(), QDir::tempPath(), kernel);
        Recorder recorder(process);
        QMap<QString, QString> extra;
        if (!setting.isEmpty())
            extra.insert(QStringLiteral("R_ENABLE_JIT"), setting);
        ASSERT_HAS_VALUE(process.start(extra, false));
        ASSERT_TRUE(test::waitUntil([&] { return recorder.hasReadyPrompt(); }, 60000));
        // enableJIT(-1) returns the current level without changing it. cat puts spaces between its
        // arguments, so level 1 prints as "jit 1".
        process.send(QStringLiteral("cat('jit', compiler::enableJIT(-1), '\\n'); q(status = 0)"));
        ASSERT_TRUE(test::waitUntil([&] { return recorder.exited(); }, 60000));
        EXPECT_TRUE(recorder.stdoutText().contains(QStringLiteral("jit ") + level)) << setting.toStdString();
    }
}

TEST(RProcess, ReportsTheSignalThatKilledR)
{
    RProcess process(test::rExecutable(), QDir::tempPath(), kernel);
    Recorder recorder(process);
    ASSERT_HAS_VALUE(process.start({}, false));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.hasReadyPrompt(); }, 60000));
    ::kill(pid_t(process.processIdentifier()), SIGKILL);
    // R cannot catch SIGKILL or report it, so the reason has to come from how the process ended.
    ASSERT_TRUE(test::waitUntil([&] { return recorder.exited(); }, 30000));
    EXPECT_EQ(recorder.events.last().text(), QStringLiteral("R was terminated by signal 9."));
}

TEST(RProcess, KillsAChildThatIgnoresTerminate)
{
    RProcess process(test::standInProgram(), QDir::tempPath(), kernel);
    Recorder recorder(process);
    ASSERT_HAS_VALUE(process.start({{QStringLiteral("VESK_TEST_STANDIN"), QStringLiteral("rprocess_ignores_term")}}, false)
                    );
    ASSERT_TRUE(test::waitUntil([&] { return recorder.stdoutText().contains("waiting"); }, 30000));
    QElapsedTimer timer;
    timer.start();
    process.terminate();
    process.send(QStringLiteral("dropped"));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.exited(); }, 30000));
    // The child ends by SIGKILL, but not before about two seconds have passed, which leaves an R
    // that does react to SIGTERM time to finish. The bound is slightly lower to allow for timer
    // precision.
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_EQ(recorder.events.last().text(), QStringLiteral("R was terminated by signal 9."));
}

TEST(RProcess, AnUnfinishedFrameReachesTheConsumerAsTextBeforeTheExit)
{
    RProcess process(test::standInProgram(), QDir::tempPath(), kernel);
    Recorder recorder(process);
    ASSERT_HAS_VALUE(process.start({{QStringLiteral("VESK_TEST_STANDIN"), QStringLiteral("rprocess_half_frame")}}, false));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.exited(); }, 30000));
    // The bytes held back for the unfinished frame come out as text, RS included, and ahead of the
    // exit event, which must stay the last.
    EXPECT_EQ(recorder.stdoutText(), QChar(0x1E) + QStringLiteral("{\"type\":")) << "without the token";
    EXPECT_EQ(recorder.events.last(), RProcessEvent::exited(3, QStringLiteral("R exited with status 3.")));
}

// The files R needs go into the temporary folder; when they cannot, the
// reason names the folder and what to do, and nothing is written elsewhere
// (Qt's temporary path is empty for a TMPDIR that does not exist, which
// would put them into the working directory).
TEST(RProcess, ATemporaryFolderThatCannotBeWrittenIsNamedWithWhatToDo)
{
    const QString advice = QStringLiteral("Vesk needs a temporary folder it can write: free space in it, or set TMPDIR "
                                          "to another folder.");
    // Creating something below a plain file fails for every user, root included, whereas a folder
    // without write permission would not stop root.
    QTemporaryFile notAFolder;
    ASSERT_TRUE(notAFolder.open());
    const QString missing = QDir::temp().filePath(QStringLiteral("vesk-no-such-folder/inside"));
    const struct {
        QString tmpdir;
        QString reason;
    } cases[] = {
        {notAFolder.fileName(), QStringLiteral("The kernel script could not be written to the temporary folder "
                                               "\u201C%1\u201D (Not a directory). ").arg(notAFolder.fileName()) + advice},
        {missing, QStringLiteral("The temporary folder \u201C%1\u201D does not exist. ").arg(missing) + advice},
    };
    const QByteArray temporary = qgetenv("TMPDIR");
    // Compared again after the loop, to show that no vesk-* entry was left in the working
    // directory.
    const QStringList before = QDir::current().entryList({QStringLiteral("vesk-*")}, QDir::AllEntries | QDir::Hidden);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tmpdir.toStdString());
        RProcess process(test::rExecutable(), QDir::homePath(), kernel);
        qputenv("TMPDIR", c.tmpdir.toUtf8());
        const Result<void> started = process.start({}, false);
        // TMPDIR belongs to the whole test program, so it is put back before the first fatal
        // assertion; a return in between would leave the later tests with a broken folder. A null
        // value means that it was not set, which is not the same as empty.
        if (temporary.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", temporary);
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error().message, c.reason);
        EXPECT_FALSE(process.hasStarted());
    }
    EXPECT_EQ(QDir::current().entryList({QStringLiteral("vesk-*")}, QDir::AllEntries | QDir::Hidden), before);

    // A write that fails on its way, as when the disk fills.
    QProcess child;
    // A separate process is needed because the size limit holds for the whole process and would
    // break later tests.
    child.setEnvironment(test::standInEnvironment(QStringLiteral("rprocess_small_writes")));
    child.start(test::standInProgram(), {test::rExecutable()});
    ASSERT_TRUE(child.waitForFinished(60000));
    // The expected path is the parent's own temporary folder, so TMPDIR must be restored by now
    // and reach the child unchanged.
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()),
              QStringLiteral("The kernel script could not be written to the temporary folder \u201C%1\u201D (File "
                             "too large). ").arg(QDir::tempPath()) + advice);
}

TEST(RProcess, LaunchFailureIsReported)
{
    RProcess process(QStringLiteral("/nonexistent/R"), QDir::tempPath(), kernel);
    // A program that does not exist is reported by the result of start itself, so no event loop is
    // needed here.
    const Result<void> started = process.start({}, false);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().message, QStringLiteral("The file “/nonexistent/R” does not exist."));
}

} // namespace
