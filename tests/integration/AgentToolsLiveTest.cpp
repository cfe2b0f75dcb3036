// The agent tools of a live conversation through the official MCP client,
// against a workspace with the real R: the tables per profile, the readers,
// the approved and edited runs, proposals and installations.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Agents/AgentToolbox.h"
#include "Documents/ScriptProposal.h"
#include "Panes/DocumentStore.h"
#include "Panes/PackageStore.h"
#include "Panes/PlotStore.h"
#include "R/RLiteral.h"
#include "R/RPackage.h"

#include "AgentLiveRuns.h"
#include "AgentStreamLines.h"
#include "AgentTestKit.h"
#include "ScriptEditorHost.h"
#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>

using namespace vesk;
using namespace vesk::test;
namespace L = vesk::test::lines;

namespace {

// A conversation whose scripted CLI has started and works on a turn that
// ends only when interrupted; the server's address as the CLI read it.
struct LiveConversation {
    AgentThread *thread = nullptr;
    QString url;
    QString token;

    // Sends a first message and waits until the CLI has started and read it. The counts are taken
    // before sending, because the kit's lists cover the conversations of the whole test: for a
    // second conversation the wait is for the second start, and the last start is then this one's.
    LiveConversation(AgentTestKit &kit, const AgentProfile &profile)
    {
        thread = kit.hub().newThread(profile);
        const qsizetype before = kit.starts().size();
        const qsizetype read = kit.inputs().size();
        thread->send("Hi", {});
        EXPECT_TRUE(waitUntil([&] { return kit.starts().size() == before + 1 && kit.inputs().size() > read; }, 30000));
        const JSONValue config =
            JSONValue::parse(kit.starts().last()["config"].string().value_or("")).value_or(JSONValue());
        url = config["mcpServers"]["vesk"]["url"].string().value_or("");
        token = config["mcpServers"]["vesk"]["headers"]["Authorization"].string().value_or("").mid(7);
    }

    // Counts the approval cards, decided or not, so a test can show that no new card came by
    // comparing the number before and after.
    qsizetype approvals() const
    {
        qsizetype n = 0;
        for (const AgentEntry &entry : thread->entries())
            n += entry.get<AgentEntry::Approval>() ? 1 : 0;
        return n;
    }
    // Returns a copy of the first card that still waits for a decision, or nothing when there is
    // none.
    std::optional<AgentApproval> pending() const
    {
        for (const AgentEntry &entry : thread->entries()) {
            if (const auto *card = entry.get<AgentEntry::Approval>();
                card && card->approval.decision == AgentApproval::Decision::Pending)
                return card->approval;
        }
        return std::nullopt;
    }
};

// The official client making `calls` one after another; `decide` is asked
// for each approval card that comes while they run.
JSONValue officialClient(const LiveConversation &conversation, const JSONValue &calls,
                         const std::function<void(const AgentApproval &)> &decide = {})
{
    QProcess node;
    node.start("/usr/bin/node",
               {dataPath("agent-tool-calls.mjs"), conversation.url, conversation.token, calls.serializedText()});
    // The condition below is polled again and again, and a card can stay pending after it was
    // handed on, for example while a stop takes effect. Remembering the ids gives each card to the
    // callback once.
    QSet<QUuid> decided;
    EXPECT_TRUE(waitUntil(
        [&] {
            if (const std::optional<AgentApproval> card = conversation.pending();
                card && decide && !decided.contains(card->id)) {
                // Recorded before the callback runs, so a poll made from within it would not hand
                // out the same card again.
                decided.insert(card->id);
                decide(*card);
            }
            // Only the end of the client ends the wait. A card that comes when no callback was
            // given is left pending.
            return node.state() == QProcess::NotRunning;
        },
        240000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    return JSONValue::parse(node.readAllStandardOutput().trimmed()).value_or(JSONValue());
}

// One entry of the list the client script works through; a tool without parameters still gets an
// empty arguments object.
JSONValue call(const QString &name, const JSONValue &arguments = JSONValue::object({}))
{
    return JSONValue::object({{"name", name}, {"arguments", arguments}});
}

// Reads the first content block. The placeholder makes a reply without text visible in a failed
// comparison, where an empty string would say little.
QString text(const JSONValue &result)
{
    return result["content"][0]["text"].string().value_or(QStringLiteral("<none>"));
}

// The flag is optional in an MCP tool result, and a missing one means success.
bool isError(const JSONValue &result)
{
    return result["isError"].boolean().value_or(false);
}

// The turns have no result line, so each stays open until it is interrupted, and the interrupt's
// answer has the result line that closes it. That keeps a conversation at work for as long as a
// test calls tools, and stop() can still end it.
QString scenario()
{
    return JSONValue::object({{"start", JSONValue::array({L::init()})},
                              {"turns", JSONValue::array({L::turn({}), L::turn({}), L::turn({})})},
                              {"interrupt", L::turn({L::result()})}})
        .serializedText();
}

} // namespace

TEST(AgentToolsLive, TablesPerProfileThroughTheOfficialClient)
{
    AgentTestKit kit(scenario());
    // The table depends only on the profile, and no tool is called through this toolbox, so it
    // needs neither a thread nor a context.
    AgentToolbox toolbox(nullptr, nullptr);
    for (const AgentProfile &profile : {AgentProfile::analyst(), AgentProfile::tutor(), AgentProfile::analyst().inlineVariant()}) {
        SCOPED_TRACE(profile.id.toStdString());
        LiveConversation conversation(kit, profile);
        // An empty list of calls: the client connects, lists the tools and ends.
        const JSONValue seen = officialClient(conversation, JSONValue::array({}));
        const QList<MCPTool> expected = toolbox.tools(profile);
        const JSONValue::Array *tools = seen["tools"].array();
        ASSERT_NE(tools, nullptr);
        // An ASSERT, since the loop reads both lists by the same index.
        ASSERT_EQ(tools->size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const MCPTool &tool = expected.at(i);
            const JSONValue &listed = tools->at(i);
            EXPECT_EQ(listed["name"].string(), tool.name);
            EXPECT_EQ(listed["description"].string(), tool.description);
            EXPECT_EQ(listed["inputSchema"], tool.inputSchema) << tool.name.toStdString();
            // A tool without annotations has to be listed without the key, not with an empty
            // value.
            EXPECT_EQ(listed.find(u"annotations") != nullptr, tool.annotations.has_value()) << tool.name.toStdString();
            if (tool.annotations) {
                EXPECT_EQ(listed["annotations"], JSONValue::object({{"readOnlyHint", true}}));
            }
        }
        // The second tool's description ends differently by profile. It may point to run_r_code
        // only where the profile has that capability, as the agent would otherwise be sent to a
        // tool it does not have.
        const bool runsCode = profile.has(AgentCapability::RunCode);
        EXPECT_TRUE(tools->at(1)["description"].string()->endsWith(
            runsCode ? " To compute anything else, use run_r_code." : " This tool cannot run code."));
        conversation.thread->shutDown();
    }
}

TEST(AgentToolsLive, ReadersAnswerFromTheLiveSession)
{
    AgentTestKit kit(scenario());
    ASSERT_TRUE(startR(kit));
    QTemporaryDir dir;
    const QString trap = QStringLiteral("file.create(%1)").arg(RLiteral::string(dir.filePath("pwned")));
    // After C++ and R have read the escapes, the cells hold a real tab, a real line feed and a
    // single backslash, and the second column's name holds a tab. These are the characters that
    // could break a tab-separated table. In "my data" the odd rows say keep and the even rows
    // drop.
    run(kit, QStringLiteral("df <- data.frame(id = 1:3, note = c('tab\\there', 'line\\nfeed', 'back\\\\slash'))\n"
                            "names(df)[2] <- 'no\\tte'\n"
                            "assign('my data', data.frame(v = 1:150, w = rep(c('keep', 'drop'), 75)))\n"
                            "plot(1:10)"), 120000);
    // A run of its own, so that the error is in a different console cell from the plot; the
    // read_console check needs the two apart.
    run(kit, QStringLiteral("stop('boom')"), 120000);
    ASSERT_TRUE(waitUntil([&] { return kit.workspace->environment().objects().size() == 2 && !kit.workspace->plots().pages().isEmpty(); }));
    // The tools name a plot by its id, which need not be its position in the list.
    const qint64 plot = kit.workspace->plots().pages().last().id;

    const std::shared_ptr<EditorDocument> script =
        kit.workspace->documents().newScript(QStringLiteral("a <- 1\nb <- 2\nc <- 3"), CodeLanguage::r, {});
    ScriptEditorHost editor(*kit.workspace, script);
    editor.session().setSelection(TextRange{7, 6}); // "b <- 2"

    // The tutor profile cannot run code, which decides how the refusal of summary(df) ends.
    LiveConversation conversation(kit, AgentProfile::tutor());
    // The replies are checked by their position in this list, so a call added in the middle shifts
    // the indexes below.
    const JSONValue seen = officialClient(
        conversation,
        JSONValue::array({
            call("inspect_object", JSONValue::object({{"expression", "my data"}})),
            call("get_data", JSONValue::object({{"expression", "df"}})),
            call("get_data", JSONValue::object({{"expression", "my data"}, {"offset", -5}, {"limit", 500}, {"filter", "keep"}})),
            call("get_data", JSONValue::object({{"expression", "my data"}, {"offset", 10.7}, {"limit", 2.9}})),
            call("inspect_object", JSONValue::object({{"expression", "summary(df)"}})),
            call("get_data", JSONValue::object({{"expression", trap}})),
            call("get_data", JSONValue::object({{"expression", "df"}, {"filter", "\"); " + trap + "; (\""}})),
            call("view_plot"),
            call("view_plot", JSONValue::object({{"page", 99}})),
            call("read_script"),
            call("read_console", JSONValue::object({{"cells", 0.5}})),
            call("list_packages", JSONValue::object({{"filter", "STAT"}})),
            call("read_help", JSONValue::object({{"topic", "mean"}, {"package", "base"}})),
            call("read_help", JSONValue::object({{"topic", "noSuchTopicAnywhere"}})),
            call("get_data", JSONValue::object({{"expression", "df"}, {"offset", 10}})),
        }));
    const JSONValue::Array *calls = seen["calls"].array();
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(calls->size(), 15);

    EXPECT_TRUE(text(calls->at(0)).startsWith("`my data`: data.frame\n\nstr():\n'data.frame':\t150 obs. of  2 variables"))
        << text(calls->at(0)).toStdString();
    EXPECT_TRUE(text(calls->at(0)).contains("\n\nsummary():\n"));
    EXPECT_TRUE(text(calls->at(0)).contains("\n\nhead():\n"));
    // Tabs, line feeds and backslashes inside cells and names come back escaped. A row therefore
    // stays on one line, and a real tab only separates columns.
    EXPECT_EQ(text(calls->at(1)), QStringLiteral("3 of 3 rows; showing 1\u20133.\nrow\tid\tno\\tte\n"
                                                 "1\t1\ttab\\there\n2\t2\tline\\nfeed\n3\t3\tback\\\\slash"));
    // The negative offset counts as 0, and the limit of 500 is more than the 75 matches. The rows
    // keep their numbers from the whole table, so 3 follows 1.
    const QString filtered = text(calls->at(2));
    EXPECT_TRUE(filtered.startsWith(QStringLiteral("75 of 150 rows match the filter; showing 1\u201375.\nrow\tv\tw\n1\t1\tkeep\n3\t3\tkeep\n")))
        << filtered.left(200).toStdString();
    // The summary, the header and 75 rows make 77 lines, with 76 breaks between them.
    EXPECT_EQ(filtered.count(u'\n'), 76);
    // Fractions are cut off, not rounded: offset 10.7 becomes 10 and limit 2.9 becomes 2, which
    // gives rows 11 and 12.
    EXPECT_EQ(text(calls->at(3)), QStringLiteral("150 of 150 rows; showing 11\u201312.\nrow\tv\tw\n11\t11\tkeep\n12\t12\tdrop"));
    EXPECT_TRUE(isError(calls->at(4)));
    EXPECT_EQ(text(calls->at(4)),
              QStringLiteral("`summary(df)` is not a plain object reference. inspect_object and get_data only read names "
                             "and references such as df, df$col, results[[\"model\"]] or stats::lm, and never run code. "
                             "You cannot run code; show the user the R code instead."));
    // No object has this name here, so the text is refused as something other than a reference.
    EXPECT_TRUE(isError(calls->at(5)));
    // The code in the filter is compared as plain text and matches nothing. The header still comes
    // back, so the agent sees which columns there are.
    EXPECT_EQ(text(calls->at(6)), QStringLiteral("0 of 3 rows match the filter; no rows match.\nrow\tid\tno\\tte"));
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));

    EXPECT_EQ(text(calls->at(7)), QStringLiteral("Plot %1 (%2 in history).").arg(plot).arg(kit.workspace->plots().pages().size()));
    EXPECT_EQ(calls->at(7)["content"][1]["mimeType"].string(), QStringLiteral("image/png"));
    const QImage image = QImage::fromData(QByteArray::fromBase64(calls->at(7)["content"][1]["data"].string()->toLatin1()));
    EXPECT_FALSE(image.isNull());
    // The image is bounded by its longer side, so a plot of either orientation fits the limit.
    EXPECT_LE(std::max(image.width(), image.height()), 1400);
    // The refusal names the plots there are, which lets the agent ask again with a valid number.
    EXPECT_EQ(text(calls->at(8)), QStringLiteral("No plot 99. Available: %1.").arg(plot));
    EXPECT_TRUE(isError(calls->at(8)));

    EXPECT_EQ(text(calls->at(9)), "Script: " + script->title() + " (unsaved)\nCursor line: "
                                      + QString::number(script->controller().cursorLine())
                                      + "\nSelection:\n```\nb <- 2\n```\n\n   1  a <- 1\n   2  b <- 2\n   3  c <- 3");
    // Asking for half a cell still gives one, the latest, which is the failed run.
    const QString console = text(calls->at(10));
    EXPECT_TRUE(console.contains("stop('boom')")) << console.toStdString();
    EXPECT_TRUE(console.contains("boom"));
    EXPECT_FALSE(console.contains("plot(1:10)")) << "one cell";
    // The filter STAT finds stats, so upper and lower case do not matter. The version is matched
    // loosely because it changes with the installed R.
    EXPECT_TRUE(text(calls->at(11)).contains(QRegularExpression("^stats [0-9.]+ \\(attached\\)$",
                                                               QRegularExpression::MultilineOption)))
        << text(calls->at(11)).toStdString();
    EXPECT_FALSE(text(calls->at(11)).contains("base "));
    EXPECT_TRUE(text(calls->at(12)).contains("Arithmetic Mean")) << text(calls->at(12)).left(300).toStdString();
    EXPECT_EQ(text(calls->at(13)), "No help found for noSuchTopicAnywhere.");
    EXPECT_TRUE(isError(calls->at(13)));
    // Reading past the end is not an error: offset 10 would begin at row 11 of 3, and the reply
    // says so and still gives the header.
    EXPECT_EQ(text(calls->at(14)), QStringLiteral("3 of 3 rows; none from row 11.\nrow\tid\tno\\tte"));

    // What R kept for the agent's reads goes with the toolbox, except what
    // a data tab shows.
    kit.workspace->documents().openData(QStringLiteral("df"), QStringLiteral("df"));
    // Lists the names R holds for data reads. It runs as console code, so each check is a full
    // round trip to R.
    const auto kept = [&] {
        return run(kit, QStringLiteral("cat(sort(ls(.vesk$state$dataViews)), sep = ',')"), 120000).output.trimmed();
    };
    // Only the two objects that were read are kept. The refused expressions left nothing, and df
    // is now in use by both the agent and the data tab.
    EXPECT_EQ(kept(), QStringLiteral("df,my data"));
    conversation.thread->shutDown();
    // The release follows the shutdown with a delay, so the list is polled until "my data" is
    // gone. The entry for df has to survive, or the open tab would lose its data.
    EXPECT_TRUE(waitUntil([&] { return kept() == QStringLiteral("df"); }, 30000)) << kept().toStdString();
}

TEST(AgentToolsLive, RunsWaitForTheUserAndReportWhatHappened)
{
    AgentTestKit kit(scenario());
    ASSERT_TRUE(startR(kit));
    LiveConversation conversation(kit, AgentProfile::analyst());
    // The client makes its calls one after another, so this counter tells which call a card
    // belongs to.
    int decision = 0;
    const JSONValue seen = officialClient(
        conversation,
        JSONValue::array({
            call("run_r_code", JSONValue::object({{"code", "x <- 21\nprint(x * 2)"}, {"purpose", "Doubles x."}})),
            call("run_r_code", JSONValue::object({{"code", "x <- 1"}})),
            call("run_r_code", JSONValue::object({{"code", "file.create('skipped')"}})),
            call("run_r_code", JSONValue::object({{"code", "file.create('stopped')"}})),
        }),
        [&](const AgentApproval &card) {
            switch (decision++) {
            case 0:
                EXPECT_EQ(card.purpose, QStringLiteral("Doubles x."));
                conversation.thread->approvals().decide(card.id, true);
                break;
            // Approves with other code than the agent sent; what runs is the edited text.
            case 1: conversation.thread->approvals().decide(card.id, true, QStringLiteral("x <- 2\nx")); break;
            case 2: conversation.thread->approvals().decide(card.id, false); break;
            // Stops the whole turn while the card is open. The waiting call still has to get an
            // answer, or the client would hang.
            default: conversation.thread->stop();
            }
        });
    const JSONValue::Array *calls = seen["calls"].array();
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(calls->size(), 4);
    // Four calls brought four cards, so nothing ran without being asked about.
    EXPECT_EQ(decision, 4);
    EXPECT_EQ(text(calls->at(0)), "Output:\n[1] 42");
    EXPECT_FALSE(isError(calls->at(0)));
    // The agent is told of the edit and shown the code that ran, since the output would not fit
    // the code it sent.
    EXPECT_EQ(text(calls->at(1)), "The user edited the code before running it:\n```r\nx <- 2\nx\n```\n\nOutput:\n[1] 2");
    EXPECT_EQ(text(calls->at(2)), "The user chose not to run this code. Ask what they would like instead.");
    EXPECT_TRUE(isError(calls->at(2)));
    // A stop with the card still open reads the same to the agent as a refusal.
    EXPECT_EQ(text(calls->at(3)), "The user chose not to run this code. Ask what they would like instead.");

    QStringList agentCode;
    for (const ConsoleModel::Cell &cell : kit.workspace->console().cells()) {
        if (cell.origin == ExecOrigin::agent(AgentProfile::analyst().name))
            agentCode << cell.code.value_or(QString());
    }
    // The console holds only what ran: the first code as sent and the second as edited. The
    // refused and the stopped code have no cell.
    EXPECT_EQ(agentCode, QStringList({"x <- 21\nprint(x * 2)", "x <- 2\nx"}));

    // Auto-run: no card, and the error, warnings and the last plot come back.
    ASSERT_TRUE(waitUntil([&] { return !conversation.thread->isBusy(); }, 30000));
    conversation.thread->setAutoRun(true);
    // Taken before sending, so the wait below is for this message to reach the CLI and not for an
    // earlier one.
    const qsizetype read = kit.inputs().size();
    conversation.thread->send("Again", {});
    ASSERT_TRUE(waitUntil([&] { return kit.inputs().size() > read; }, 30000));
    // The earlier cards stay in the conversation, so the check after the calls is for an unchanged
    // number, not for zero.
    const qsizetype cards = conversation.approvals();
    const JSONValue automatic = officialClient(
        conversation,
        JSONValue::array({
            call("run_r_code", JSONValue::object({{"code", "message('note')\nwarning('careful')\nplot(1:3)\nplot(3:1)"}})),
            call("run_r_code", JSONValue::object({{"code", "f <- function() stop('bad')\ng <- function() f()\ng()"}})),
        }));
    EXPECT_EQ(conversation.approvals(), cards);
    const JSONValue::Array *runs = automatic["calls"].array();
    ASSERT_NE(runs, nullptr);
    ASSERT_EQ(runs->size(), 2);
    const QList<PlotStore::Page> &pages = kit.workspace->plots().pages();
    // Both plot() calls add a page. The reply attaches only one image, and the page it names is
    // the last one.
    ASSERT_GE(pages.size(), 2);
    const QString drawn = text(runs->at(0));
    // The text of message() counts as output, while the warning has a section of its own, and the
    // plots come last.
    EXPECT_TRUE(drawn.startsWith("Output:\nnote\n\nWarnings:\n- careful\n\nPlots drawn: plot ")) << drawn.toStdString();
    EXPECT_TRUE(drawn.endsWith(QStringLiteral("plot %1 (the last one is attached).").arg(pages.last().id)))
        << drawn.toStdString();
    EXPECT_EQ(runs->at(0)["content"][1]["mimeType"].string(), QStringLiteral("image/png"));
    const QImage image = QImage::fromData(QByteArray::fromBase64(runs->at(0)["content"][1]["data"].string()->toLatin1()));
    EXPECT_FALSE(image.isNull());
    // A plot that comes back with a run has a smaller limit than the 1400 of view_plot.
    EXPECT_LE(std::max(image.width(), image.height()), 1200);
    EXPECT_TRUE(isError(runs->at(1)));
    // The frames come back as the kernel reports them, outermost first,
    // with the lines of the code the agent sent.
    EXPECT_EQ(text(runs->at(1)).toStdString(), "No printed output.\n\nError in f(): bad\nTraceback (outermost first):\n"
                                                "1: g() at line 3\n2: f() at line 2\n3: stop(\"bad\") at line 1");
    // The file names in the refused code are relative, so the files would have appeared in R's
    // working directory.
    EXPECT_FALSE(QFile::exists(QDir(kit.workspace->environment().workingDirectory()).filePath("skipped")));
    EXPECT_FALSE(QFile::exists(QDir(kit.workspace->environment().workingDirectory()).filePath("stopped")));
}

TEST(AgentToolsLive, ProposalsAndInstallations)
{
    AgentTestKit kit(scenario());
    ASSERT_TRUE(startR(kit));
    QTemporaryDir dir;
    const QString library = dir.filePath("library");
    // R looks for source packages under src/contrib of a repository's address, so the archives and
    // their index have to be in this folder.
    const QString contrib = dir.filePath("repo/src/contrib");
    QDir().mkpath(library);
    QDir().mkpath(contrib);
    // A source package of `name`, with `code` as its R code when given.
    const auto writePackage = [&](const QString &name, const QString &title, const QByteArray &code) {
        const QString folder = dir.filePath(QStringLiteral("sources/") + name);
        QDir().mkpath(folder);
        QFile description(folder + QStringLiteral("/DESCRIPTION"));
        EXPECT_TRUE(description.open(QIODevice::WriteOnly));
        description.write("Package: " + name.toUtf8() + "\nVersion: 1.0\nTitle: " + title.toUtf8()
                          + "\nDescription: Nothing.\nLicense: MIT\nAuthor: Vesk\nMaintainer: Vesk <v@example.org>\n");
        // Opening the file for writing creates it empty, and the temporary object closes it at
        // once. R expects a NAMESPACE in a package even when nothing is exported.
        QFile(folder + QStringLiteral("/NAMESPACE")).open(QIODevice::WriteOnly);
        // A package without code gets no R folder at all; veskdemo is installed from its
        // description alone.
        if (!code.isEmpty()) {
            QDir().mkpath(folder + QStringLiteral("/R"));
            QFile file(folder + QStringLiteral("/R/code.R"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(code);
        }
    };
    writePackage(QStringLiteral("veskdemo"), QStringLiteral("A Package for Tests"), {});
    // R code that does not parse: R CMD INSTALL fails on it.
    writePackage(QStringLiteral("veskbroken"), QStringLiteral("A Package That Fails"), "f <- function( {\n");
    // A second repository that cannot be read: R warns of it on every
    // install, also of the packages the first one has.
    const ExecResult built = run(kit, QStringLiteral(
        "local({\n"
        "  old <- setwd(%1); on.exit(setwd(old))\n"
        "  for (p in c('veskdemo', 'veskbroken'))\n"
        "    utils::tar(file.path(%2, paste0(p, '_1.0.tar.gz')), p, compression = 'gzip', tar = 'internal')\n"
        "  tools::write_PACKAGES(%2, type = 'source')\n"
        "})\n"
        ".libPaths(c(%3, .libPaths()))\noptions(repos = c(CRAN = %4, ELSEWHERE = 'http://127.0.0.1:9'))")
        .arg(RLiteral::string(dir.filePath("sources")), RLiteral::string(contrib), RLiteral::string(library),
             RLiteral::string(QUrl::fromLocalFile(dir.filePath("repo")).toString())), 120000);
    // Without the archives and the index the installs below would fail for the wrong reason, so
    // the test ends here.
    ASSERT_TRUE(built.ok) << built.output.toStdString();

    // The package store knows the library before the install, without the
    // package in it.
    PackageStore &store = kit.workspace->packages();
    const auto storeHolds = [&](const QString &name) {
        return std::any_of(store.packages().cbegin(), store.packages().cend(),
                           [&](const RPackage &package) { return package.name == name; });
    };
    store.refresh();
    ASSERT_TRUE(waitUntil([&] { return !store.isLoading() && !store.packages().isEmpty(); }, 60000));
    // Shows that the package is absent beforehand; otherwise its presence at the end would prove
    // nothing about the install.
    ASSERT_FALSE(storeHolds("veskdemo"));

    const std::shared_ptr<EditorDocument> script =
        kit.workspace->documents().newScript(QStringLiteral("a <- 1\n"), CodeLanguage::r, {});
    // Shows the script in an editor, which gives the proposals a document to change and a cursor
    // to insert at.
    ScriptEditorHost editor(*kit.workspace, script);
    LiveConversation conversation(kit, AgentProfile::analyst());
    QStringList cards;
    const JSONValue seen = officialClient(
        conversation,
        JSONValue::array({
            call("propose_script_edit", JSONValue::object({{"mode", "replace_document"}, {"code", "a <- 2\n"}})),
            call("propose_script_edit", JSONValue::object({{"mode", "insert_at_cursor"}, {"code", "b <- 3\n"}})),
            call("install_packages", JSONValue::object({{"packages", JSONValue::array({"", 3, "veskdemo"})}})),
            call("install_packages", JSONValue::object({{"packages", JSONValue::array({"nothere"})}})),
            call("install_packages", JSONValue::object({{"packages", JSONValue::array({"veskbroken"})}})),
        }),
        [&](const AgentApproval &card) {
            // Keeps the code that the card shows and approves it, so the list also proves which
            // calls brought a card at all.
            cards << card.code;
            conversation.thread->approvals().decide(card.id, true);
        });
    const JSONValue::Array *calls = seen["calls"].array();
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(calls->size(), 5);
    EXPECT_EQ(text(calls->at(0)), "Shown in the editor; the user will accept or discard it.");
    ASSERT_HAS_VALUE(kit.workspace->proposals().proposal());
    EXPECT_EQ(kit.workspace->proposals().proposal()->documentID, script->id());
    // The first proposal is still the one held: the second call neither replaced it nor was added
    // to it.
    EXPECT_EQ(kit.workspace->proposals().proposal()->code, QStringLiteral("a <- 2\n"));
    // The editor already shows the proposed text, although the user has accepted nothing yet.
    EXPECT_EQ(editor.session().text(), QStringLiteral("a <- 2\n"));
    EXPECT_EQ(text(calls->at(1)), QString(ScriptProposal::pendingMessage));
    EXPECT_TRUE(isError(calls->at(1)));

    // The two proposals brought no card, as the user decides on those in the editor. The empty
    // name and the number 3 were dropped from the first install, leaving one package.
    EXPECT_EQ(cards, QStringList({"install.packages(c(\"veskdemo\"))", "install.packages(c(\"nothere\"))",
                                  "install.packages(c(\"veskbroken\"))"}));
    // What became of each install on its card: judged by R's library
    // afterwards, the failures in R's words, the unreadable repository
    // in neither.
    QList<AgentApproval> ends;
    // Cards are entries of the conversation in the order they came, so the indexes below follow
    // the three install calls.
    for (const AgentEntry &entry : conversation.thread->entries()) {
        if (const auto *card = entry.get<AgentEntry::Approval>())
            ends << card->approval;
    }
    ASSERT_EQ(ends.size(), 3);
    EXPECT_EQ(ends.at(0).progress, AgentApproval::Progress::Succeeded) << ends.at(0).failure.value_or("").toStdString();
    EXPECT_EQ(ends.at(1).progress, AgentApproval::Progress::Failed);
    EXPECT_EQ(ends.at(1).failure, QStringLiteral("package \u2018nothere\u2019 is not available for this version of R"));
    EXPECT_EQ(ends.at(2).progress, AgentApproval::Progress::Failed);
    EXPECT_EQ(ends.at(2).failure, QStringLiteral("installation of package \u2018veskbroken\u2019 had non-zero exit status"));
    EXPECT_TRUE(isError(calls->at(4)));
    // The failed install must leave no folder behind, as a check of the library would take one for
    // an installed package.
    EXPECT_FALSE(QFileInfo::exists(library + "/veskbroken"));
    EXPECT_FALSE(isError(calls->at(2))) << text(calls->at(2)).toStdString();
    EXPECT_TRUE(QFileInfo::exists(library + "/veskdemo/DESCRIPTION")) << text(calls->at(2)).toStdString();
    // The packages pane catches up by itself.
    EXPECT_TRUE(waitUntil([&] { return !store.isLoading() && storeHolds("veskdemo"); }, 60000));
    // R carries on past a package it cannot install; for the agent that
    // is a failed call.
    EXPECT_TRUE(isError(calls->at(3)));
    // The dots around the name stand for the quotation marks R prints, which may be plain or
    // curly.
    EXPECT_TRUE(text(calls->at(3)).contains(QRegularExpression("\n- package .nothere. is not available")))
        << text(calls->at(3)).toStdString();
}

TEST(AgentToolsLive, TheRealCLISeesTheWholeTable)
{
    const QString real = sourceDir() + "/node_modules/.bin/claude";
    ASSERT_TRUE(QFileInfo(real).isExecutable()) << "scripts/setup installs the CLI among the npm test peers";
    QTemporaryDir home;
    QTemporaryDir bin;
    // The real CLI, with what it prints kept.
    const QString out = bin.filePath("stdout.log");
    // The pipe through tee keeps a copy of the output, but a pipeline's own exit status would be
    // that of tee. The CLI's status is therefore written to a file and given back at the end.
    const QString wrapper = writeShellScript(
        bin.filePath("claude"),
        ("{ '" + real + "' \"$@\"; echo $? > '" + bin.filePath("status") + "'; } | tee -a '" + out + "'\nexit $(cat '"
         + bin.filePath("status") + "')\n")
            .toUtf8());
    AgentTestKit kit(QStringLiteral("{}"), wrapper);
    // With an empty home the CLI has no login. That does not matter here, since only the line it
    // prints at startup is read.
    kit.environment.set("HOME", home.path());

    AgentToolbox toolbox(nullptr, nullptr);
    for (const AgentProfile &profile : {AgentProfile::analyst(), AgentProfile::tutor()}) {
        SCOPED_TRACE(profile.id.toStdString());
        // The wrapper appends to the log, so it is removed before each profile; otherwise the
        // first profile's startup line would still be in it.
        QFile::remove(out);
        AgentThread *thread = kit.hub().newThread(profile);
        thread->send("Hello", {});
        ASSERT_TRUE(waitUntil([&] { return thread->turns() == 1 && !thread->isBusy(); }, 180000));
        QFile log(out);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        std::optional<JSONValue> init;
        // Lines that are not JSON become empty values and match neither field. If several startup
        // lines are there, the last one counts.
        for (const QByteArray &line : log.readAll().split('\n')) {
            const JSONValue event = JSONValue::parse(line).value_or(JSONValue());
            if (event["type"].string() == QStringLiteral("system") && event["subtype"].string() == QStringLiteral("init"))
                init = event;
        }
        ASSERT_HAS_VALUE(init);
        ASSERT_NE((*init)["mcp_servers"].array(), nullptr);
        ASSERT_EQ((*init)["mcp_servers"].array()->size(), 1);
        EXPECT_EQ((*init)["mcp_servers"][0]["name"].string(), QStringLiteral("vesk"));
        EXPECT_EQ((*init)["mcp_servers"][0]["status"].string(), QStringLiteral("connected"));
        QStringList listed;
        if (const JSONValue::Array *tools = (*init)["tools"].array()) {
            for (const JSONValue &tool : *tools) {
                // The CLI lists its own tools as well. Those of our server carry the prefix
                // mcp__vesk__, made from the server's name in the config.
                if (tool.string() && tool.string()->startsWith("mcp__vesk__"))
                    listed << *tool.string();
            }
        }
        QStringList expected;
        for (const MCPTool &tool : toolbox.tools(profile))
            expected << "mcp__vesk__" + tool.name;
        // The fixed numbers fail when a tool is added to or lost from both sides at once, which
        // the comparison below could not see. They also catch a tool listed twice, which a set
        // would hide.
        EXPECT_EQ(listed.size(), profile.id == AgentProfile::analyst().id ? 11 : 9);
        // Compared as sets, because the order in which the CLI lists tools is its own.
        EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), QSet<QString>(expected.begin(), expected.end()));
        thread->shutDown();
    }
}
