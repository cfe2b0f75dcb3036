#include "Agents/ClaudeCodeProcess.h"
#include "PrivateFile.h"
#include "TemporaryLeftovers.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "QtPrinters.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;

namespace {

// Writes straight to the descriptor, so the bytes reach the pipe at once and in the pieces the
// scenario chooses; stdio buffering could join them. The loop is needed because write() may take
// just part of a large block. On an error it gives up silently.
void writeRaw(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

// Appends, so input lines logged one by one add up in one file. It also means that a record file
// must see a single start, or it would hold two JSON documents and no longer parse.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
}

// Gives the permission bits without the file type, or -1 if the file cannot be examined, which
// equals no real mode.
int fileMode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Records what it was started with, so the test can check it.
void recordStart(const QStringList &arguments)
{
    const QString record = qEnvironmentVariable("FAKE_CLAUDE_RECORD");
    JSONValue::Array argv;
    for (const QString &argument : arguments)
        argv << argument;
    JSONValue::Object facts{
        {"argv", argv},
        {"cwd", QDir::currentPath()},
        {"path", qEnvironmentVariable("PATH")},
        {"entrypoint", qEnvironmentVariable("CLAUDE_CODE_ENTRYPOINT")},
        {"toolTimeout", qEnvironmentVariable("MCP_TOOL_TIMEOUT")},
        {"toolIdleTimeout", qEnvironmentVariable("CLAUDE_CODE_MCP_TOOL_IDLE_TIMEOUT")},
        {"pid", qint64(::getpid())},
    };
    // The configuration file is gone once the process has ended, so its content and mode have to
    // be taken down here, by the child, while it still exists. The second condition covers an
    // option that came last, without a value.
    const qsizetype at = arguments.indexOf(QStringLiteral("--mcp-config"));
    if (at >= 0 && at + 1 < arguments.size()) {
        const QString config = arguments.at(at + 1);
        QFile file(config);
        if (file.open(QIODevice::ReadOnly))
            facts.insert("config", QString::fromUtf8(file.readAll()));
        facts.insert("configMode", fileMode(config));
    }
    writeFile(record, JSONValue(facts).serialized());
}

// The line end belongs to the message: the reader takes output line by line, and without it the
// next write would run on in the same line.
const char initLine[] =
    R"({"type":"system","subtype":"init","session_id":"sess-1","model":"claude-test","mcp_servers":[{"name":"vesk","status":"connected"}]})"
    "\n";

} // namespace

// A scripted Claude Code CLI: see the tests below for what it says.
VESK_TEST_STANDIN(fake_claude)
{
    // Comes before the init line on purpose: a test that has seen the init event may read
    // record.json, the child's pid included, without a further wait.
    recordStart(arguments);
    const QString scenario = qEnvironmentVariable("FAKE_CLAUDE_SCENARIO");
    writeRaw(1, initLine);
    // Stays alive for 600 times 0.1 seconds, about a minute, so a child that is not ended by a
    // test still goes away. SIGTERM keeps its default action, which is why the tests see death by
    // that signal.
    if (scenario == u"sleep") {
        for (int i = 0; i < 600; ++i)
            ::usleep(100000);
        return 0;
    }
    if (scenario == u"flood") {
        // Builds one delta line. The name of the text field differs by kind, "text" or "thinking",
        // so it is passed along with the type.
        auto delta = [](const char *type, const char *field, const QString &text) {
            writeRaw(1, JSONValue::object({{"type", "stream_event"},
                                           {"event", JSONValue::object({{"type", "content_block_delta"},
                                                                        {"delta", JSONValue::object({{"type", type},
                                                                                                     {field, text}})}})}})
                            .serialized()
                            + '\n');
        };
        // Single digits in a known pattern, so a lost, doubled or swapped delta would show in the
        // joined text.
        for (int i = 0; i < 200; ++i)
            delta("text_delta", "text", QString::number(i % 10));
        delta("thinking_delta", "thinking", QStringLiteral("hm"));
        delta("thinking_delta", "thinking", QStringLiteral("m"));
        // Sits between deltas to show that joining stops at another event: "c" and "d" may join
        // each other but not the text before.
        writeRaw(1, R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"tool_use","id":"t1","name":"run"}}})"
                    "\n");
        delta("text_delta", "text", QStringLiteral("c"));
        delta("text_delta", "text", QStringLiteral("d"));
        return 0;
    }
    // A line cut inside the two bytes of "é", then blank lines.
    writeRaw(1, R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"caf)"
                "\xC3");
    ::usleep(150000);
    // 0xC3 and 0xA9 together are "é". The pause before this write lets the reader receive the
    // first byte alone, so decoding chunk by chunk would damage the letter. The first line end
    // completes the message and the two blank lines after it must give no event.
    writeRaw(1, "\xA9\"}}}\n\n\n");
    writeRaw(2, "warning: low disk\n");

    const QString stdinLog = qEnvironmentVariable("FAKE_CLAUDE_RECORD") + QStringLiteral(".stdin");
    char buffer[65536];
    // Blocks until three lines have come or the input is closed, so the result below cannot be
    // sent before the test has written its turn and both interrupts.
    for (int lines = 0; lines < 3 && std::fgets(buffer, sizeof buffer, stdin); ++lines)
        writeFile(stdinLog, QByteArray(buffer));

    // 0xFF can never occur in UTF-8; the line must still parse, with the replacement character as
    // its status.
    writeRaw(1, "{\"type\":\"system\",\"subtype\":\"status\",\"status\":\"\xFF\"}\n");
    // The last line has no line end.
    writeRaw(1, R"({"type":"result","subtype":"success","is_error":false,"result":"ok"})");
    writeRaw(2, "bye");
    // An uncommon code, so the test can tell the child's own exit status from a default of 0 or 1.
    return 3;
}

namespace {

// Gives each test two folders of its own: m_tmp receives the configuration file, m_work is the
// child's working directory and holds its records. Keeping them apart means that what
// configFiles() finds was put there by the code under test.
class ClaudeCodeProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(m_work.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        qputenv("VESK_TEST_STANDIN", "fake_claude");
        qputenv("FAKE_CLAUDE_RECORD", QFile::encodeName(m_work.filePath("record.json")));
    }
    // Environment variables belong to the whole test process, so they are cleared here; a scenario
    // left set would change what the child does in the next test.
    void TearDown() override
    {
        qunsetenv("VESK_TEST_STANDIN");
        qunsetenv("FAKE_CLAUDE_SCENARIO");
        qunsetenv("TMPDIR");
    }

    // Gives equal values on each call within a test. The conversation test relies on that when it
    // calls it again to work out the expected arguments and file content.
    ClaudeCodeConfiguration configuration() const
    {
        ClaudeCodeConfiguration c;
        c.executable = test::standInProgram();
        c.workingDirectory = m_work.path();
        c.systemPrompt = QStringLiteral("You are a test.\nSecond line \"quoted\"");
        // An empty model is left out of the arguments, while the empty resumeSessionID set below
        // is still passed as "--resume" with an empty value; the argument table pins both.
        c.model = QString();
        c.effort = QStringLiteral("high");
        c.mcpConfig = JSONValue::object(
            {{"mcpServers", JSONValue::object({{"vesk", JSONValue::object({{"type", "http"},
                                                                          {"url", "http://127.0.0.1:1/mcp"}})}})}});
        c.allowedTools = {QStringLiteral("mcp__vesk")};
        c.resumeSessionID = QString();
        c.name = QStringLiteral("Vesk · Analyst");
        return c;
    }

    QStringList configFiles() const
    {
        return QDir(m_tmp.path()).entryList({QStringLiteral("vesk-mcp-*.json")}, QDir::Files);
    }

    // A missing or unreadable record gives a null value, so a caller fails at its own comparison.
    JSONValue record() const
    {
        QFile file(m_work.filePath("record.json"));
        if (!file.open(QIODevice::ReadOnly))
            return JSONValue();
        return JSONValue::parse(file.readAll()).value_or(JSONValue());
    }

    // Collects everything the process reports, in arrival order.
    struct Log {
        QList<AgentStreamEvent> events;
        QList<ClaudeCodeRunResult> results;
        // Stays -1 until a result arrives and then holds the number of events seen so far. If it
        // still equals the size of events later on, no event came after the result.
        qsizetype eventsBeforeResult = -1;
    };
    // Has to be called before start(), so that no report is missed. The signals write straight
    // into the caller's log.
    void watch(ClaudeCodeProcess &process, Log &log)
    {
        QObject::connect(&process, &ClaudeCodeProcess::eventReceived, [&log](const AgentStreamEvent &e) {
            log.events << e;
        });
        QObject::connect(&process, &ClaudeCodeProcess::finished, [&log](const ClaudeCodeRunResult &r) {
            log.results << r;
            log.eventsBeforeResult = log.events.size();
        });
    }

    QTemporaryDir m_tmp;
    QTemporaryDir m_work;
};

// True once an Initialized event is in the list, the sign that the child runs and has written its
// record.
bool hasInit(const QList<AgentStreamEvent> &events)
{
    for (const AgentStreamEvent &e : events) {
        if (e.get<AgentStreamEvent::Initialized>())
            return true;
    }
    return false;
}

} // namespace

TEST(ClaudeCodeConfiguration, ArgumentTable)
{
    ClaudeCodeConfiguration bare;
    bare.executable = QStringLiteral("/x/claude");
    bare.systemPrompt = QStringLiteral("P");
    // Ends with "--tools", so the first entry of each tail below is that option's value: an empty
    // string with no built-in tools, "WebSearch,WebFetch" with two.
    const QStringList fixed{"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
                            "--include-partial-messages", "--setting-sources", "", "--disable-slash-commands",
                            "--strict-mcp-config", "--system-prompt", "P", "--tools"};

    ClaudeCodeConfiguration full = bare;
    full.builtInTools = {"WebSearch", "WebFetch"};
    full.allowedTools = {"mcp__vesk", "WebSearch", "WebFetch"};
    full.model = QStringLiteral("opus");
    full.effort = QStringLiteral("low");
    full.resumeSessionID = QStringLiteral("s1");
    full.name = QString();

    // Separates set but empty from unset: an empty model or effort drops its option, an empty
    // session keeps "--resume" with an empty argument. The empty name in the full case is likewise
    // passed on.
    ClaudeCodeConfiguration empties = bare;
    empties.model = QString();
    empties.effort = QString();
    empties.resumeSessionID = QString();

    struct Case {
        const char *name;
        ClaudeCodeConfiguration configuration;
        std::optional<QString> file;
        QStringList tail;
    };
    const Case cases[] = {
        {"bare", bare, std::nullopt, {""}},
        {"with file", bare, QStringLiteral("/tmp/vesk-mcp-A.json"), {"", "--mcp-config", "/tmp/vesk-mcp-A.json"}},
        {"full", full, std::nullopt,
         {"WebSearch,WebFetch", "--allowedTools", "mcp__vesk,WebSearch,WebFetch", "--model", "opus", "--effort", "low",
          "--resume", "s1", "--name", ""}},
        {"empty model, effort and resume", empties, std::nullopt, {"", "--resume", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.configuration.arguments(c.file), fixed + c.tail);
    }
}

TEST_F(ClaudeCodeProcessTest, ConversationWithScriptedCLI)
{
    // Taken before the child starts, to work out the PATH it should have received.
    const QString inheritedPath = qEnvironmentVariable("PATH");
    // A user's own limit would cut a waiting approval as the default does.
    test::ScopedEnvironment environment;
    environment.set("MCP_TOOL_TIMEOUT", QStringLiteral("60000"));
    ClaudeCodeProcess process(configuration());
    Log log;
    watch(process, log);

    // Must be dropped and not kept for later; the check of the input log further down would
    // otherwise find a fourth message or a wrong first one.
    process.send(QStringLiteral("before start"));
    process.start();
    EXPECT_TRUE(process.isRunning());
    // The wait also ends on a result, so a failed launch shows at once with its message in the
    // next line and does not use up the full minute.
    ASSERT_TRUE(test::waitUntil([&] { return hasInit(log.events) || !log.results.isEmpty(); }, 60000));
    ASSERT_TRUE(log.results.isEmpty()) << log.results.first().errorMessage.toStdString();

    // The configuration file exists, private, while the CLI runs.
    const QStringList files = configFiles();
    // The name is kept for later: the expected arguments and the owner check need it after the
    // file has gone.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(fileMode(m_tmp.filePath(files.first())), 0600);

    // Sends ready content blocks, where the other calls pass plain text. The child is still
    // waiting for input here, so the three messages arrive during its run.
    process.send(JSONValue::Array{JSONValue::object({{"type", "text"}, {"text", "a/b é"}})});
    process.interrupt();
    process.interrupt();
    ASSERT_TRUE(test::waitUntil([&] { return !log.results.isEmpty(); }, 60000));
    // Gives a second result or a late event time to turn up before the counts are checked.
    test::pumpEvents(100);

    ASSERT_EQ(log.results.size(), 1);
    EXPECT_EQ(log.results.first(), (ClaudeCodeRunResult{ClaudeCodeRunResult::Outcome::Exited, 3, QString()}));
    EXPECT_EQ(log.eventsBeforeResult, log.events.size());
    EXPECT_FALSE(process.isRunning());

    QList<AgentStreamEvent> output;
    QString stderrText;
    // Output and error text come through separate pipes with no fixed order between them, and
    // error text may arrive in pieces. It is therefore taken out and joined before the order of
    // the rest is compared.
    for (const AgentStreamEvent &e : log.events) {
        if (auto *chunk = e.get<AgentStreamEvent::Stderr>())
            stderrText += chunk->text;
        else
            output << e;
    }
    AgentStreamEvent::TurnResult result;
    result.isError = false;
    result.text = QStringLiteral("ok");
    // The result event appears although its line has no line end, so what remains at the end of
    // the output is parsed too. Exited comes after it.
    const QList<AgentStreamEvent> expected{
        {AgentStreamEvent::Initialized{"sess-1", "claude-test", {{"vesk", "connected"}}}},
        {AgentStreamEvent::TextDelta{QStringLiteral("café")}},
        {AgentStreamEvent::Status{QStringLiteral("\uFFFD")}},
        {result},
        {AgentStreamEvent::Exited{3}},
    };
    EXPECT_EQ(output, expected);
    EXPECT_EQ(stderrText, QStringLiteral("warning: low disk\nbye"));
    EXPECT_TRUE(log.events.last().get<AgentStreamEvent::Exited>());

    // What the CLI was started with.
    const JSONValue facts = record();
    JSONValue::Array argv;
    for (const QString &a : configuration().arguments(m_tmp.filePath(files.first())))
        argv << a;
    EXPECT_EQ(facts["argv"], JSONValue(argv));
    // The child reports its directory with symbolic links resolved, and a temporary folder may lie
    // behind one, so the expected path is resolved as well.
    EXPECT_EQ(facts["cwd"].string(), QDir(m_work.path()).canonicalPath());
    EXPECT_EQ(facts["entrypoint"].string(), QStringLiteral("sdk-vesk"));
    // A week, in place of the inherited minute.
    EXPECT_EQ(facts["toolTimeout"].string(), QStringLiteral("604800000"));
    // 7 days of 24 hours of 3600 seconds, times 1000, make 604800000 milliseconds.
    EXPECT_EQ(facts["toolIdleTimeout"].string(), QStringLiteral("604800000"));
    // The program's own folder comes first, then the inherited PATH unchanged, then two common
    // install folders as a last resort.
    EXPECT_EQ(facts["path"].string(), QFileInfo(test::standInProgram()).path() + u':' + inheritedPath
                                          + QStringLiteral(":/usr/local/bin:/opt/homebrew/bin"));
    EXPECT_EQ(facts["config"].string(), QString::fromUtf8(configuration().mcpConfig->serialized()));
    EXPECT_EQ(facts["configMode"].toInt(), 0600);
    // Named after its owner, so a later start can tell whether it was left.
    EXPECT_EQ(TemporaryLeftovers::owner(files.first()), QCoreApplication::applicationPid());

    // Nothing was written before start; then one turn and two interrupts.
    QFile stdinLog(m_work.filePath("record.json.stdin"));
    ASSERT_TRUE(stdinLog.open(QIODevice::ReadOnly));
    // Three messages, each closed by a line end, split into four pieces, the last of them empty.
    // Four therefore also proves that the third message was completed.
    const QList<QByteArray> lines = stdinLog.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4);
    // Compared byte for byte: keys in alphabetical order, no blanks, the slash not escaped and "é"
    // as plain UTF-8.
    EXPECT_EQ(lines[0], QByteArray(R"({"message":{"content":[{"text":"a/b é","type":"text"}],"role":"user"},"type":"user"})"));
    const JSONValue first = JSONValue::parse(lines[1]).value_or(JSONValue());
    const JSONValue second = JSONValue::parse(lines[2]).value_or(JSONValue());
    EXPECT_EQ(first["type"].string(), QStringLiteral("control_request"));
    EXPECT_EQ(first["request"], JSONValue::object({{"subtype", "interrupt"}}));
    const QString firstId = first["request_id"].string().value_or(QString());
    // 32 hexadecimal digits and four hyphens make the 36 characters of a UUID without braces; the
    // next check wants it in upper case.
    EXPECT_EQ(firstId.size(), 36);
    EXPECT_EQ(firstId, firstId.toUpper());
    // Two interrupts in a row are two requests and must not share an id.
    EXPECT_NE(first["request_id"], second["request_id"]);
    EXPECT_EQ(lines[3], QByteArray());

    // Gone once the CLI ended; later writes go nowhere.
    EXPECT_TRUE(configFiles().isEmpty());
    // Neither call may fail or bring a second result once the child has ended; the count below
    // checks the latter.
    process.send(QStringLiteral("after exit"));
    process.terminate();
    test::pumpEvents(100);
    EXPECT_EQ(log.results.size(), 1);
}

// Deltas the owner has not taken yet reach it as one, in order with the
// other events; a fast child never queues an event per delta.
TEST_F(ClaudeCodeProcessTest, DeltasWaitingForTheOwnerArriveJoined)
{
    qputenv("FAKE_CLAUDE_SCENARIO", "flood");
    ClaudeCodeProcess process(configuration());
    Log log;
    watch(process, log);
    process.start();
    // The owner's thread is kept busy (no events) until the child has ended:
    // by then its whole output has been read and parsed.
    QElapsedTimer waited;
    waited.start();
    // isRunning() has to turn false without the event loop of this thread. Pumping events here
    // would deliver the deltas in small groups and the test would no longer show that waiting ones
    // are joined.
    while (process.isRunning() && waited.elapsed() < 60000)
        QThread::msleep(5);
    ASSERT_FALSE(process.isRunning());
    ASSERT_TRUE(test::waitUntil([&] { return !log.results.isEmpty(); }, 60000));

    QString digits;
    for (int i = 0; i < 200; ++i)
        digits += QString::number(i % 10);
    QList<AgentStreamEvent> output;
    for (const AgentStreamEvent &e : log.events) {
        if (!e.get<AgentStreamEvent::Stderr>())
            output << e;
    }
    // The 200 text deltas arrive as one event and "hm" with "m" as "hmm". A change of kind or
    // another event in between starts a new one, so "cd" stays behind the tool start.
    const QList<AgentStreamEvent> expected{
        {AgentStreamEvent::Initialized{"sess-1", "claude-test", {{"vesk", "connected"}}}},
        {AgentStreamEvent::TextDelta{digits}},
        {AgentStreamEvent::ThinkingDelta{QStringLiteral("hmm")}},
        {AgentStreamEvent::ToolUseStarted{QStringLiteral("t1"), QStringLiteral("run")}},
        {AgentStreamEvent::TextDelta{QStringLiteral("cd")}},
        {AgentStreamEvent::Exited{0}},
    };
    EXPECT_EQ(output, expected);
}

TEST_F(ClaudeCodeProcessTest, TerminateEndsTheChildAndRemovesTheFile)
{
    qputenv("FAKE_CLAUDE_SCENARIO", "sleep");
    ClaudeCodeProcess process(configuration());
    Log log;
    watch(process, log);
    process.start();
    ASSERT_TRUE(test::waitUntil([&] { return hasInit(log.events) || !log.results.isEmpty(); }, 60000));
    // Makes sure there is a file to remove, or the checks below would pass without proving
    // anything.
    ASSERT_EQ(configFiles().size(), 1);

    process.terminate();
    // Checked without pumping events in between: terminate() removes the file itself and does not
    // leave it to the child's end.
    EXPECT_TRUE(configFiles().isEmpty());
    // A repeated call must not add a second result, which the count below would show.
    process.terminate();
    ASSERT_TRUE(test::waitUntil([&] { return !log.results.isEmpty(); }, 60000));
    test::pumpEvents(100);
    ASSERT_EQ(log.results.size(), 1);
    // A child ended by a signal is reported as Exited with the signal's number in place of an exit
    // code.
    EXPECT_EQ(log.results.first(), (ClaudeCodeRunResult{ClaudeCodeRunResult::Outcome::Exited, SIGTERM, QString()}));
    EXPECT_EQ(log.events.last(), AgentStreamEvent{AgentStreamEvent::Exited{SIGTERM}});
    EXPECT_TRUE(configFiles().isEmpty());
}

TEST_F(ClaudeCodeProcessTest, FailedLaunchReportsOnceAndLeavesNoFile)
{
    ClaudeCodeConfiguration c = configuration();
    // The folder does not exist either, so the launch itself fails, after a valid configuration
    // has been given.
    c.executable = m_work.filePath("missing/claude");
    ClaudeCodeProcess process(c);
    Log log;
    watch(process, log);
    process.start();
    ASSERT_TRUE(test::waitUntil([&] { return !log.results.isEmpty(); }, 60000));
    // A failed launch could be reported by more than one route, so time is left for a second
    // result to appear.
    test::pumpEvents(300);
    ASSERT_EQ(log.results.size(), 1);
    EXPECT_EQ(log.results.first().outcome, ClaudeCodeRunResult::Outcome::FailedToStart);
    EXPECT_FALSE(log.results.first().errorMessage.isEmpty());
    // No Exited event either: the result is the sole report when nothing was started.
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_FALSE(process.isRunning());
    EXPECT_TRUE(configFiles().isEmpty());
    process.send(QStringLiteral("nowhere"));
    process.terminate();
}

TEST_F(ClaudeCodeProcessTest, UnwritableConfigurationFileReportsOnce)
{
    // Replaces the fixture's folder with one that does not exist, so the configuration file cannot
    // be created. The program itself could be started, which sets this case apart from the failed
    // launch above.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.filePath("missing")));
    ClaudeCodeProcess process(configuration());
    Log log;
    watch(process, log);
    process.start();
    ASSERT_TRUE(test::waitUntil([&] { return !log.results.isEmpty(); }, 60000));
    test::pumpEvents(300);
    ASSERT_EQ(log.results.size(), 1);
    EXPECT_EQ(log.results.first().outcome, ClaudeCodeRunResult::Outcome::FailedToStart);
    EXPECT_TRUE(log.results.first().errorMessage.contains(m_tmp.filePath("missing")))
        << log.results.first().errorMessage.toStdString();
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_FALSE(process.isRunning());
    // The child writes this file as its first step, so its absence shows that the CLI was not run
    // without its configuration.
    EXPECT_FALSE(QFileInfo::exists(m_work.filePath("record.json")));
}

TEST_F(ClaudeCodeProcessTest, DestroyingTheProcessEndsTheChild)
{
    qputenv("FAKE_CLAUDE_SCENARIO", "sleep");
    qint64 pid = 0;
    {
        ClaudeCodeProcess process(configuration());
        Log log;
        watch(process, log);
        process.start();
        ASSERT_TRUE(test::waitUntil([&] { return hasInit(log.events) || !log.results.isEmpty(); }, 60000));
        // The pid comes from the child's own record, which is complete once the init event has
        // been seen. A missing one becomes 0 and stops the test before it is used with kill().
        pid = record()["pid"].toInt().value_or(0);
        ASSERT_GT(pid, 0);
    }
    // Runs right after the destructor with no wait, so the child must have ended and been reaped
    // by the time the destructor returns.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
    EXPECT_TRUE(configFiles().isEmpty());
}

TEST_F(ClaudeCodeProcessTest, PrivateFileNeverReplacesAnExistingFile)
{
    const QString name = QStringLiteral("vesk-mcp-clash.json");
    // Puts a file under the wanted name first. create() must then fail, name the path in its error
    // and leave the content as it was; truncating or appending would show in the comparison.
    writeFile(m_tmp.filePath(name), "theirs");
    const Result<QString> clash = PrivateFile::create(name, "ours");
    ASSERT_FALSE(clash.has_value());
    EXPECT_TRUE(clash.error().message.contains(m_tmp.filePath(name)));
    QFile existing(m_tmp.filePath(name));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("theirs"));

    // On success create() returns the path of the new file, which must be readable and writable by
    // its owner alone.
    const Result<QString> fresh = PrivateFile::create(QStringLiteral("vesk-mcp-new.json"), "{}");
    ASSERT_HAS_VALUE(fresh);
    EXPECT_EQ(fileMode(*fresh), 0600);
}
