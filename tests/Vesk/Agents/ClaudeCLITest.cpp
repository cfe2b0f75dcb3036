// The CLI status service with the test's own HOME, SHELL and PATH: no CLI
// or shell of the machine takes part.
#include "Agents/ClaudeCLI.h"
#include "Preferences/Preferences.h"

#include "TestSupport.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

void writeScript(const QString &path, const QString &body)
{
    QDir().mkpath(QFileInfo(path).path());
    // Written beside and renamed over, so a replaced file is a new file.
    const QString next = path + ".next";
    QFile file(next);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
}

// A `claude` that counts its runs in `counter`.
void writeClaude(const QString &path, const QString &version, const QString &counter)
{
    writeScript(path, "echo run >> '" + counter + "'\necho '" + version + " (Claude Code)'");
}

int lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

struct Fixture {
    QTemporaryDir dir;
    test::ScopedEnvironment environment;
    Preferences preferences{dir.filePath("preferences.json")};
    QString home = dir.filePath("home");

    Fixture()
    {
        preferences.registerDefaults();
        QDir().mkpath(home);
        QDir().mkpath(dir.filePath("bin"));
        environment.set("HOME", home);
        environment.set("PATH", dir.filePath("bin"));
        environment.set("SHELL", dir.filePath("shell/bash"));
    }
    QString path(const char *name) const { return dir.filePath(name); }

    std::optional<QString> problem(ClaudeCLI &cli, const QString &executable)
    {
        std::optional<std::optional<QString>> answer;
        QObject context;
        cli.versionProblem(executable, &context, [&](const std::optional<QString> &message) { answer = message; });
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 30000));
        return answer.value_or(std::nullopt);
    }
};

} // namespace

TEST(ClaudeCLI, SearchesTheLoginShellOnceWhileTheSettingWins)
{
    Fixture f;
    // A login shell that answers once the test lets it, with nothing found.
    const QString release = f.path("release");
    writeScript(f.path("shell/bash"), "echo run >> '" + f.path("shell-runs") + "'\nwhile [ ! -e '" + release
                                          + "' ]; do sleep 0.02; done\nprintf '\\n__vesk_claude__=\\n'");
    const QString claude = f.path("tools/claude");
    writeClaude(claude, "2.1.80", f.path("claude-runs"));

    ClaudeCLI cli(f.preferences);
    EXPECT_TRUE(cli.isSearching());
    EXPECT_EQ(cli.executable(), std::nullopt);
    EXPECT_EQ(cli.locationText(), QStringLiteral("Searching\u2026"));

    std::optional<std::optional<QString>> resolved;
    QObject context;
    cli.resolve(&context, [&](const std::optional<QString> &executable) { resolved = executable; });

    // The setting wins at once, while the shell is still asked.
    f.preferences.set("claudePath", claude);
    EXPECT_EQ(cli.executable(), claude);
    EXPECT_EQ(cli.locationText(), claude);
    EXPECT_TRUE(cli.isSearching());
    f.preferences.set("claudePath", QString());
    EXPECT_EQ(cli.executable(), std::nullopt);

    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(test::waitUntil([&] { return !cli.isSearching(); }, 30000));
    EXPECT_EQ(cli.executable(), std::nullopt);
    EXPECT_EQ(cli.locationText(), QStringLiteral("Not found"));
    ASSERT_TRUE(test::waitUntil([&] { return resolved.has_value(); }));
    EXPECT_EQ(*resolved, std::nullopt);

    // The shell is not asked again in this run.
    cli.refresh();
    EXPECT_FALSE(cli.isSearching());
    std::optional<std::optional<QString>> again;
    cli.resolve(&context, [&](const std::optional<QString> &executable) { again = executable; });
    ASSERT_TRUE(test::waitUntil([&] { return again.has_value(); }));
    EXPECT_EQ(lines(f.path("shell-runs")), 1);

    // A CLI installed later at a well-known path is found at the next refresh.
    writeClaude(f.home + "/.local/bin/claude", "2.1.80", f.path("claude-runs"));
    cli.refresh();
    EXPECT_EQ(cli.executable(), f.home + "/.local/bin/claude");
}

TEST(ClaudeCLI, ReadsTheVersionOncePerFileState)
{
    Fixture f;
    const QString counter = f.path("claude-runs");
    const QString claude = f.home + "/.local/bin/claude";
    writeClaude(claude, "2.1.80", counter);

    ClaudeCLI cli(f.preferences);
    EXPECT_FALSE(cli.isSearching());
    EXPECT_EQ(cli.executable(), claude);
    EXPECT_EQ(f.problem(cli, claude), std::nullopt);
    cli.refresh();
    cli.refresh();
    EXPECT_EQ(f.problem(cli, claude), std::nullopt);
    EXPECT_EQ(lines(counter), 1);

    // Replaced by an older CLI: read once more, and refused.
    writeClaude(claude, "2.0.14", counter);
    cli.refresh();
    EXPECT_EQ(f.problem(cli, claude),
              QStringLiteral("Claude Code 2.0.14 is too old for Vesk, which needs 2.1.76 or later. "
                             "Update it with \u201cclaude update\u201d in a terminal, then try again."));
    cli.refresh();
    EXPECT_HAS_VALUE(f.problem(cli, claude));
    EXPECT_EQ(lines(counter), 2);

    // A link to it is the same file; a version that cannot be read is no
    // objection and is not read again.
    QFile::link(claude, f.path("bin/claude-link"));
    EXPECT_HAS_VALUE(f.problem(cli, f.path("bin/claude-link")));
    EXPECT_EQ(lines(counter), 2);
    const QString broken = f.path("tools/broken");
    writeScript(broken, "echo run >> '" + counter + "'\nexit 3");
    EXPECT_EQ(f.problem(cli, broken), std::nullopt);
    EXPECT_EQ(f.problem(cli, broken), std::nullopt);
    EXPECT_EQ(lines(counter), 3);
}

TEST(ClaudeCLI, AcceptsTheRealCLI)
{
    const QString real = QDir(vesk::test::sourceDir()).filePath(QStringLiteral("node_modules/.bin/claude"));
    ASSERT_TRUE(QFileInfo(real).isExecutable()) << "node_modules/.bin/claude is missing; run scripts/setup";
    Fixture f;
    // The real CLI needs node from the machine's PATH.
    f.environment.set("PATH", QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    f.preferences.set("claudePath", real);
    std::optional<Result<QString>> output;
    ClaudeCLI::Services services;
    services.readVersion = [&output](const QString &executable) {
        output = ClaudeCLIVersion::read(executable, ClaudeCLI::versionTimeoutSeconds);
        return *output;
    };
    ClaudeCLI cli(f.preferences, services);
    EXPECT_EQ(cli.executable(), real);
    EXPECT_EQ(f.problem(cli, real), std::nullopt);
    ASSERT_HAS_VALUE(output) << "not read";
    ASSERT_HAS_VALUE(*output);
    const auto version = ClaudeCLIVersion::parse(output->value());
    ASSERT_HAS_VALUE(version) << output->value().toStdString();
    EXPECT_TRUE(ClaudeCLIVersion::isSupported(*version));
}
