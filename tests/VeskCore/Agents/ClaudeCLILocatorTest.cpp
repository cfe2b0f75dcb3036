/*
 * Checks how the CLI is found, how its version is read and judged, and how the commands behind
 * this are run. The lookups over fixed candidates and PATH get a lambda in place of the file test,
 * so their tables check the order of probes without touching the disk. The login shell, version
 * and CommandOutput tests run real scripts in temporary folders. CommandOutput takes its folder
 * from TMPDIR, which its test redirects for the whole process and clears at the end.
 */
#include "Agents/ClaudeCLILocator.h"
#include "Agents/ClaudeCLIVersion.h"
#include "Agents/CommandOutput.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include "QtPrinters.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace vesk;

namespace {

// Sets the mode outright, so the result does not depend on the umask. A failed ASSERT here leaves
// just this helper; the calling test goes on and fails at its own checks.
void writeScript(const QString &path, const QByteArray &text, bool executable = true)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing comes before the script is run: it flushes the text, and Linux refuses to execute a
    // file that is still open for writing.
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
}

// Lists the output files CommandOutput has left in a folder; an empty list is what the tests want
// to see.
QStringList outputFiles(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("vesk-*.out")}, QDir::Files);
}

} // namespace

TEST(ClaudeCLILocator, LocateTable)
{
    const QString home = QStringLiteral("/home/u");
    const QStringList all = ClaudeCLILocator::candidates(home);
    // The table below cuts slices out of this list by index, so a candidate added or moved changes
    // the expected probes there too.
    ASSERT_EQ(all.size(), 9);
    EXPECT_EQ(all.first(), QStringLiteral("/home/u/.local/bin/claude"));
    EXPECT_EQ(all.last(), QStringLiteral("/usr/local/bin/claude"));

    struct Case {
        const char *name;
        std::optional<QString> preferred;
        QStringList executables;
        std::optional<QString> expected;
        QStringList tried;
    };
    // A preferred path is trimmed, the no-break space included, and its tilde expanded, while the
    // blank inside "my tools" stays. If it passes, no candidate is probed. A blank one counts as
    // none: .bun is the fifth candidate, so five probes are made, and /usr/local/bin loses
    // although it is listed first among the executables. If /opt/claude fails, the candidates
    // follow up to the eighth, which makes nine probes.
    const Case cases[] = {
        {"preferred with blanks and tilde", QStringLiteral(" \t~/my tools/claude\u00a0"),
         {"/home/u/my tools/claude", "/home/u/.bun/bin/claude"}, QStringLiteral("/home/u/my tools/claude"),
         {"/home/u/my tools/claude"}},
        {"blank preferred", QStringLiteral("   "), {"/usr/local/bin/claude", "/home/u/.bun/bin/claude"},
         QStringLiteral("/home/u/.bun/bin/claude"), all.mid(0, 5)},
        {"preferred not executable", QStringLiteral("/opt/claude"), {"/opt/homebrew/bin/claude"},
         QStringLiteral("/opt/homebrew/bin/claude"), QStringList{"/opt/claude"} + all.mid(0, 8)},
        {"nothing found", std::nullopt, {}, std::nullopt, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList tried;
        // Stands in for the file test and notes the paths asked for, so the row can check both the
        // answer and that the search stops at the first hit.
        const auto found = ClaudeCLILocator::locate(c.preferred, home, [&](const QString &path) {
            tried << path;
            return c.executables.contains(path);
        });
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(tried, c.tried);
    }
}

TEST(ClaudeCLILocator, OnPathTakesTheFirstExecutableInPathOrder)
{
    struct Case {
        const char *name;
        QString path;
        QStringList executables;
        std::optional<QString> expected;
        QStringList tried;
    };
    // "/b/" must give "/b/claude" with a single slash. In "::bin:/c" the two empty entries and the
    // relative "bin" are skipped without a probe, although bin/claude would pass; otherwise the
    // result would depend on the current directory.
    const Case cases[] = {
        {"first of two", "/a:/b/", {"/a/claude", "/b/claude"}, QStringLiteral("/a/claude"), {"/a/claude"}},
        {"trailing slash", "/a:/b/", {"/b/claude"}, QStringLiteral("/b/claude"), {"/a/claude", "/b/claude"}},
        {"empty and relative folders passed over", "::bin:/c", {"bin/claude"}, std::nullopt, {"/c/claude"}},
        {"empty PATH", "", {}, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList tried;
        const auto found = ClaudeCLILocator::onPath(c.path, [&](const QString &path) {
            tried << path;
            return c.executables.contains(path);
        });
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(tried, c.tried);
    }
}

// Directories normally carry execute bits, which there mean permission to enter, so a folder named
// claude would pass a test of the permission bits alone.
TEST(ClaudeCLILocator, ExecutableFileTestRejectsDirectories)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin/claude"));
    writeScript(dir.filePath("tool"), "#!/bin/sh\n");
    writeScript(dir.filePath("plain"), "text", false);
    EXPECT_FALSE(isExecutableFile(dir.filePath("bin/claude")));
    EXPECT_TRUE(isExecutableFile(dir.filePath("tool")));
    EXPECT_FALSE(isExecutableFile(dir.filePath("plain")));
    EXPECT_FALSE(isExecutableFile(dir.filePath("missing")));
}

TEST(ClaudeCLILocator, ParseShellOutputTable)
{
    const QString home = QStringLiteral("/home/u");
    struct Case {
        const char *name;
        QString output;
        std::optional<QString> expected;
    };
    // The marker is found even in the middle of a line, after a greeting without a line end. The
    // last marker decides: if its value is empty the answer is nothing, not the earlier /a/claude.
    // An alias is unquoted first and its tilde expanded after that. A bare name is refused because
    // it is no absolute path, and U+2028 ends the value like a line break.
    const Case cases[] = {
        {"plain path", "\n__vesk_claude__=/usr/bin/claude\n", QStringLiteral("/usr/bin/claude")},
        {"noise without line end", "Welcome!\n__vesk_claude__= /opt/c/claude \n", QStringLiteral("/opt/c/claude")},
        {"last marker wins even when empty", "__vesk_claude__=/a/claude\r\n__vesk_claude__=\n", std::nullopt},
        {"earlier empty, last with path", "__vesk_claude__=\n__vesk_claude__=/b/claude", QStringLiteral("/b/claude")},
        {"alias with quoted tilde", "\n__vesk_claude__=alias claude='~/.claude/local/claude'\n",
         QStringLiteral("/home/u/.claude/local/claude")},
        {"alias without equals", "__vesk_claude__=alias claude", std::nullopt},
        {"bare name", "__vesk_claude__=claude\n", std::nullopt},
        {"separator line break", QStringLiteral("__vesk_claude__=/x\u2028junk"), QStringLiteral("/x")},
        {"no marker", "/usr/bin/claude\n", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClaudeCLILocator::parseShellOutput(c.output, home), c.expected);
    }
    // Pins the length of the probe command, so an edit to it has to change this number as well.
    EXPECT_EQ(ClaudeCLILocator::probeCommand().size(), 54);
}

TEST(ClaudeCLILocator, LoginShellFindsTheCLIThroughBashProfile)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("bin"));
    writeScript(home.filePath("bin/claude"), "#!/bin/sh\necho '2.1.80 (Claude Code)'\n");
    // Start-up files that talk, without a final line break.
    writeScript(home.filePath(".bash_profile"),
                "printf 'Welcome to the machine'\necho noise >&2\nexport PATH=\"$HOME/bin:$PATH\"\n", false);

    // HOME points to the scripted folder, so bash reads the .bash_profile written above and not
    // the user's own. The CLI's folder gets into PATH through that file alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("SHELL", "/bin/bash");
    const auto found = ClaudeCLILocator::loginShellLookup(20, environment);
    EXPECT_EQ(found, home.filePath("bin/claude"));

    // A shell that is neither zsh nor bash is never run.
    environment.insert("SHELL", "/bin/sh");
    // With /bin/zsh present the result is left unchecked.
    if (!QFile::exists("/bin/zsh")) {
        EXPECT_EQ(ClaudeCLILocator::loginShellLookup(20, environment), std::nullopt);
    }

    // read() gives back the script's output as text; turning it into numbers is left to parse().
    const auto version = ClaudeCLIVersion::read(home.filePath("bin/claude"), 20);
    ASSERT_HAS_VALUE(version);
    EXPECT_EQ(ClaudeCLIVersion::parse(*version), (ClaudeCLIVersion::Version{2, 1, 80}));
}

TEST(ClaudeCLIVersion, ParseCompareFormat)
{
    using V = ClaudeCLIVersion::Version;
    struct ParseCase {
        QString text;
        std::optional<V> expected;
    };
    const ParseCase parses[] = {
        {"2.1.76 (Claude Code)\n", V{2, 1, 76}},
        {"v2.3.0-beta.1", V{2, 3, 0}},
        {"2.1.76.4", V{2, 1, 76}},
        {"2.1", std::nullopt},
        {"", std::nullopt},
        {"1.99999999999999999999.3", V{1, 3}},
        {QStringLiteral("\u0662.1.76 and 2.0.1"), V{2, 0, 1}},
    };
    for (const ParseCase &c : parses) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ClaudeCLIVersion::parse(c.text), c.expected);
    }

    struct SupportCase {
        V version;
        bool supported;
    };
    // Compared number by number with 2.1.76. {2, 1} runs out before a difference and counts as
    // lower, while {2, 2} is already decided by its second number and {3} by its first.
    const SupportCase supports[] = {
        {{2, 1, 76}, true}, {{2, 1, 76, 0}, true}, {{2, 1, 75}, false}, {{2, 0, 999}, false}, {{2, 1}, false},
        {{}, false}, {{2, 2, 0}, true}, {{2, 2}, true}, {{3}, true},
    };
    for (const SupportCase &c : supports) {
        SCOPED_TRACE(ClaudeCLIVersion::format(c.version).toStdString());
        EXPECT_EQ(ClaudeCLIVersion::isSupported(c.version), c.supported);
    }
    EXPECT_EQ(ClaudeCLIVersion::minimumText(), QStringLiteral("2.1.76"));
    EXPECT_EQ(ClaudeCLIVersion::format({}), QString());
}

TEST(CommandOutput, RunsAndCleansUp)
{
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString sh = QStringLiteral("/bin/sh");

    EXPECT_EQ(CommandOutput::run(sh, {"-c", "printf ' out \\n'"}, std::nullopt, 10), QStringLiteral(" out \n"));
    // The byte 0xFF is not valid UTF-8; it becomes the replacement character and the text around
    // it survives.
    EXPECT_EQ(CommandOutput::run(sh, {"-c", "printf 'a\\377b'"}, std::nullopt, 10), QStringLiteral("a\uFFFDb"));
    // What went wrong is said in words that follow "the version is unknown: ".
    EXPECT_EQ(CommandOutput::run(sh, {"-c", "echo partial; exit 2"}, std::nullopt, 10),
              Error{"it ended with status 2"});
    // The text in parentheses comes from the system and varies, so just the start is compared.
    const Result<QString> missing = CommandOutput::run(tmp.filePath("missing"), {}, std::nullopt, 10);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().message.startsWith("it could not be started (")) << missing.error().message.toStdString();

    QProcessEnvironment environment;
    environment.insert("ONLY", "this");
    // A given environment replaces the inherited one and is not merged with it, so HOME comes out
    // empty.
    EXPECT_EQ(CommandOutput::run(sh, {"-c", "printf \"$ONLY:$HOME\""}, environment, 10), QStringLiteral("this:"));

    EXPECT_EQ(CommandOutput::run(sh, {"-c", "sleep 30"}, std::nullopt, 0.5), Error{"it did not answer within 0.5 seconds"});
    EXPECT_EQ(CommandOutput::run(sh, {"-c", "kill -SEGV $$"}, std::nullopt, 10), Error{"it crashed"});

    // A command that ignores SIGTERM is killed a second later.
    const QString pidFile = tmp.filePath("pid");
    EXPECT_EQ(CommandOutput::run(sh, {"-c", QStringLiteral("trap '' TERM; echo $$ > '%1'; while :; do sleep 0.1; done").arg(pidFile)},
                                 std::nullopt, 0.5),
              Error{"it did not answer within 0.5 seconds"});
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toInt());
    // Needed before the probe below: kill() with 0 would address the test's own process group and
    // succeed.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and just asks whether the process exists. A zombie would still
    // answer, so failure also shows that the child was reaped.
    EXPECT_NE(::kill(pid, 0), 0);

    EXPECT_TRUE(outputFiles(tmp.path()).isEmpty());

    // The file has no name while the command runs, so a process that dies
    // meanwhile leaves nothing in the temporary folder; the output still
    // arrives whole.
    const QString waitForNoName =
        QStringLiteral("i=0; while ls '%1'/vesk-*.out >/dev/null 2>&1; do i=$((i+1)); [ $i -gt 100 ] && { echo named; exit 0; }; "
                       "sleep 0.05; done; echo unnamed")
            .arg(tmp.path());
    // The script looks about 100 times, 0.05 seconds apart, so it gives up after some five
    // seconds, well inside the limit of 20.
    EXPECT_EQ(CommandOutput::run(sh, {"-c", waitForNoName}, std::nullopt, 20), QStringLiteral("unnamed\n"));

    // stopAll() ends what runs now, and its run returns as a crash.
    std::atomic<bool> finished = false;
    // Written by the runner thread and read here after join(), so it needs no lock of its own.
    std::optional<Result<QString>> stopped;
    std::thread runner([&] {
        stopped = CommandOutput::run(sh, {"-c", "sleep 30"}, std::nullopt, 60);
        finished = true;
    });
    QElapsedTimer clock;
    clock.start();
    // Called repeatedly because the first calls may come before the thread has started its
    // command. Left alone, sleep 30 would end within its limit of 60 seconds and give empty
    // output, not an error.
    while (!finished && clock.elapsed() < 20000) {
        CommandOutput::stopAll();
        QThread::msleep(20);
    }
    runner.join();
    EXPECT_EQ(stopped, Result<QString>(Error{"it crashed"}));

    // No temporary folder: nothing runs, and no file lands elsewhere.
    qputenv("TMPDIR", QFile::encodeName(tmp.filePath("missing")));
    const Result<QString> nowhere = CommandOutput::run(sh, {"-c", "echo x"}, std::nullopt, 10);
    ASSERT_FALSE(nowhere.has_value());
    EXPECT_TRUE(nowhere.error().message.startsWith("no file could be made for its output: "))
        << nowhere.error().message.toStdString();
    EXPECT_TRUE(outputFiles(QDir::currentPath()).isEmpty());
    qunsetenv("TMPDIR");
}
