/*
 * Runs the Claude Code CLI from the project's npm packages against an MCP server living in the
 * test process. The tests climb from the version output, through a hand-started process whose raw
 * JSON lines are read, to ClaudeCodeProcess with its events and final result. In the last two, the
 * server has to be started first, because the CLI's configuration needs its URL and the same
 * token. No successful answer is expected from a turn: what counts is that the server connects and
 * that the failure is reported as one.
 */
#include "Agents/AgentStreamParser.h"
#include "Agents/ClaudeCLIVersion.h"
#include "Agents/ClaudeCodeProcess.h"
#include "PrivateFile.h"
#include "MCP/MCPServer.h"

#include "QtPrinters.h"
#include "RealClaudeCLI.h"
#include "TestSupport.h"
#include "ValueAssertions.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// 36 characters with hyphens; the tests join two of them into a token of 72.
QString upperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The real CLI writes into its home folder and the temporary folder; both
// are the test's own.
class RealClaudeCLITest : public ::testing::Test {
protected:
    // A missing CLI fails these tests instead of skipping them. The variables are set before any
    // process is started, as a child inherits the environment of that moment by default.
    void SetUp() override
    {
        m_cli = realClaudeCLI();
        ASSERT_FALSE(m_cli.isEmpty()) << "node_modules/.bin/claude is missing; run scripts/setup";
        ASSERT_TRUE(m_home.isValid() && m_tmp.isValid() && m_work.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    }

    // An MCP server of ours with two tools, listening on the loopback.
    QString startServer(MCPServer &server)
    {
        // An object schema without properties: both tools take no arguments.
        const JSONValue schema = JSONValue::object({{"type", "object"}, {"properties", JSONValue::Object()}});
        auto answer = [](const JSONValue &, const MCPRequestContext &, MCPToolCompletion done) {
            done(MCPToolResult::text(QStringLiteral("The workspace is empty.")));
        };
        server.registerTool({"list_workspace", std::nullopt, "Lists the objects of the session.", schema,
                             JSONValue::object({{"readOnlyHint", true}}), answer});
        server.registerTool({"read_console", std::nullopt, "Reads the console.", schema,
                             JSONValue::object({{"readOnlyHint", true}}), answer});
        // Has three states: empty while the server is starting, then either a URL or an error.
        std::optional<Result<QString>> url;
        QObject context;
        server.start(0, &context, [&url](Result<QString> result) { url = std::move(result); });
        // EXPECT is used because ASSERT cannot leave a function that returns a value. The empty
        // string returned below lets the caller stop the test.
        EXPECT_TRUE(test::waitUntil([&] { return url.has_value(); }, 30000));
        if (!url || !url->has_value())
            return QString();
        return url->value();
    }

    ClaudeCodeConfiguration configuration(const QString &url, const QString &token) const
    {
        ClaudeCodeConfiguration c;
        c.executable = m_cli;
        c.workingDirectory = m_work.path();
        c.systemPrompt = QStringLiteral("You are a test assistant.");
        // The key "vesk" is also the middle part of the tool names the CLI builds, such as
        // mcp__vesk__read_console. The allowed tools below and the names checked in the tests have
        // to change with it.
        c.mcpConfig = JSONValue::object({{"mcpServers", JSONValue::object({{"vesk", JSONValue::object({
            {"type", "http"},
            {"url", url},
            {"headers", JSONValue::object({{"Authorization", QStringLiteral("Bearer ") + token}})},
        })}})}});
        c.allowedTools = {QStringLiteral("mcp__vesk")};
        c.name = QStringLiteral("Vesk · Test");
        return c;
    }

    QString m_cli;
    // The folders are deleted with the fixture, after the servers and processes local to a test
    // are gone.
    QTemporaryDir m_home;
    QTemporaryDir m_tmp;
    QTemporaryDir m_work;
};

} // namespace

TEST_F(RealClaudeCLITest, VersionIsAccepted)
{
    const Result<QString> output = ClaudeCLIVersion::read(m_cli, 60);
    ASSERT_HAS_VALUE(output);
    const auto version = ClaudeCLIVersion::parse(*output);
    ASSERT_HAS_VALUE(version) << output->toStdString();
    // Pins the exact release, so updating the npm package means updating this line too.
    EXPECT_EQ(ClaudeCLIVersion::format(*version), QStringLiteral("2.1.347"));
    EXPECT_TRUE(ClaudeCLIVersion::isSupported(*version));
}

TEST_F(RealClaudeCLITest, RawInitLineReportsOurServerAndItsTools)
{
    const QString token = upperUuid() + upperUuid();
    MCPServer server("vesk", "0.1", QStringLiteral("Tools for the user's live R session in Vesk."), token);
    const QString url = startServer(server);
    ASSERT_FALSE(url.isEmpty());
    const ClaudeCodeConfiguration c = configuration(url, token);
    // The configuration carries the token, so it goes into a private file and only the file's path
    // is on the command line. The file has to stay until the CLI has ended.
    const Result<QString> file =
        PrivateFile::create(QStringLiteral("vesk-mcp-%1.json").arg(upperUuid()), c.mcpConfig->serialized());
    ASSERT_HAS_VALUE(file);

    // The exact command line, with the raw output kept.
    QProcess cli;
    cli.setProgram(c.executable);
    cli.setArguments(c.arguments(*file));
    cli.setWorkingDirectory(c.workingDirectory);
    cli.start();
    ASSERT_TRUE(cli.waitForStarted(30000));
    // One message is one line of JSON. The line break is in a separate ordinary literal, because
    // in the raw one it would be a backslash and an n.
    cli.write(R"({"message":{"content":[{"text":"Hello","type":"text"}],"role":"user"},"type":"user"})" "\n");
    // The end of input tells the CLI that no further turn follows, so it can exit and the wait
    // below can succeed.
    cli.closeWriteChannel();
    // Blocks without running this thread's event loop, so the server must answer without it to be
    // reported as connected.
    ASSERT_TRUE(cli.waitForFinished(120000));
    QFile::remove(*file);
    const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');
    ASSERT_FALSE(lines.isEmpty());

    // Given a name, the CLI announces the session's title first; the init
    // line comes next, before anything of the turn.
    qsizetype first = 0;
    if (JSONValue::parse(lines.first()).value_or(JSONValue())["subtype"].string() == u"session_title_changed")
        first = 1;
    ASSERT_LT(first, lines.size());
    const JSONValue init = JSONValue::parse(lines.at(first)).value_or(JSONValue());
    EXPECT_EQ(init["type"].string(), QStringLiteral("system"));
    EXPECT_EQ(init["subtype"].string(), QStringLiteral("init"));
    // array() gives a null pointer for anything but an array, hence the check before it is used.
    const JSONValue::Array *servers = init["mcp_servers"].array();
    ASSERT_NE(servers, nullptr) << lines.at(first).toStdString();
    ASSERT_EQ(servers->size(), 1);
    EXPECT_EQ(servers->first()["name"].string(), QStringLiteral("vesk"));
    EXPECT_EQ(servers->first()["status"].string(), QStringLiteral("connected"));
    const JSONValue::Array *tools = init["tools"].array();
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->contains(JSONValue("mcp__vesk__list_workspace")));
    EXPECT_TRUE(tools->contains(JSONValue("mcp__vesk__read_console")));

    // No network: the turn ends in a failed result, reported as a success.
    QList<AgentStreamEvent> results;
    bool sawRawFailure = false;
    for (const QByteArray &line : lines) {
        const JSONValue value = JSONValue::parse(line).value_or(JSONValue());
        if (value["type"].string() == u"result") {
            // The subtype says "success" even for a failed turn, so is_error is the field that
            // tells. The parser's isError is checked against the same output below.
            sawRawFailure = value["is_error"].boolean() == true && value["subtype"].string() == u"success";
        }
        for (const AgentStreamEvent &event : AgentStreamParser::parse(QString::fromUtf8(line))) {
            if (event.get<AgentStreamEvent::TurnResult>())
                results << event;
        }
    }
    EXPECT_TRUE(sawRawFailure);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.first().get<AgentStreamEvent::TurnResult>()->isError);
}

TEST_F(RealClaudeCLITest, ProcessRunsATurnAgainstOurServer)
{
    const QString token = upperUuid() + upperUuid();
    MCPServer server("vesk", "0.1", QStringLiteral("Tools for the user's live R session in Vesk."), token);
    const QString url = startServer(server);
    ASSERT_FALSE(url.isEmpty());

    // Declared after the server and therefore destroyed before it.
    ClaudeCodeProcess process(configuration(url, token));
    QList<AgentStreamEvent> events;
    QList<ClaudeCodeRunResult> results;
    QObject::connect(&process, &ClaudeCodeProcess::eventReceived, [&](const AgentStreamEvent &e) { events << e; });
    QObject::connect(&process, &ClaudeCodeProcess::finished, [&](const ClaudeCodeRunResult &r) { results << r; });
    process.start();
    // Sent without waiting for a sign that the CLI is up, so the process has to accept a message
    // this early.
    process.send(QStringLiteral("Hello"));
    // An early end of the process also stops the wait, so a crash shows its message at once
    // instead of using up the 120 seconds.
    auto turnEnded = [&] {
        for (const AgentStreamEvent &e : events) {
            if (e.get<AgentStreamEvent::TurnResult>())
                return true;
        }
        return !results.isEmpty();
    };
    ASSERT_TRUE(test::waitUntil(turnEnded, 120000));
    ASSERT_TRUE(results.isEmpty()) << results.first().errorMessage.toStdString();
    // The CLI stays alive between turns.
    EXPECT_TRUE(process.isRunning());

    // Both point into the events list, which may move its elements when it grows. They are last
    // used before the next wait lets new events in.
    const AgentStreamEvent::Initialized *init = nullptr;
    const AgentStreamEvent::TurnResult *turn = nullptr;
    for (const AgentStreamEvent &e : events) {
        if (!init)
            init = e.get<AgentStreamEvent::Initialized>();
        if (!turn)
            turn = e.get<AgentStreamEvent::TurnResult>();
    }
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->mcpServers.value(QStringLiteral("vesk")), QStringLiteral("connected"));
    EXPECT_FALSE(init->sessionID.isEmpty());
    ASSERT_NE(turn, nullptr);
    EXPECT_TRUE(turn->isError);

    // The end is reported later through finished(), hence the wait.
    process.terminate();
    ASSERT_TRUE(test::waitUntil([&] { return !results.isEmpty(); }, 60000));
    EXPECT_EQ(results.first().outcome, ClaudeCodeRunResult::Outcome::Exited);
    // The Exited event must have arrived, as the last one, by the time finished() is seen.
    EXPECT_TRUE(events.last().get<AgentStreamEvent::Exited>());
    // TMPDIR points to this folder, so a configuration file with the token left behind by the
    // process would be found here.
    EXPECT_TRUE(QDir(m_tmp.path()).entryList({QStringLiteral("vesk-mcp-*.json")}, QDir::Files).isEmpty());
}
