// The real Claude Code CLI of the npm test peers, launched by a
// conversation through its normal path, with its model service a loopback
// stand-in that scripts the agent's tool calls, and the real R behind the
// tools. The cases that wait out a minute or more are in the RealCLISlow
// suite, so a run can leave them out (--gtest_filter=-RealCLISlow.*).
#include "Agents/AgentHub.h"
#include "Agents/AgentNotices.h"
#include "Agents/AgentThread.h"
#include "Agents/AgentToolbox.h"
#include "Console/ConsoleModel.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Views/Assistant/ToolCallSummary.h"

#include "AgentLiveRuns.h"
#include "AgentTestKit.h"
#include "ModelServiceStandIn.h"
#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <mutex>

using namespace vesk;
using namespace vesk::test;

namespace {

using Reply = ModelServiceStandIn::Reply;

// A workspace with the real R whose conversations run the real CLI against
// the stand-in.
struct RealCLIConversation {
    ModelServiceStandIn service;
    QTemporaryDir home;
    std::unique_ptr<AgentTestKit> kit;
    AgentThread *thread = nullptr;

    explicit RealCLIConversation(const QList<Reply> &script) : service(script)
    {
        const QString cli = sourceDir() + QStringLiteral("/node_modules/.bin/claude");
        EXPECT_TRUE(QFileInfo(cli).isExecutable()) << "scripts/setup installs the CLI among the npm test peers";
        EXPECT_TRUE(service.isListening());
        kit = std::make_unique<AgentTestKit>(QStringLiteral("{}"), cli);
        kit->environment.set("HOME", home.path());
        kit->environment.set("ANTHROPIC_BASE_URL", service.baseURL());
        kit->environment.set("ANTHROPIC_API_KEY", QStringLiteral("sk-ant-standin"));
        kit->environment.set("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", QStringLiteral("1"));
        // The CLI's limits are the application's to set, not the machine's.
        kit->environment.set("MCP_TOOL_TIMEOUT", QStringLiteral("60000"));
        // The CLI's folder is made once a process, under the home folder of
        // the test that first asked; an earlier test's home is gone.
        QDir().mkpath(AgentHub::workingDirectory());
        thread = kit->hub().newThread(AgentProfile::analyst());
    }

    std::optional<AgentApproval> card(qsizetype index = 0) const
    {
        qsizetype seen = 0;
        for (const AgentEntry &entry : thread->entries()) {
            if (const auto *approval = entry.get<AgentEntry::Approval>(); approval && seen++ == index)
                return approval->approval;
        }
        return std::nullopt;
    }
    bool waitForCard(int ms = 180000) const { return waitUntil([&] { return card().has_value(); }, ms); }
    // What the conversation and the service saw, for a failure's message.
    std::string seen() const
    {
        return (rows(*thread).join('\n') + QStringLiteral("\nreplies served: ") + QString::number(service.repliesServed()))
            .toStdString();
    }
    bool waitForResults(qsizetype n, int ms) const
    {
        return waitUntil([&] { return service.toolResults().size() >= n; }, ms);
    }
    bool settled(int ms = 180000) const
    {
        return waitUntil([&] { return !thread->isBusy() && service.repliesServed() >= 2; }, ms);
    }
    QStringList agentCode() const
    {
        QStringList code;
        for (const ConsoleModel::Cell &cell : kit->workspace->console().cells()) {
            if (cell.origin == ExecOrigin::agent(AgentProfile::analyst().name))
                code << cell.code.value_or(QString());
        }
        return code;
    }
};

JSONValue runCode(const QString &code)
{
    return JSONValue::object({{"code", code}, {"purpose", "A test run."}});
}

} // namespace

// The card waits longer than the CLI's own default limit of a tool call;
// approved then, the code runs and its output reaches the service.
TEST(RealCLISlow, ACardApprovedAfter75SecondsRunsAndItsOutputReachesTheService)
{
    RealCLIConversation c({Reply::call("run_r_code", runCode("cat('approved', 6 * 7)")), Reply::say("All done.")});
    ASSERT_TRUE(startR(*c.kit));
    c.thread->send("Run it.", {});
    ASSERT_TRUE(c.waitForCard()) << c.seen();
    EXPECT_EQ(c.thread->state(), AgentThreadState::waitingForApproval());
    pumpEvents(75000);
    ASSERT_EQ(c.card()->decision, AgentApproval::Decision::Pending) << rows(*c.thread).join('\n').toStdString();
    EXPECT_TRUE(c.service.toolResults().isEmpty()) << c.service.toolResults().first().text.toStdString();
    c.thread->approvals().decide(c.card()->id, true);

    ASSERT_TRUE(c.waitForResults(1, 60000));
    const ModelServiceStandIn::ToolResult result = c.service.toolResults().first();
    EXPECT_FALSE(result.isError) << result.text.toStdString();
    EXPECT_EQ(result.text, QStringLiteral("Output:\napproved 42"));
    ASSERT_TRUE(c.settled()) << c.seen();
    EXPECT_EQ(c.card()->progress, AgentApproval::Progress::Succeeded);
    EXPECT_EQ(rows(*c.thread).filter("tool:").value(0), QStringLiteral("tool:run_r_code:done"));
    EXPECT_EQ(rows(*c.thread).last(), QStringLiteral("assistant:All done."));
    EXPECT_EQ(c.agentCode(), QStringList{"cat('approved', 6 * 7)"});
}

// A run longer than the CLI's default limit: the whole output comes back.
TEST(RealCLISlow, ARunOf70SecondsReachesTheServiceWhole)
{
    RealCLIConversation c({Reply::call("run_r_code", runCode("cat('before'); Sys.sleep(70); cat(' slept')")),
                           Reply::say("Slept.")});
    ASSERT_TRUE(startR(*c.kit));
    c.thread->send("Sleep.", {});
    ASSERT_TRUE(c.waitForCard()) << c.seen();
    c.thread->approvals().decide(c.card()->id, true);
    ASSERT_TRUE(c.waitForResults(1, 150000)) << rows(*c.thread).join('\n').toStdString();
    const ModelServiceStandIn::ToolResult result = c.service.toolResults().first();
    EXPECT_FALSE(result.isError) << result.text.toStdString();
    EXPECT_EQ(result.text, QStringLiteral("Output:\nbefore slept"));
    ASSERT_TRUE(c.settled()) << c.seen();
    EXPECT_EQ(c.card()->progress, AgentApproval::Progress::Succeeded);
    EXPECT_EQ(rows(*c.thread).last(), QStringLiteral("assistant:Slept."));
}

namespace {

// The tool server's refusals while it lives, from its log.
struct Refusals {
    static inline std::mutex mutex;
    static inline QStringList seen;
    static inline QtMessageHandler previous = nullptr;

    Refusals()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("vesk.mcp.debug=true"));
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (QLatin1String(context.category) == QLatin1String("vesk.mcp")) {
                if (text.startsWith(QStringLiteral("refused with"))) {
                    std::lock_guard lock(mutex);
                    seen << text;
                }
                return;
            }
            if (previous)
                previous(type, context, text);
        });
    }
    ~Refusals()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList all() const
    {
        std::lock_guard lock(mutex);
        return seen;
    }
};

} // namespace

// The CLI's launch is served as it asks: its initialize, whatever version
// its header names, and every request after it. What the server refuses
// is only the event stream it does not offer (405).
TEST(RealCLI, TheLaunchIsServedWithoutARefusal)
{
    Refusals refusals;
    RealCLIConversation c({Reply::call("list_workspace", JSONValue(JSONValue::Object())), Reply::say("Empty.")});
    ASSERT_TRUE(startR(*c.kit));
    c.thread->send("What is there?", {});
    ASSERT_TRUE(c.settled()) << c.seen();
    ASSERT_TRUE(c.waitForResults(1, 60000)) << c.seen();
    EXPECT_FALSE(c.service.toolResults().first().isError) << c.service.toolResults().first().text.toStdString();
    EXPECT_EQ(rows(*c.thread).filter("notice:"), QStringList()) << "the tools are connected";
    for (const QString &refusal : refusals.all())
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("refused with 405"))) << refusal.toStdString();
}

// Skip runs nothing; the agent hears that the user chose not to run it.
TEST(RealCLI, SkipRunsNothing)
{
    RealCLIConversation c({Reply::call("run_r_code", runCode("file.create('skipped-by-user')")), Reply::say("Fine.")});
    ASSERT_TRUE(startR(*c.kit));
    c.thread->send("Make a file.", {});
    ASSERT_TRUE(c.waitForCard()) << c.seen();
    c.thread->approvals().decide(c.card()->id, false);
    ASSERT_TRUE(c.waitForResults(1, 60000));
    const ModelServiceStandIn::ToolResult result = c.service.toolResults().first();
    EXPECT_TRUE(result.isError);
    EXPECT_TRUE(result.text.contains(QStringLiteral("The user chose not to run this code."))) << result.text.toStdString();
    ASSERT_TRUE(c.settled()) << c.seen();
    EXPECT_EQ(c.card()->decision, AgentApproval::Decision::Rejected);
    // The tool row, from the result as the CLI reports it, says so too.
    std::optional<AgentToolCall> call;
    for (const AgentEntry &entry : c.thread->entries()) {
        if (const auto *tool = entry.get<AgentEntry::Tool>())
            call = tool->call;
    }
    ASSERT_HAS_VALUE(call) << c.seen();
    EXPECT_EQ(ToolCallSummary::title(*call), QStringLiteral("Skipped: A test run.")) << call->result.value_or("").toStdString();
    EXPECT_TRUE(c.agentCode().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(c.kit->workspace->environment().workingDirectory()).filePath("skipped-by-user")));
    EXPECT_EQ(run(*c.kit, QStringLiteral("cat(file.exists('skipped-by-user'))")).output, QStringLiteral("FALSE"));
}

// A package that cannot be installed: the card ends saying so in R's words,
// and the call is a failure for the agent and its row.
TEST(RealCLI, AnInstallThatFailsSaysSoOnItsCard)
{
    RealCLIConversation c({Reply::call("install_packages",
                                       JSONValue::object({{"packages", JSONValue::array({"veskNoSuchPackage"})}})),
                           Reply::say("It failed.")});
    ASSERT_TRUE(startR(*c.kit));
    // A repository that answers nothing, so nothing leaves the machine.
    run(*c.kit, QStringLiteral("options(repos = c(CRAN = 'http://127.0.0.1:9'))"));
    c.thread->send("Install it.", {});
    ASSERT_TRUE(c.waitForCard()) << c.seen();
    EXPECT_EQ(c.card()->kind, AgentApproval::Kind::Install);
    c.thread->approvals().decide(c.card()->id, true);
    ASSERT_TRUE(c.waitForResults(1, 120000));
    EXPECT_TRUE(c.service.toolResults().first().isError) << c.service.toolResults().first().text.toStdString();
    ASSERT_TRUE(c.settled()) << c.seen();
    const AgentApproval card = *c.card();
    EXPECT_EQ(card.progress, AgentApproval::Progress::Failed);
    ASSERT_HAS_VALUE(card.failure);
    EXPECT_TRUE(card.failure->contains(QStringLiteral("not available for this version of R")))
        << card.failure->toStdString();
    EXPECT_EQ(rows(*c.thread).filter("tool:").value(0), QStringLiteral("tool:install_packages:failed"));
}

// The CLI's own report of each retry while its service cannot be reached
// shows as the conversation's status line; Stop ends the retries.
TEST(RealCLI, RetriesShowAsTheStatusLine)
{
    RealCLIConversation c({});
    c.service.stop();
    c.thread->send("Hello?", {});
    ASSERT_TRUE(waitUntil([&] { return c.thread->activity() == u"Retrying: the service cannot be reached (2 of 10)\u2026"; },
                          60000))
        << c.thread->activity().value_or("none").toStdString();
    c.thread->stop();
    ASSERT_TRUE(waitUntil([&] { return !c.thread->isBusy(); }, AgentThread::stopGraceMs + 20000));
    EXPECT_EQ(c.thread->activity(), std::nullopt);
}

namespace {

// A tool call made straight to the conversation's tool server, as a second
// client of it would: with the server's address and token from the CLI's
// configuration file and a session of its own; the call's result.
JSONValue callTool(AgentTestKit &kit, const QString &tool, const JSONValue &arguments)
{
    const QStringList files = kit.configFiles();
    EXPECT_EQ(files.size(), 1) << "one CLI runs";
    QFile file(QDir(kit.tmp.path()).filePath(files.value(0)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const JSONValue server = JSONValue::parse(file.readAll()).value_or(JSONValue())["mcpServers"]["vesk"];
    QNetworkAccessManager network;
    std::optional<QByteArray> session;
    const auto post = [&](const JSONValue &message) {
        QNetworkRequest request(QUrl(server["url"].string().value_or(QString())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", server["headers"]["Authorization"].string().value_or(QString()).toUtf8());
        if (session)
            request.setRawHeader("Mcp-Session-Id", *session);
        QNetworkReply *reply = network.post(request, message.serialized());
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 30000));
        if (reply->hasRawHeader("Mcp-Session-Id"))
            session = reply->rawHeader("Mcp-Session-Id");
        const JSONValue answer = JSONValue::parse(reply->readAll()).value_or(JSONValue());
        reply->deleteLater();
        return answer;
    };
    post(JSONValue::object({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                            {"params", JSONValue::object({{"protocolVersion", "2025-11-25"}})}}));
    EXPECT_HAS_VALUE(session);
    return post(JSONValue::object({{"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/call"},
                                   {"params", JSONValue::object({{"name", tool}, {"arguments", arguments}})}}))["result"];
}

// The rows after the last user row of `text`.
QStringList rowsAfter(const AgentThread &thread, const QString &text)
{
    const QStringList all = rows(thread);
    return all.mid(all.lastIndexOf(QStringLiteral("user:") + text) + 1);
}

} // namespace

// Stop while a card waits and a second message waits behind the turn: the
// second is not sent, and until the user acts nothing runs, appears or
// reaches the service, and a tool call is refused without a card. The next
// message reaches the service and its own reply is shown.
TEST(RealCLI, AfterStopNothingHappensUntilTheNextMessageWhichGetsItsOwnReply)
{
    RealCLIConversation c({Reply::call("run_r_code", runCode("cat('never')")), Reply::say("A reply for later.")});
    ASSERT_TRUE(startR(*c.kit));
    c.thread->send("Run it.", {});
    ASSERT_TRUE(c.waitForCard()) << c.seen();
    c.thread->send("And then this.", {});
    c.thread->stop();
    ASSERT_TRUE(waitUntil([&] { return !c.thread->isBusy(); }, AgentThread::stopGraceMs + 20000)) << c.seen();
    EXPECT_EQ(c.card()->decision, AgentApproval::Decision::Rejected);
    EXPECT_EQ(rowsAfter(*c.thread, "And then this.").filter("notice:"),
              QStringList{"notice:" + AgentNotices::notSent(1)});

    const QStringList stopped = rows(*c.thread);
    const qsizetype served = c.service.repliesServed();
    const JSONValue refused = callTool(*c.kit, "run_r_code", runCode("cat('after stop')"));
    EXPECT_TRUE(refused["isError"].boolean().value_or(false));
    EXPECT_EQ(refused["content"][0]["text"].string(), AgentToolbox::stoppedMessage());
    pumpEvents(8000);
    EXPECT_EQ(rows(*c.thread), stopped) << "something appeared after the Stop";
    EXPECT_FALSE(c.thread->isBusy());
    EXPECT_EQ(c.service.repliesServed(), served);
    EXPECT_TRUE(c.agentCode().isEmpty());
    for (const ModelServiceStandIn::Exchange &exchange : c.service.exchanges())
        EXPECT_FALSE(exchange.userText.contains("And then this.")) << "the message held behind the Stop was sent";

    c.thread->send("What now?", {});
    ASSERT_TRUE(waitUntil([&] { return !c.thread->isBusy() && !rowsAfter(*c.thread, "What now?").isEmpty(); }, 120000))
        << c.seen();
    std::optional<QString> answered;
    for (const ModelServiceStandIn::Exchange &exchange : c.service.exchanges()) {
        if (exchange.userText.contains("What now?"))
            answered = exchange.reply;
    }
    ASSERT_HAS_VALUE(answered) << "the next message did not reach the service\n" << c.seen();
    EXPECT_EQ(rowsAfter(*c.thread, "What now?"), QStringList{"assistant:" + *answered}) << c.seen();
}

// Without a login the CLI's failure shows once, saying what to do; "/login"
// typed in the composer is answered with the same advice and not sent.
TEST(RealCLI, NotLoggedInShowsOnceWithWhatToDo)
{
    RealCLIConversation c({});
    c.kit->environment.set("ANTHROPIC_API_KEY", QString());
    c.thread->send("Hello?", {});
    ASSERT_TRUE(waitUntil([&] { return !c.thread->isBusy() && rows(*c.thread).size() > 1; }, 120000)) << c.seen();
    const QStringList shown = rows(*c.thread);
    ASSERT_EQ(shown.size(), 2) << c.seen();
    EXPECT_EQ(shown.at(1), "failure:" + AgentNotices::loginFailure(QStringLiteral("Not logged in \u00B7 Please run /login")));
    EXPECT_TRUE(shown.at(1).startsWith("failure:Not logged in. To log in, open a terminal")) << shown.at(1).toStdString();

    c.thread->send("/login", {});
    EXPECT_EQ(rows(*c.thread).mid(2), QStringList{"notice:" + AgentNotices::loginInstructions()});
    EXPECT_FALSE(c.thread->isBusy());
    EXPECT_EQ(c.thread->turns(), 1) << "/login was sent";
}

// A new document the agent titles with a path is named by its file name
// alone, and its save panel starts in the project.
TEST(RealCLI, ANewDocumentsTitleCannotLeaveTheProject)
{
    RealCLIConversation c({Reply::call("propose_script_edit",
                                       JSONValue::object({{"mode", "new_document"},
                                                          {"code", "x <- 1\n"},
                                                          {"title", "../../../../x/escaped.R"}})),
                           Reply::say("Opened.")});
    QTemporaryDir project;
    c.kit->workspace->setProject(QUrl::fromLocalFile(project.path()));
    ASSERT_TRUE(startR(*c.kit));
    c.thread->send("Write a script.", {});
    ASSERT_TRUE(c.settled()) << c.seen();
    std::shared_ptr<EditorDocument> made;
    for (const OpenItem &item : c.kit->workspace->documents().items()) {
        if (item.script() && item.script()->text() == u"x <- 1\n")
            made = item.script();
    }
    ASSERT_TRUE(made) << c.seen();
    EXPECT_EQ(made->suggestedName(), QStringLiteral("escaped.R"));
    c.kit->workspace->documents().save(*made, false);
    ASSERT_EQ(c.kit->savePanels.size(), 1);
    EXPECT_EQ(c.kit->savePanels.first().name, QStringLiteral("escaped.R"));
    EXPECT_EQ(c.kit->savePanels.first().folder, project.path());
}
