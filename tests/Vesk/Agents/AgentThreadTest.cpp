// Conversations driving the scripted CLI: turns, the stream's rows, launch
// failures, the command line and the private configuration file.
#include "Agents/AgentHub.h"
#include "Agents/AgentNotices.h"
#include "Agents/AgentThread.h"
#include "Agents/ClaudeCLI.h"

#include "AgentCLIStandIn.h"
#include "AgentStreamLines.h"
#include "AgentTestKit.h"
#include "BuildPaths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSemaphore>

#include <atomic>

using namespace vesk;
using namespace vesk::test;
namespace L = vesk::test::lines;

VESK_TEST_STANDIN(agent_cli)
{
    // The CLI that the conversations below launch. The window test picks it by the same name,
    // agent_cli, so the two have to agree.
    return agentCLIStandIn(arguments);
}

namespace {

// The script as the CLI reads it: "start" is printed at launch and "turns" holds one item for each
// message. Extra keys lie beside them, such as "interrupt" for the answer to a stop or "resumed"
// for a launch with --resume.
QString scenario(const JSONValue::Array &start, const JSONValue::Array &turns, const JSONValue &extra = JSONValue())
{
    JSONValue::Object object{{"start", start}, {"turns", turns}};
    // The default value is no object, so nothing is added.
    if (const JSONValue::Object *more = extra.object()) {
        for (auto it = more->begin(); it != more->end(); ++it)
            object.insert(it.key(), it.value());
    }
    return JSONValue(object).serializedText();
}

// Returns whether the conversation came to rest, for the caller to assert. It is of use only after
// a send: a conversation that has nothing to do is settled at once.
bool settled(AgentThread &thread)
{
    return waitUntil([&] { return !thread.isBusy(); }, 30000);
}

// Tells three things apart: the value after the first match, "<absent>" when the option is not
// there and "<no argv>" when the start has no argument list. An option given with an empty value
// returns the empty string, which the check of --tools needs.
QString argumentAfter(const JSONValue &start, const QString &option)
{
    const JSONValue::Array *argv = start["argv"].array();
    if (!argv)
        return QStringLiteral("<no argv>");
    // Stops one short of the end, so that the argument after a match always exists.
    for (qsizetype i = 0; i + 1 < argv->size(); ++i) {
        if (argv->at(i).string() == option)
            return argv->at(i + 1).string().value_or(QString());
    }
    return QStringLiteral("<absent>");
}

// What to send, one message after the other, and what the conversation must look like when the
// last one has settled.
struct StreamCase {
    const char *name;
    QString scenario;
    QStringList messages;
    QStringList rows;
    AgentThreadState state;
    // The two numbers are what earlier runs of the total came to and the running total now.
    // Results of 0.05 and 0.12 are totals, so the second replaces the first and gives {0, 0.12}. A
    // total of 0.03 is lower, so it starts a new count and gives {0.12, 0.03}.
    ConversationCost cost;
};

} // namespace

// Runs each script through a real child process, so launch, pipe, reader and conversation are
// tested together; AgentStreamReaderTest.cpp checks the reader alone.
TEST(AgentThread, StreamBecomesTranscriptRows)
{
    // The status, the CLI's own error output and the advice to update, joined in one text. The row
    // and the failed state must both carry it, which is why it is built once.
    const QString unknownOption = QStringLiteral(
        "Claude Code stopped unexpectedly (status 1).\nerror: unknown option --foo\nYour Claude Code CLI may be too old "
        "for Vesk. Update it with \u201Cclaude update\u201D in a terminal.");
    // An error result and an exit differ in what they leave behind: after an error result the
    // conversation is idle and only the row tells of it, after a nonzero exit the state is failed
    // too. Exit 0 in the middle of a turn is no failure and adds no row.
    const QList<StreamCase> cases{
        {"deltas and the complete message make one row",
         scenario({L::init()}, {L::turn({L::messageStart(), L::delta("Hel"), L::delta("lo"),
                                         L::assistant({L::text("Hello")}), L::result(0.05)})}),
         {"Hi"}, {"user:Hi", "assistant:Hello"}, AgentThreadState::idle(), {0, 0.05}},
        {"deltas then a tool call make a reply row and a tool row",
         scenario({L::init()},
                  {L::turn({L::messageStart(), L::delta("Let me look."), L::toolStart("t1", "mcp__vesk__get_data"),
                            L::assistant({L::text("Let me look."), L::toolUse("t1", "mcp__vesk__get_data")}),
                            L::toolResult("t1", false, "Plots drawn: plot 7, plot 8."), L::messageStart(),
                            L::assistant({L::text("Done.")}), L::result()})}),
         {"Look"}, {"user:Look", "assistant:Let me look.", "tool:get_data:done:plot 7", "assistant:Done."},
         AgentThreadState::idle(), {}},
        {"messages without deltas, the same message again, and an empty one",
         scenario({L::init()}, {L::turn({L::assistant({L::text("a"), L::text("b")}),
                                         L::assistant({L::text("a"), L::text("b")}), L::assistant({L::text("")}),
                                         L::result()})}),
         {"Hi"}, {"user:Hi", "assistant:a", "assistant:b", "assistant:a", "assistant:b"}, AgentThreadState::idle(), {}},
        {"the same reply in two turns, the second without deltas",
         scenario({L::init()}, {L::turn({L::messageStart(), L::delta("Done."), L::assistant({L::text("Done.")}),
                                         L::result()}),
                                L::turn({L::assistant({L::text("Done.")}), L::result()})}),
         {"1", "2"}, {"user:1", "assistant:Done.", "user:2", "assistant:Done."}, AgentThreadState::idle(), {}},
        {"a streamed reply cut by a tool call, then its complete message and the same words again",
         scenario({L::init()},
                  {L::turn({L::messageStart(), L::delta("Ok."), L::toolStart("t1", "mcp__vesk__list_workspace"),
                            L::assistant({L::text("Ok."), L::toolUse("t1", "mcp__vesk__list_workspace")}),
                            L::toolResult("t1", false, "empty"), L::messageStart(), L::assistant({L::text("Ok.")}),
                            L::result()})}),
         {"Hi"}, {"user:Hi", "assistant:Ok.", "tool:list_workspace:done", "assistant:Ok."}, AgentThreadState::idle(), {}},
        {"thinking adds no row",
         scenario({L::init()}, {L::turn({L::thinking("hmm"), L::result()})}), {"Hi"}, {"user:Hi"},
         AgentThreadState::idle(), {}},
        {"Plot 7 with a capital sets no page; a failed call keeps its text",
         scenario({L::init()},
                  {L::turn({L::assistant({L::toolUse("t1", "mcp__vesk__view_plot")}),
                            L::toolResult("t1", false, "Plot 7 (3 in history)."),
                            L::assistant({L::toolUse("t2", "WebSearch")}), L::toolResult("t2", true, "offline"),
                            L::toolResult("unknown", false, "plot 1"), L::result()})}),
         {"Plot"}, {"user:Plot", "tool:view_plot:done", "tool:WebSearch:failed"}, AgentThreadState::idle(), {}},
        {"costs 0.05, 0.12, 0.03",
         scenario({L::init()}, {L::turn({L::result(0.05)}), L::turn({L::result(0.12)}), L::turn({L::result(0.03)})}),
         {"1", "2", "3"}, {"user:1", "user:2", "user:3"}, AgentThreadState::idle(), {0.12, 0.03}},
        {"an error result with a text",
         scenario({L::init()}, {L::turn({L::result(std::nullopt, true, "Something broke")})}), {"Hi"},
         {"user:Hi", "failure:Something broke"}, AgentThreadState::idle(), {}},
        {"an error result that repeats the reply shows once",
         scenario({L::init()}, {L::turn({L::messageStart(), L::delta("API Error: 400 bad"),
                                         L::assistant({L::text("API Error: 400 bad")}),
                                         L::result(std::nullopt, true, "API Error: 400 bad")})}),
         {"Hi"}, {"user:Hi", "failure:API Error: 400 bad"}, AgentThreadState::idle(), {}},
        {"not logged in says what to do, once",
         scenario({L::init()}, {L::turn({L::assistant({L::text("Not logged in \u00B7 Please run /login")}),
                                         L::result(std::nullopt, true, "Not logged in \u00B7 Please run /login")})}),
         {"Hi"},
         {"user:Hi", "failure:Not logged in. " + AgentNotices::loginInstructions()}, AgentThreadState::idle(), {}},
        {"exit 1 after an unknown option",
         scenario({L::init()}, {JSONValue::object({{"stderr", "error: unknown option --foo\n"}, {"exit", 1}})}),
         {"Hi"}, {"user:Hi", "failure:" + unknownOption}, AgentThreadState::failed(unknownOption), {}},
        {"exit 0 while working", scenario({L::init()}, {JSONValue::object({{"exit", 0}})}), {"Hi"}, {"user:Hi"},
         AgentThreadState::idle(), {}},
        {"an init whose tool server is not connected",
         scenario({L::init("failed")}, {L::turn({L::result()})}), {"Hi"},
         {"user:Hi", "notice:Workspace tools are failed; the agent may not see your session."},
         AgentThreadState::idle(), {}},
    };
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.name);
        AgentTestKit kit(c.scenario);
        AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
        for (const QString &message : c.messages) {
            thread->send(message, {});
            // Waits after each message, so that every one is a turn of its own. Messages sent
            // while a turn runs are the next test's subject.
            ASSERT_TRUE(settled(*thread));
        }
        EXPECT_EQ(rows(*thread), c.rows);
        EXPECT_EQ(thread->state(), c.state);
        // The status line has to be cleared however the turn ended, also after a failure.
        EXPECT_EQ(thread->activity(), std::nullopt);
        EXPECT_EQ(thread->cost(), c.cost);
        // Turns are counted by messages sent, so one that failed counts as well.
        EXPECT_EQ(thread->turns(), c.messages.size());
        // All messages of a case go to the same process, also the three of the cost case.
        EXPECT_EQ(kit.starts().size(), 1);
    }
}

// The CLI is given one turn at a time: turns sent before the launch, or
// while the agent answers, each go once the turn before has ended.
TEST(AgentThread, TurnsGoToTheCLIOneAtATimeInOrder)
{
    // Each reply carries the number of its turn, so a wrong order would show in the rows.
    AgentTestKit kit(scenario({L::init()}, {L::turn({L::assistant({L::text("1")}), L::result()}),
                                            L::turn({L::assistant({L::text("2")}), L::result()}),
                                            L::turn({L::assistant({L::text("3")}), L::result()})}));
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    thread->send("one", {});
    thread->send("two", {});
    // Both messages count at once, although the CLI has read neither.
    EXPECT_EQ(thread->turns(), 2);
    EXPECT_EQ(thread->state(), AgentThreadState::working());
    // One input although two messages were sent: the second is held back until the first turn has
    // its result.
    ASSERT_TRUE(waitUntil([&] { return kit.inputs().size() == 1; }));
    thread->send("three", {});
    // Three user rows and three replies. The count is part of the condition, because the number of
    // rows reaches six only with the last reply.
    ASSERT_TRUE(waitUntil([&] { return rows(*thread).size() == 6 && !thread->isBusy(); }));
    const QList<JSONValue> read = kit.inputs();
    ASSERT_EQ(read.size(), 3);
    // Compares the end of the text only, so what the conversation puts in front of the user's
    // words does not matter here.
    for (qsizetype i = 0; i < read.size(); ++i)
        EXPECT_TRUE(read.at(i)["message"]["content"][0]["text"].string()->endsWith(QStringList{"one", "two", "three"}.at(i)));
    // A message gets its row when it is sent, not when the CLI reads it. That is why all three
    // stand above the first reply.
    EXPECT_EQ(rows(*thread), (QStringList{"user:one", "user:two", "user:three", "assistant:1", "assistant:2",
                                          "assistant:3"}));
    EXPECT_EQ(kit.starts().size(), 1);
    // The title comes from the first message and stays when others follow.
    EXPECT_EQ(thread->title(), QStringLiteral("one"));

    // "/login" is the CLI's own command, for its prompt: answered here.
    thread->send("  /login ", {});
    // The spaces around the command are ignored, and it leaves a notice but no user row.
    EXPECT_EQ(rows(*thread).last(), "notice:" + AgentNotices::loginInstructions());
    EXPECT_FALSE(thread->isBusy());
    EXPECT_EQ(thread->turns(), 3);
    // Gives a message that was passed on by mistake time to arrive; without the pause the count
    // would be three either way.
    pumpEvents(200);
    EXPECT_EQ(kit.inputs().size(), 3);
}

// A tool call that asks the user first does nothing before its card: the
// status says so, unless Auto-run lets the code through unasked.
TEST(AgentThread, TheStatusOfAToolCallThatAsksFirstWaitsForTheAnswer)
{
    struct Case {
        const char *tool;
        bool autoRun;
        QString activity;
    };
    // Auto-run changes the status of run_r_code from "Thinking" to "Running R", but not that of
    // install_packages, which asks even then. Listing packages never asks, so it shows its own
    // status at once, and a tool that is not one of Vesk's falls back to "Working".
    for (const Case &c : {Case{"mcp__vesk__run_r_code", false, "Thinking"}, Case{"mcp__vesk__run_r_code", true, "Running R"},
                          Case{"mcp__vesk__install_packages", true, "Thinking"},
                          Case{"mcp__vesk__list_packages", false, "Listing packages"}, Case{"WebSearch", false, "Working"}}) {
        SCOPED_TRACE(std::string(c.tool) + (c.autoRun ? " with Auto-run" : ""));
        // The tool row comes after the call's start: by then the status is set.
        AgentTestKit kit(scenario({L::init()}, {L::turn({L::messageStart(), L::toolStart("t1", c.tool),
                                                         L::assistant({L::toolUse("t1", c.tool)})})}));
        // The scripted turn has no result, so the conversation keeps working and its status stays
        // there to be read.
        AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
        thread->setAutoRun(c.autoRun);
        thread->send("Go", {});
        // The user row and the tool row.
        ASSERT_TRUE(waitUntil([&] { return rows(*thread).size() == 2; }));
        EXPECT_EQ(thread->activity(), c.activity);
    }
}

TEST(AgentThread, CommandLineConfigurationFileAndResume)
{
    // The first process exits after its only turn, which forces the next message to launch again.
    // That launch carries --resume and so plays the script under "resumed".
    AgentTestKit kit(scenario({L::init()}, {JSONValue::object({{"stdout", JSONValue::array({L::result()})}, {"exit", 0}})},
                              JSONValue::object({{"resumed", JSONValue::object({{"start", JSONValue::array({L::init()})},
                                                                                {"turns", JSONValue::array({L::turn({L::result()})})}})}})));
    // Set before the first message, because the options are read from the record of that launch.
    kit.preferences.set("agentModel", QStringLiteral("claude-test-model"));
    kit.preferences.set("agentEffort", QStringLiteral("high"));
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    thread->send("Hi", {});
    ASSERT_TRUE(waitUntil([&] { return kit.starts().size() == 1; }));
    const JSONValue first = kit.starts().first();

    // The whole prompt in three parts: rules shared by the agents, with the agent's name in the
    // first line, then the profile's own instructions, then the style. It is compared letter by
    // letter, so a change of wording in the application has to be made here too.
    const QString prompt =
        QStringLiteral("You are Analyst, an assistant inside Vesk, a desktop IDE for the R language.\n\n"
                       "You work in the user's live R session through the `vesk` tools. Code you run executes in the "
                       "user's real\n"
                       "global environment and appears in their console, so objects you create persist. Respect that:\n"
                       "- Look before you act: use list_workspace, inspect_object and get_data instead of guessing "
                       "names or types.\n"
                       "- Never delete or overwrite the user's objects unless they ask. Name new objects "
                       "descriptively.\n"
                       "- Prefer packages that are already installed; install only when needed and say why.\n"
                       "- Never state a number, result or plot property you did not observe in tool output.\n"
                       "- If a tool is not available to you, explain what the user could run instead.\n\n")
        + AgentProfile::analyst().instructions
        + QStringLiteral("\n\nStyle: reply in the language the user writes in. Be concise and concrete. Use Markdown;\n"
                         "put R code in ```r fenced blocks. Refer to objects and functions in `backticks`.");
    EXPECT_EQ(argumentAfter(first, "--system-prompt"), prompt);
    // The option must be there with an empty value. If it were missing, the helper would return
    // "<absent>" and this would fail.
    EXPECT_EQ(argumentAfter(first, "--tools"), QString());
    EXPECT_EQ(argumentAfter(first, "--allowedTools"), QStringLiteral("mcp__vesk"));
    EXPECT_EQ(argumentAfter(first, "--model"), QStringLiteral("claude-test-model"));
    EXPECT_EQ(argumentAfter(first, "--effort"), QStringLiteral("high"));
    EXPECT_EQ(argumentAfter(first, "--name"), QStringLiteral("Vesk \u00B7 Analyst"));
    // A new conversation has no session to go back to.
    EXPECT_EQ(argumentAfter(first, "--resume"), QStringLiteral("<absent>"));
    // A process reports its folder with symbolic links resolved, so the expected path is resolved
    // as well.
    EXPECT_EQ(first["cwd"].string(), QFileInfo(AgentHub::workingDirectory()).canonicalFilePath());
    EXPECT_EQ(first["entrypoint"].string(), QStringLiteral("sdk-vesk"));
    // 9 is SIGKILL, sent by the kernel when the parent ends, so the CLI does not outlive a crash
    // of the application.
    EXPECT_EQ(first["deathSignal"].toInt(), 9) << "the CLI dies with us";

    // The private file: ours alone, naming our server with a fresh token.
    EXPECT_EQ(first["configMode"].toInt(), 0600);
    // A missing or unreadable file becomes a null value, so the checks below fail one by one with
    // their own message.
    const JSONValue config = JSONValue::parse(first["config"].string().value_or("")).value_or(JSONValue());
    const JSONValue &vesk = config["mcpServers"]["vesk"];
    EXPECT_EQ(vesk["type"].string(), QStringLiteral("http"));
    // The port differs from run to run, so only what stands before and after it is compared.
    EXPECT_TRUE(vesk["url"].string().value_or("").startsWith("http://127.0.0.1:"));
    EXPECT_TRUE(vesk["url"].string().value_or("").endsWith("/mcp"));
    const QString authorization = vesk["headers"]["Authorization"].string().value_or("");
    EXPECT_TRUE(authorization.startsWith("Bearer "));
    // "Bearer " has 7 characters, and the token after it has 72.
    EXPECT_EQ(authorization.size(), 7 + 72);
    // Upper-cases the whole header and puts the scheme word back. The result equals the header
    // only if the token has no lower-case letters.
    EXPECT_EQ(authorization, authorization.toUpper().replace("BEARER", "Bearer"));

    // The CLI exits after its turn: no row, and its file is gone.
    ASSERT_TRUE(settled(*thread));
    // The file holds the token, so it may not stay longer than the process that needs it.
    ASSERT_TRUE(waitUntil([&] { return kit.configFiles().isEmpty(); }));
    // An exit with status 0 after the result is a normal end and says nothing to the user.
    EXPECT_EQ(rows(*thread), QStringList{"user:Hi"});

    // The next message relaunches, resuming the recorded session.
    thread->send("Again", {});
    ASSERT_TRUE(waitUntil([&] { return kit.starts().size() == 2; }));
    ASSERT_TRUE(settled(*thread));
    // The session id that the first process reported. The conversation kept it after that process
    // was gone.
    EXPECT_EQ(argumentAfter(kit.starts().at(1), "--resume"), QStringLiteral("sess-1"));
    EXPECT_NE(kit.starts().at(1)["config"], first["config"]) << "a new token per launch";

    // A profile with web gets the web tools.
    AgentProfile web = AgentProfile::tutor();
    // Changes a copy of the profile, so only the conversation made from it gets the capability.
    web.capabilities.insert(AgentCapability::Web);
    kit.setScenario(scenario({L::init()}, {L::turn({L::result()})}));
    // A conversation has a process of its own, so this is the third launch and not another turn of
    // the second.
    AgentThread *browsing = kit.hub().newThread(web);
    browsing->send("Search", {});
    ASSERT_TRUE(waitUntil([&] { return kit.starts().size() == 3; }));
    EXPECT_EQ(argumentAfter(kit.starts().at(2), "--tools"), QStringLiteral("WebSearch,WebFetch"));
    // The web tools have to be in both options: --tools lists the built-in ones on offer,
    // --allowedTools those that run without the CLI asking.
    EXPECT_EQ(argumentAfter(kit.starts().at(2), "--allowedTools"), QStringLiteral("mcp__vesk,WebSearch,WebFetch"));
    ASSERT_TRUE(settled(*browsing));

    // Shut down: no CLI child and no configuration file stay.
    const qint64 pid = kit.starts().at(2)["pid"].toInt().value_or(0);
    // The conversations still have their processes here; shutting down the workspace has to end
    // them without a stop from the test.
    kit.workspace->shutDown();
    EXPECT_TRUE(waitUntil([&] { return kit.configFiles().isEmpty(); }));
    // On Linux the entry in /proc stays until the parent has collected the exit status. Its
    // absence shows that the child has ended and was also waited for.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, 15000));
}

// What the CLI's tool server says of itself is the application's version,
// which main() sets to the project's: asked over the loopback socket
// the configuration file names, while the CLI's turn runs.
TEST(AgentThread, ToolServerNamesTheApplicationsVersion)
{
    // The version belongs to the whole process, which other tests share, so the old one is kept
    // and put back.
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(projectVersion());
    // Set up right after the change, so the old version returns also when one of the ASSERT lines
    // leaves the test early.
    const auto restore = qScopeGuard([&] { QCoreApplication::setApplicationVersion(version); });
    ASSERT_FALSE(projectVersion().isEmpty());

    // A turn that starts and never ends keeps the process running, and with it the server and the
    // configuration file the test reads.
    AgentTestKit kit(scenario({L::init()}, {L::turn({L::messageStart()})}));
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    thread->send("Hi", {});
    ASSERT_TRUE(waitUntil([&] { return kit.starts().size() == 1; }));
    // The address and the token are taken from the file as the CLI would take them, so this also
    // shows that the file is enough to connect.
    const JSONValue config = JSONValue::parse(kit.starts().first()["config"].string().value_or("")).value_or(JSONValue());
    const JSONValue &server = config["mcpServers"]["vesk"];

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server["url"].string().value_or(QString())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The HTTP transport of MCP asks a client to accept both forms of answer.
    request.setRawHeader("Accept", "application/json, text/event-stream");
    request.setRawHeader("Authorization", server["headers"]["Authorization"].string().value_or(QString()).toUtf8());
    QNetworkReply *reply = network.post(
        request, JSONValue::object({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                                    {"params", JSONValue::object({{"protocolVersion", "2025-11-25"}})}})
                     .serialized());
    // A network reply finishes only while events run, so the test has to wait in the event loop.
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const JSONValue answer = JSONValue::parse(reply->readAll()).value_or(JSONValue());
    reply->deleteLater();
    // Compares the whole object as text, so a further field in the server's description would fail
    // as well.
    EXPECT_EQ(answer["result"]["serverInfo"].serialized(),
              JSONValue::object({{"name", "vesk"}, {"version", projectVersion()}}).serialized());
    // The scripted turn would never end by itself.
    thread->stop();
    ASSERT_TRUE(settled(*thread));
}

TEST(AgentThread, LaunchFailuresFailTheConversation)
{
    struct Case {
        const char *name;
        QString cliPath;
        QString scenario;
        QString message;
    };
    const QList<Case> cases{
        {"no CLI", QStringLiteral("/nonexistent/claude"), QStringLiteral("{}"),
         QStringLiteral("The Claude Code CLI was not found. Install it, or set its path in Settings.")},
        {"a CLI too old", QString(), JSONValue::object({{"version", "2.0.14 (Claude Code)"}}).serializedText(),
         QStringLiteral("Claude Code 2.0.14 is too old for Vesk, which needs 2.1.76 or later. Update it with "
                        "\u201Cclaude update\u201D in a terminal, then try again.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AgentTestKit kit(c.scenario, c.cliPath);
        AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
        thread->send("Hi", {});
        ASSERT_TRUE(waitUntil([&] { return !thread->isBusy(); }, 30000));
        // The same text goes into the state and the row.
        EXPECT_EQ(thread->state(), AgentThreadState::failed(c.message));
        EXPECT_EQ(rows(*thread), (QStringList{"user:Hi", "failure:" + c.message}));
        EXPECT_EQ(thread->activity(), std::nullopt);
        // The CLI was never launched for a conversation; asking for its version does not count as
        // a start.
        EXPECT_TRUE(kit.starts().isEmpty());
        // Sending again tries again.
        thread->send("Again", {});
        // Two messages and two failures. The failed state does not block the conversation, and the
        // second attempt goes through the same check and gets the same answer.
        ASSERT_TRUE(waitUntil([&] { return thread->entries().size() == 4; }, 30000));
        EXPECT_EQ(thread->state(), AgentThreadState::failed(c.message));
    }
}

// Holds the version check open, shuts the conversation down meanwhile and then lets the check
// succeed. The late answer must not launch a CLI for a conversation that has ended.
TEST(AgentThread, ShutDownDuringTheVersionCheckStartsNothing)
{
    // Shared with the function below, which may still be using them while the test goes on or
    // leaves early.
    auto gate = std::make_shared<QSemaphore>();
    auto asked = std::make_shared<std::atomic<bool>>(false);
    ClaudeCLI::Services services;
    // Blocks until the test releases it. This can work only because the check runs on another
    // thread; on this one the test would wait for itself.
    services.readVersion = [gate, asked](const QString &) -> Result<QString> {
        *asked = true;
        gate->acquire();
        return QStringLiteral("2.1.400 (Claude Code)");
    };
    AgentTestKit kit(scenario({L::init()}, {L::turn({L::result()})}), QString(), services);
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    thread->send("Hi", {});
    // Needs both: the check has begun, and the conversation is waiting for it.
    ASSERT_TRUE(waitUntil([&] { return asked->load() && thread->state() == AgentThreadState::starting(); }));
    EXPECT_EQ(thread->activity(), QStringLiteral("Starting Analyst"));
    thread->shutDown();
    // Idle at once, while the check is still blocked.
    EXPECT_EQ(thread->state(), AgentThreadState::idle());
    gate->release();
    // A later caller of the same check is answered after the thread.
    QObject context;
    bool answered = false;
    // The answer to this caller comes after the one meant for the conversation, so once it has
    // arrived, the moment in which a launch could have begun is past.
    kit.cli->versionProblem(standInProgram(), &context, [&](const std::optional<QString> &) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // A little more time for a process that was started by mistake to record itself.
    pumpEvents(50);
    EXPECT_TRUE(kit.starts().isEmpty());
    EXPECT_EQ(thread->state(), AgentThreadState::idle());
    // The message stays without a failure under it: being shut down is not an error to report.
    EXPECT_EQ(rows(*thread), QStringList{"user:Hi"});
}

// A conversation from disk names a session that the CLI no longer has. The first launch fails, and
// the conversation has to launch again without --resume and send the same message, with no help
// from the user.
TEST(AgentThread, AFailedResumeStartsFreshAndSendsTheTurnAgain)
{
    StoredConversation stored;
    stored.id = QUuid::createUuid();
    stored.profile = QStringLiteral("analyst");
    stored.title = QStringLiteral("Earlier");
    stored.created = stored.updated = QDateTime::currentDateTimeUtc();
    // This is what makes the first launch ask for --resume and so play the script under "resumed".
    stored.sessionID = QStringLiteral("gone-session");
    stored.entries << StoredConversation::Entry{StoredConversation::Entry::User{"Before", {}}}
                   << StoredConversation::Entry{StoredConversation::Entry::Assistant{"Reply"}};
    // Resumed: an error result before any init, then the CLI exits.
    AgentTestKit kit(scenario({L::init("connected", "fresh-session")}, {L::turn({L::result()})},
                              JSONValue::object({{"resumed", JSONValue::object({{"turns", JSONValue::array({JSONValue::object(
                                  {{"stdout", JSONValue::array({L::result(std::nullopt, true, "No conversation found")})},
                                   {"exit", 1}})})}})}})));
    // Made directly from the record and not by the hub, so the test deletes it itself, before the
    // kit and the hub it was given are gone.
    auto *thread = new AgentThread(stored, AgentProfile::analyst(), &kit.hub(), false);
    thread->send("Now", {});
    // Both conditions count: two launches show that the retry took place, and not being busy shows
    // that the second one finished its turn.
    ASSERT_TRUE(waitUntil([&] { return kit.starts().size() == 2 && !thread->isBusy(); }, 30000))
        << rows(*thread).join("\n").toStdString();
    EXPECT_EQ(argumentAfter(kit.starts().at(0), "--resume"), QStringLiteral("gone-session"));
    EXPECT_EQ(argumentAfter(kit.starts().at(1), "--resume"), QStringLiteral("<absent>"));
    // The notice stands above "Now" although that message was sent first, because it marks where
    // the CLI's memory begins. The CLI's "No conversation found" is not shown.
    EXPECT_EQ(rows(*thread), (QStringList{"user:Before", "assistant:Reply", "notice:" + AgentNotices::freshStart(),
                                          "user:Now"}));
    EXPECT_EQ(thread->state(), AgentThreadState::idle());
    // The turn reached both CLIs.
    ASSERT_EQ(kit.inputs().size(), 2);
    // The second CLI gets exactly what the first one got; nothing is added to the message to make
    // up for the lost session.
    EXPECT_EQ(kit.inputs().at(0), kit.inputs().at(1));
    // The init line named "fresh-session", so the id kept here is a later one: a result line
    // carries a session id too, and the latest counts.
    EXPECT_EQ(thread->sessionID(), QStringLiteral("sess-1"));
    delete thread;
}

// While the CLI retries the model service, its reports are the status line;
// once the reply streams, the line says so.
TEST(AgentThread, TheCLIsRetriesAreTheStatusLine)
{
    // Without an HTTP status the service counts as unreachable, with 529 as overloaded. In the
    // first case the later report replaces the earlier, "1 of 10" by "3 of 10". In the last, the
    // first delta ends the retry line.
    const QList<std::pair<JSONValue::Array, QString>> cases{
        {{L::retry(1, 10), L::retry(3, 10)}, QStringLiteral("Retrying: the service cannot be reached (3 of 10)\u2026")},
        {{L::retry(2, 10, 529)}, QStringLiteral("Retrying: the service is overloaded (2 of 10)\u2026")},
        {{L::retry(4, 10, 500), L::messageStart(), L::delta("Hi")}, QStringLiteral("Writing")},
    };
    for (const auto &[lines, activity] : cases) {
        SCOPED_TRACE(activity.toStdString());
        // None of the turns has a result, so the last status stays until the test has seen it.
        AgentTestKit kit(scenario({L::init()}, {L::turn(lines)}));
        AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
        thread->send("1", {});
        ASSERT_TRUE(waitUntil([&] { return thread->activity() == activity; }));
        EXPECT_EQ(thread->state(), AgentThreadState::working());
    }
}

// A record saved while a reply streams says the reply is not whole, so a
// conversation that comes back after a crash shows it cut; once the turn
// has ended the record is whole again.
TEST(AgentThread, ARecordSavedWhileARepliesStreamsMarksItCut)
{
    // The turn stops in the middle of a word and has no result. The answer to an interrupt brings
    // one, so that the stop further down can end the turn.
    AgentTestKit kit(scenario({L::init()}, {L::turn({L::messageStart(), L::delta("Half a rep")})},
                              JSONValue::object({{"interrupt", L::turn({L::result()})}})));
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    // A conversation that has sent nothing has nothing to save.
    EXPECT_TRUE(thread->record().entries.isEmpty());
    thread->send("Go", {});
    ASSERT_TRUE(waitUntil([&] { return rows(*thread).size() == 2; }));
    // Taken while the CLI is still running, as the debounced save or a flush would take it.
    const StoredConversation saved = thread->record();
    AgentThread back(saved, AgentProfile::analyst(), &kit.hub(), false);
    // The live conversation has two rows; the third is made from the mark in the record. Only the
    // restored one shows it, since the reply here may still go on.
    EXPECT_EQ(rows(back), (QStringList{"user:Go", "assistant:Half a rep", "notice:" + AgentNotices::cutReply()}));

    thread->stop();
    ASSERT_TRUE(settled(*thread));
    // After the stop the record is built again from a turn that has ended. The user's stop
    // explains the short reply, so its notice is there and the one for a cut reply is not.
    EXPECT_EQ(rows(AgentThread(thread->record(), AgentProfile::analyst(), &kit.hub(), false)),
              (QStringList{"user:Go", "assistant:Half a rep", "notice:" + AgentNotices::stopped()}));
}

// A stopped reply says so under it, also one stopped before its first
// word; a message sent while the turn ran stays below the mark, and the
// next reply carries none.
TEST(AgentThread, AStoppedReplySaysSoUnderIt)
{
    struct Case {
        const char *name;
        JSONValue turn;
        // The rows just before the stop. They stay as they are, and the marks are expected below
        // them.
        QStringList before;
    };
    const QList<Case> cases{
        {"before the first word", L::turn({L::messageStart()}), {"user:Go"}},
        {"while it streams", L::turn({L::messageStart(), L::delta("Half a rep")}), {"user:Go", "assistant:Half a rep"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first turn only ends through the interrupt. The second is for the message sent after
        // the stop.
        AgentTestKit kit(scenario({L::init()}, {c.turn, L::turn({L::assistant({L::text("Whole.")}), L::result()})},
                                  JSONValue::object({{"interrupt", L::turn({L::result()})}})));
        AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
        thread->send("Go", {});
        // In the first case the row "user:Go" is there as soon as the message is sent, so the rows
        // alone would not show that the turn had reached the CLI.
        ASSERT_TRUE(waitUntil([&] { return kit.inputs().size() == 1 && rows(*thread) == c.before; }));
        thread->send("Later", {});
        ASSERT_TRUE(waitUntil([&] { return thread->turns() == 2; })) << "the turn waits behind the first";
        // Ends the running turn and also drops the one that waits behind it.
        thread->stop();
        ASSERT_TRUE(settled(*thread));
        // The mark belongs to the reply, so it goes above "Later", which was sent before the stop.
        // The last line says that this one message was not sent.
        const QStringList marked{"notice:" + AgentNotices::stopped(), "user:Later",
                                 "notice:" + AgentNotices::notSent(1)};
        EXPECT_EQ(rows(*thread), c.before + marked);
        // Gets the second scripted turn, which shows that "Later" never reached the CLI: it would
        // have used that turn up.
        thread->send("Again", {});
        ASSERT_TRUE(waitUntil([&] { return !thread->isBusy() && rows(*thread).last() == u"assistant:Whole."; }));
        // The stop was for one turn, so the whole reply after it must not add a second mark.
        EXPECT_EQ(rows(*thread).filter("Stopped.").size(), 1);
    }
}
