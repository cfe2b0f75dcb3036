// Conversations in a workspace with the real R: the tool table through the
// official MCP client, the context block a turn carries, and a launch of
// the real Claude Code CLI.
#include "Agents/AgentHub.h"
#include "Agents/AgentNotices.h"
#include "Agents/AgentThread.h"
#include "Agents/AgentToolbox.h"
#include "Panes/DocumentStore.h"
#include "R/RErrorInfo.h"

#include "AgentCLIStandIn.h"
#include "AgentLiveRuns.h"
#include "AgentStreamLines.h"
#include "AgentTestKit.h"
#include "ScriptEditorHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

using namespace vesk;
using namespace vesk::test;
namespace L = vesk::test::lines;

VESK_TEST_STANDIN(agent_cli)
{
    return agentCLIStandIn(arguments);
}

namespace {

// What the official client sees of the server, calling `calls`.
JSONValue officialClient(const QString &url, const QString &token, const QStringList &calls)
{
    QProcess node;
    node.start("/usr/bin/node", QStringList{dataPath("agent-tools-client.mjs"), url, token} + calls);
    // Waits by polling, not by blocking on the process: the tools are answered from the workspace
    // in this process, which has to go on handling events while the client runs.
    EXPECT_TRUE(waitUntil([&] { return node.state() == QProcess::NotRunning; }, 90000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    // Output that does not parse becomes an empty JSONValue, so the caller's own checks fail on
    // the missing fields.
    return JSONValue::parse(node.readAllStandardOutput().trimmed()).value_or(JSONValue());
}

} // namespace

TEST(AgentLive, ToolTableThroughTheOfficialClient)
{
    ASSERT_TRUE(QFileInfo::exists(sourceDir() + "/node_modules/@modelcontextprotocol/sdk/package.json"));
    // The scripted turn has no result line, so the conversation is still at work on it while the
    // client connects.
    AgentTestKit kit(JSONValue::object({{"start", JSONValue::array({L::init()})},
                                        {"turns", JSONValue::array({L::turn({})})}})
                         .serializedText());
    ASSERT_TRUE(startR(kit));
    run(kit, QStringLiteral("df <- data.frame(x = 1:3, y = c(\"a\", \"b\", \"c\"))\n"
                            "assign(\"my data\", c(2.5, 3.5))\nsquare <- function(v) v^2\n"
                            "grade <- factor(\"b\", levels = c(\"a\", \"b\"), ordered = TRUE)"));
    // The workspace's list of objects is filled separately from the run, so the test waits for all
    // four names before it compares a listing.
    ASSERT_TRUE(waitUntil([&] { return kit.workspace->environment().objects().size() == 4; }));

    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    thread->send("Hi", {});
    ASSERT_TRUE(waitUntil([&] { return kit.inputs().size() == 1; }, 30000));
    // The kit records the config that the CLI was started with. Reading the address and token from
    // there checks the same path a real CLI depends on.
    const JSONValue config =
        JSONValue::parse(kit.starts().first()["config"].string().value_or("")).value_or(JSONValue());
    const QString url = config["mcpServers"]["vesk"]["url"].string().value_or("");
    // Drops the seven characters of "Bearer " in front of the token.
    const QString token = config["mcpServers"]["vesk"]["headers"]["Authorization"].string().value_or("").mid(7);

    const JSONValue seen = officialClient(url, token, {"list_workspace"});
    const JSONValue::Array *tools = seen["tools"].array();
    ASSERT_NE(tools, nullptr);
    // A second toolbox for the same thread, used only to get the expected table. The client has to
    // see the same tools in the same order.
    AgentToolbox toolbox(thread, kit.hub().context());
    const QList<MCPTool> expected = toolbox.tools(AgentProfile::analyst());
    ASSERT_EQ(tools->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(tools->at(i)["name"].string(), expected.at(i).name);
    const JSONValue &first = tools->first();
    EXPECT_EQ(first["name"].string(), QStringLiteral("list_workspace"));
    EXPECT_EQ(first["description"].string(),
              QStringLiteral("List the objects in the user's R global environment with class, dimensions and a "
                             "one-line summary."));
    // Compared as serialized bytes, so an extra key in the schema fails as well as a changed one.
    EXPECT_EQ(first["inputSchema"].serialized(), QByteArray(R"({"properties":{},"type":"object"})"));
    EXPECT_EQ(first["annotations"].serialized(), QByteArray(R"({"readOnlyHint":true})"));

    const JSONValue &listing = seen["calls"]["list_workspace"];
    EXPECT_NE(listing["isError"].boolean(), true);
    // The listing is sorted by name, not by creation: "grade" was assigned last and comes second.
    EXPECT_EQ(listing["content"][0]["text"].string(),
              QStringLiteral("Working directory: ") + kit.workspace->environment().workingDirectory()
                  + QStringLiteral("\ndf: data.frame \u00B7 3 \u00D7 2 \u00B7 1.0 kB \u00B7 3 obs. of 2 variables\n"
                                   "grade: ordered/factor \u00B7 632 bytes \u00B7 b\n"
                                   "my data: numeric \u00B7 64 bytes \u00B7 2.5 3.5\n"
                                   "square: function \u00B7 1.4 kB \u00B7 function (v)"));

    run(kit, QStringLiteral("rm(list = ls())"));
    ASSERT_TRUE(waitUntil([&] { return kit.workspace->environment().objects().isEmpty(); }));
    // The same address and token serve a second client, and the answer follows the workspace as it
    // is now, not as it was at the first call.
    const JSONValue empty = officialClient(url, token, {"list_workspace"});
    EXPECT_EQ(empty["calls"]["list_workspace"]["content"][0]["text"].string(),
              QStringLiteral("The global environment is empty."));
}

TEST(AgentLive, ContextBlockOfATurn)
{
    AgentTestKit kit(JSONValue::object({{"start", JSONValue::array({L::init()})},
                                        {"turns", JSONValue::array({L::turn({L::result()})})}})
                         .serializedText());
    ASSERT_TRUE(startR(kit));
    // Leaves 41 objects: x01 to x39, df and "my data", with the loop variable removed. That is one
    // more than the context block lists. The stop() comes last so that the lines before it still
    // take effect, and it supplies the most recent error.
    run(kit, QStringLiteral("for (i in 1:39) assign(sprintf(\"x%02d\", i), i)\nrm(i)\n"
                            "df <- data.frame(a = 1:3, b = 4:6)\nassign(\"my data\", letters)\nlibrary(stats4)\n"
                            "stop(\"boom\")"));
    ASSERT_TRUE(waitUntil([&] { return kit.workspace->environment().objects().size() == 41; }));

    QTemporaryDir plots;
    // Twice the size that is sent: 2800 by 1400 has to arrive as 1400 by 700.
    QImage image(2800, 1400, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(plots.filePath("7.png")));
    AgentHub::Host host;
    // Only page 7 has a file, so the attachment for plot 99 finds none. The lambda refers to the
    // directory above, which has to outlive the conversation's use of it.
    host.plotFile = [&](qint64 page) -> std::optional<QString> {
        if (page == 7)
            return plots.filePath("7.png");
        return std::nullopt;
    };
    // The pair is the plot's number and the count. It is printed as given, hence "7 of 2" in the
    // expected text.
    host.currentPlot = [] { return std::optional<std::pair<qint64, qint64>>({7, 2}); };
    kit.hub().setHost(host);

    const std::shared_ptr<EditorDocument> script =
        kit.workspace->documents().newScript(QStringLiteral("a <- 1\nb <- 2\nc <- 3\n"), CodeLanguage::r, {});
    ScriptEditorHost editor(*kit.workspace, script);
    // Two lines of seven units each, with both breaks. The selection ends at the start of the
    // third line, which is why the block reports three selected lines.
    editor.session().setSelection(TextRange{0, 14}); // "a <- 1\nb <- 2\n"

    RErrorInfo error;
    error.message = QStringLiteral("boom");
    error.call = QStringLiteral("f(1)");
    error.traceback = {RFrame{"g()", std::nullopt, 4}, RFrame{"f(1)", std::nullopt, std::nullopt}};
    // Two of these leave no trace in the message: plot 99, which has no file, and the attachment
    // that is only a saved label.
    const QList<AgentAttachment> attachments{
        {QUuid::createUuid(), AgentAttachment::Code{"x <- 1", "analysis.R"}},
        {QUuid::createUuid(), AgentAttachment::Object{"df"}},
        {QUuid::createUuid(), AgentAttachment::Plot{7}},
        {QUuid::createUuid(), AgentAttachment::Plot{99}},
        {QUuid::createUuid(), AgentAttachment::Error{error, QStringLiteral("f(1)")}},
        {QUuid::createUuid(), AgentAttachment::Saved{"code", "old.R"}},
    };
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    thread->send("What now?", attachments);
    ASSERT_TRUE(waitUntil([&] { return kit.inputs().size() == 1; }, 30000));
    const JSONValue content = kit.inputs().first()["message"]["content"];
    ASSERT_NE(content.array(), nullptr);
    // One image for plot 7 and one text block, with the image first, as the text refers to it as
    // "above".
    ASSERT_EQ(content.array()->size(), 2);
    EXPECT_EQ(content[0]["type"].string(), QStringLiteral("image"));
    EXPECT_EQ(content[0]["source"]["media_type"].string(), QStringLiteral("image/png"));
    const QImage sent = QImage::fromData(QByteArray::fromBase64(content[0]["source"]["data"].string()->toLatin1()));
    EXPECT_EQ(sent.size(), QSize(1400, 700));

    QStringList objects;
    objects << QStringLiteral("df (data.frame 3 \u00D7 2)") << QStringLiteral("my data (character)");
    // Together with df and "my data" this makes 40 names. The 41st, x39, is replaced by the
    // ellipsis.
    for (int i = 1; i <= 38; ++i)
        objects << QStringLiteral("x%1 (integer)").arg(i, 2, 10, QLatin1Char('0'));
    // The whole message is compared, so a change of wording, order or blank lines shows up here.
    // The R version, directory, title and packages are read from the workspace because they differ
    // between machines and runs.
    const QString golden =
        QStringLiteral("<vesk_context>\nR: ") + kit.workspace->session().info()->version
        + QStringLiteral(" \u00B7 working directory: ") + kit.workspace->environment().workingDirectory()
        + QStringLiteral("\nWorkspace: ") + objects.join(", ") + QStringLiteral(", \u2026")
        + QStringLiteral("\nActive script: ") + script->title()
        + QStringLiteral(", cursor line 1, 3 selected line(s)\nAttached packages: ")
        + kit.workspace->environment().attachedPackages().join(", ")
        + QStringLiteral("\nCurrent plot: 7 of 2\nMost recent error: boom"
                         "\n\nAttached code from analysis.R:\n```r\nx <- 1\n```"
                         "\n\nAttached object `df`:\n'data.frame':\t3 obs. of  2 variables:\n $ a: int  1 2 3\n"
                         " $ b: int  4 5 6"
                         "\n\nAttached plot 7 (image above)."
                         "\n\nAttached error:\nError in f(1): boom\nTraceback (outermost first):\n1: g() at line 4\n"
                         "2: f(1)\nCode that failed:\n```r\nf(1)\n```"
                         "\n</vesk_context>\n\nWhat now?");
    EXPECT_EQ(content[1]["text"].string(), golden);
    // The expected text takes its packages from this same list, so a missing package would go
    // unnoticed there; this checks the list itself.
    EXPECT_TRUE(kit.workspace->environment().attachedPackages().contains("stats4"));
}

TEST(AgentLive, TheRealClaudeCodeCLI)
{
    const QString real = sourceDir() + "/node_modules/.bin/claude";
    ASSERT_TRUE(QFileInfo(real).isExecutable()) << "scripts/setup installs the CLI among the npm test peers";
    QTemporaryDir home;
    QTemporaryDir bin;
    // Records each start's arguments, then is the real CLI.
    const QString log = bin.filePath("launches.log");
    // Writes resume=yes or resume=no for each start, by whether --resume is among the arguments,
    // and leaves out calls with --version. The exec replaces the shell, so signals and the exit
    // status are the CLI's own.
    const QString wrapper = writeShellScript(
        bin.filePath("claude"),
        ("case \" $* \" in *\" --version \"*) ;; *) r=no; for a in \"$@\"; do [ \"$a\" = --resume ] && r=yes; done; "
         "echo \"resume=$r\" >> '" + log + "';; esac\nexec '" + real + "' \"$@\"\n").toUtf8());
    AgentTestKit kit(QStringLiteral("{}"), wrapper);
    // An empty home directory holds no login, which makes the turn end in the login failure
    // expected below. It has to be set before the first message starts the CLI.
    kit.environment.set("HOME", home.path());

    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    thread->send("Hello", {});
    ASSERT_TRUE(waitUntil([&] { return thread->turns() == 1 && !thread->isBusy(); }, 180000));
    EXPECT_EQ(thread->state(), AgentThreadState::idle());
    const QStringList seen = rows(*thread);
    EXPECT_EQ(seen.filter("notice:").size(), 0) << "our server connected";
    EXPECT_EQ(seen.last(), "failure:" + AgentNotices::loginFailure(QStringLiteral("Not logged in \u00B7 Please run /login")))
        << seen.join("\n").toStdString();

    // Restored with a session the CLI does not know: a fresh start.
    StoredConversation stored = thread->record();
    // The first thread is still alive under the old id, so the restored one gets an id of its own.
    stored.id = QUuid::createUuid();
    stored.sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto *restored = new AgentThread(stored, AgentProfile::analyst(), &kit.hub(), false, &kit.hub());
    // A restored thread already has the stored entries. Counting them first lets the checks below
    // look only at what the new message added.
    const qsizetype before = restored->entries().size();
    restored->send("Again", {});
    // At least two new entries are needed, the notice and the user's message, before the thread
    // counts as finished.
    ASSERT_TRUE(waitUntil([&] { return restored->entries().size() > before + 1 && !restored->isBusy(); }, 180000));
    const QStringList after = rows(*restored).mid(before);
    EXPECT_EQ(after.first(), "notice:" + AgentNotices::freshStart()) << after.join("\n").toStdString();
    EXPECT_EQ(after.at(1), QStringLiteral("user:Again"));
    QFile launches(log);
    ASSERT_TRUE(launches.open(QIODevice::ReadOnly));
    // Three starts in order: the first conversation, the restored one trying the unknown session,
    // and its second attempt without a session.
    EXPECT_EQ(launches.readAll(), QByteArray("resume=no\nresume=yes\nresume=no\n"));

    kit.workspace->shutDown();
    restored->shutDown();
    // The config handed to the CLI carries the server's token, so no such file may be left once
    // the threads are shut down.
    EXPECT_TRUE(waitUntil([&] { return kit.configFiles().isEmpty(); }, 15000));
    // The thread was given pointers to the kit's hub, so it is deleted while the kit still exists.
    delete restored;
}
