// The tool table per profile, the run description and the handlers'
// argument reading, without R.
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Agents/AgentToolbox.h"
#include "Documents/ScriptProposal.h"
#include "MCP/MCPCancellation.h"
#include "Panes/DocumentStore.h"
#include "R/ExecResult.h"
#include "R/RErrorInfo.h"

#include "AgentTestKit.h"
#include "TestSupport.h"
#include "ValueAssertions.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Table order is kept, so comparing the result with an expected list checks the sequence of tools
// as well as their presence.
QStringList names(const QList<MCPTool> &tools)
{
    QStringList out;
    for (const MCPTool &tool : tools)
        out << tool.name;
    return out;
}

// Returns a pointer into the caller's list, or null when no tool has that name. Keep the list in a
// named variable while the pointer is in use. The tests dereference the result directly, so they
// look up names the table is expected to hold.
const MCPTool *find(const QList<MCPTool> &tools, const QString &name)
{
    for (const MCPTool &tool : tools) {
        if (tool.name == name)
            return &tool;
    }
    return nullptr;
}

// The given set replaces the analyst's capabilities instead of adding to them. The other fields
// stay as analyst() sets them, so rows built this way differ in capabilities alone.
AgentProfile withCapabilities(QSet<AgentCapability> capabilities)
{
    AgentProfile profile = AgentProfile::analyst();
    profile.capabilities = std::move(capabilities);
    return profile;
}

// Calls one handler and waits for its answer.
struct Call {
    // Empty until the completion has run, which is how a test tells "not answered yet" from an
    // answer with no text.
    std::optional<MCPToolResult> result;
    // The completion captures `this`, so the Call must stay in place and outlive the handler's
    // answer. Copying or moving it would leave the completion writing to the old object.
    MCPToolCompletion done()
    {
        return [this](MCPToolResult r) { result = std::move(r); };
    }
    // Reads the first content item and gives an empty string both for no answer and for an answer
    // without content. Check `result` first where that difference matters.
    QString text() const { return result && !result->content.isEmpty() ? result->content.first().textValue() : QString(); }
};

} // namespace

TEST(AgentToolbox, TableFollowsTheProfile)
{
    // No thread and no context are needed here, because tools() takes the profile as an argument.
    AgentToolbox toolbox(nullptr, nullptr);
    // The eight reading tools, in the order the table must give them. They are expected for every
    // row below, even for an empty capability set.
    const QStringList readers{"list_workspace", "inspect_object", "get_data",     "view_plot",
                              "read_script",    "read_help",      "read_console", "list_packages"};
    struct Case {
        const char *name;
        QSet<AgentCapability> capabilities;
        QStringList acting;
    };
    // The analyst row lists its capabilities in a different order from its tools. A set has no
    // order, so run, propose, install must come from the table itself. Web on its own adds no
    // tool.
    const QList<Case> cases{
        {"none", {}, {}},
        {"web only", {AgentCapability::Web}, {}},
        {"edits only", {AgentCapability::EditScripts}, {"propose_script_edit"}},
        {"analyst",
         {AgentCapability::InstallPackages, AgentCapability::EditScripts, AgentCapability::RunCode},
         {"run_r_code", "propose_script_edit", "install_packages"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<MCPTool> tools = toolbox.tools(withCapabilities(c.capabilities));
        // Concatenation fixes the layout: reading tools first, then the acting ones. With edits
        // only, that makes nine names ending in propose_script_edit.
        EXPECT_EQ(names(tools), readers + c.acting);
        // RunCode alone picks the closing sentence. The "edits only" row has an acting tool and
        // still says the tool cannot run code, so a model is not pointed to a run_r_code it does
        // not have.
        const QString sentence = c.capabilities.contains(AgentCapability::RunCode)
            ? QStringLiteral(" To compute anything else, use run_r_code.")
            : QStringLiteral(" This tool cannot run code.");
        EXPECT_TRUE(find(tools, "inspect_object")->description.endsWith(sentence));
        EXPECT_TRUE(find(tools, "get_data")->description.endsWith(sentence));
        for (const MCPTool &tool : tools) {
            // Reading tools carry exactly one hint. Acting tools must have no annotations at all,
            // which is different from readOnlyHint set to false.
            if (readers.contains(tool.name))
                EXPECT_EQ(tool.annotations, JSONValue::object({{"readOnlyHint", true}})) << tool.name.toStdString();
            else
                EXPECT_FALSE(tool.annotations.has_value()) << tool.name.toStdString();
        }
    }

    const QList<MCPTool> all = toolbox.tools(AgentProfile::analyst());
    // Schemas are compared as exact serialized text, so object keys stand in alphabetical order at
    // each level, while arrays such as `required` keep their written order. A changed description,
    // limit or enum value has to be changed here too.
    const QMap<QString, QByteArray> schemas{
        {"list_workspace", R"({"properties":{},"type":"object"})"},
        {"read_script", R"({"properties":{},"type":"object"})"},
        {"get_data",
         R"({"properties":{"expression":{"description":"A reference, not code: an object name (`iris`, `my data`), `pkg::name` of a loaded package, or a chain of `$`, `@` and `[[ ]]` with constant indices (`fit$coefficients`, `results[[\"model\"]]`).","type":"string"},"filter":{"type":"string"},"limit":{"maximum":200,"minimum":1,"type":"integer"},"offset":{"minimum":0,"type":"integer"}},"required":["expression"],"type":"object"})"},
        {"view_plot", R"({"properties":{"page":{"type":"integer"}},"type":"object"})"},
        {"read_help", R"({"properties":{"package":{"type":"string"},"topic":{"type":"string"}},"required":["topic"],"type":"object"})"},
        {"read_console", R"({"properties":{"cells":{"maximum":50,"minimum":1,"type":"integer"}},"type":"object"})"},
        {"list_packages", R"({"properties":{"filter":{"type":"string"}},"type":"object"})"},
        {"run_r_code",
         R"({"properties":{"code":{"description":"R code to run.","type":"string"},"purpose":{"description":"One short sentence for the user: what this code does.","type":"string"}},"required":["code"],"type":"object"})"},
        {"propose_script_edit",
         R"({"properties":{"code":{"type":"string"},"explanation":{"type":"string"},"mode":{"enum":["replace_selection","insert_at_cursor","replace_document","new_document"],"type":"string"},"title":{"type":"string"}},"required":["mode","code"],"type":"object"})"},
        {"install_packages",
         R"({"properties":{"packages":{"items":{"type":"string"},"type":"array"}},"required":["packages"],"type":"object"})"},
    };
    for (auto it = schemas.begin(); it != schemas.end(); ++it)
        EXPECT_EQ(find(all, it.key())->inputSchema.serialized(), it.value()) << it.key().toStdString();
    // inspect_object is not in the map above. Its `expression` property is instead required to
    // equal that of get_data, whose full text is checked there.
    EXPECT_EQ(find(all, "inspect_object")->inputSchema["properties"]["expression"],
              find(all, "get_data")->inputSchema["properties"]["expression"]);
    EXPECT_EQ(find(all, "view_plot")->description,
              QStringLiteral("See a plot from the plot history as an image. Without `page`, shows the current plot."));
    EXPECT_EQ(find(all, "install_packages")->description,
              QStringLiteral("Install CRAN packages. The user always confirms first."));
}

TEST(AgentToolbox, IntegerArgumentsTruncateAndRefuseOtherTypes)
{
    struct Case {
        JSONValue value;
        std::optional<qint64> expected;
    };
    // Truncation goes toward zero: -2.9 gives -2, where rounding down would give -3. The string
    // "7" and `true` are not converted. 1e19 lies beyond the qint64 maximum of about 9.22e18 and
    // gives no value, while 9.1e18 still fits.
    const QList<Case> cases{
        {2.9, 2},       {-2.9, -2},      {0.5, 0},          {7, 7},
        {"7", {}},      {true, {}},      {JSONValue(), {}}, {JSONValue::array({1}), {}},
        {1e19, {}},     {-1e19, {}},     {9.1e18, qint64(9.1e18)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AgentToolbox::integerArgument(c.value), c.expected) << c.value.serializedText().toStdString();
}

TEST(AgentToolbox, DescribesARun)
{
    // Builds n characters cycling through a to z. Neighbours differ, so a cut that is off by one
    // position changes the text and fails the comparison.
    const auto output = [](qsizetype n) {
        QString text;
        for (qsizetype i = 0; i < n; ++i)
            text += QChar(char16_t(u'a' + i % 26));
        return text;
    };
    // 16,000 characters is the longest output passed on whole, which equals the 4,000 kept from
    // the start plus the 12,000 kept from the end.
    ExecResult plain;
    plain.output = output(16000);
    EXPECT_EQ(AgentToolbox::describe(plain, "x", false), "Output:\n" + output(16000));

    ExecResult longer;
    // The line feeds around the text must go before the length is measured. 16,001 - 4,000 -
    // 12,000 leaves 1 omitted character; counting the three line feeds as well would make it 4.
    longer.output = "\n" + output(16001) + "\n\n";
    const QString whole = output(16001);
    EXPECT_EQ(AgentToolbox::describe(longer, "x", false),
              "Output:\n" + whole.left(4000) + QStringLiteral("\n\u2026 (1 characters omitted) \u2026\n") + whole.right(12000));

    // Graphemes, not UTF-16 units: 16,001 flags of two surrogate pairs each.
    ExecResult flags;
    // One flag is four UTF-16 units, so this output has 64,004 units but counts as 16,001
    // characters. The factor 4 below turns the kept 4,000 and 12,000 characters into 16,000 and
    // 48,000 units.
    for (int i = 0; i < 16001; ++i)
        flags.output += QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString described = AgentToolbox::describe(flags, "x", false);
    EXPECT_TRUE(described.startsWith("Output:\n" + flags.output.left(4000 * 4) + QStringLiteral("\n\u2026 (1 characters")));
    EXPECT_TRUE(described.endsWith(QStringLiteral(" \u2026\n") + flags.output.right(12000 * 4)));

    struct Case {
        const char *name;
        ExecResult result;
        QString code;
        bool edited;
        QString expected;
    };
    ExecResult ansi;
    // The first line feed sits between two escape sequences. The sequences have to be removed
    // before the text is judged empty, or the run would seem to have printed something.
    ansi.output = "\x1b[31m\n\x1b[0m\n\n";
    ansi.interrupted = true;
    ExecResult warned;
    // The outer spaces must survive, since trimming takes line feeds and not blanks. Of the twelve
    // warnings the expected text lists w1 to w10 and does not mention the other two.
    warned.output = "  [1] 1  ";
    for (int i = 1; i <= 12; ++i)
        warned.warnings << QStringLiteral("w%1").arg(i);
    ExecResult failed;
    // Both an error and the interrupted flag are set. The expected text reports the error with its
    // traceback and leaves out the interruption sentence.
    failed.error = RErrorInfo{"object 'x' not found", QStringLiteral("print(x)"), {RFrame{"print(x)", {}, {}}}, false};
    failed.interrupted = true;
    ExecResult plotted;
    plotted.output = "done";
    plotted.plots = {3, 4};
    ExecResult ok;
    ok.output = "[1] 2";
    // Sections are joined by one blank line. The code argument shows up in the text only when
    // `edited` is true, which is why the other rows can pass a dummy "x".
    const QList<Case> cases{
        {"only ANSI and line feeds, interrupted", ansi, "x", false,
         "No printed output.\n\nThe run was interrupted."},
        {"R not running", ExecResult::cancelled(), "x", false, "No printed output.\n\nThe run was interrupted."},
        {"twelve warnings, spaces kept", warned, "x", false,
         "Output:\n  [1] 1  \n\nWarnings:\n- w1\n- w2\n- w3\n- w4\n- w5\n- w6\n- w7\n- w8\n- w9\n- w10"},
        {"an error while interrupted", failed, "x", false,
         "No printed output.\n\nError in print(x): object 'x' not found\nTraceback (outermost first):\n1: print(x)"},
        {"plots 3 and 4", plotted, "x", false,
         "Output:\ndone\n\nPlots drawn: plot 3, plot 4 (the last one is attached)."},
        {"edited", ok, "x <- 2", true, "The user edited the code before running it:\n```r\nx <- 2\n```\n\nOutput:\n[1] 2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AgentToolbox::describe(c.result, c.code, c.edited), c.expected) << c.name;
}

TEST(AgentToolbox, HandlersReadArgumentsLeniently)
{
    AgentTestKit kit;
    AgentThread *tutor = kit.hub().newThread(AgentProfile::tutor());
    AgentThread *analyst = kit.hub().newThread(AgentProfile::analyst());
    // Two toolboxes on one context: the tutor's for a profile that cannot run code, the analyst's
    // for one that can. The same refused expression must end in different advice for each.
    AgentToolbox reader(tutor, kit.hub().context());
    AgentToolbox actor(analyst, kit.hub().context());
    const auto cancellation = MCPCancellation::create();

    struct Case {
        const char *name;
        // Wrapping each handler call in one signature lets the loop treat them alike. The lambdas
        // capture the toolboxes and the cancellation by reference, so the table must not outlive
        // this test body.
        std::function<void(MCPToolCompletion)> call;
        QString text;
        bool isError;
    };
    // Begins with the closing backtick, because the rows put "`summary(df)" in front of it. The
    // final sentence depends on the profile and is added per row.
    const QString refusal = QStringLiteral(
        "` is not a plain object reference. inspect_object and get_data only read names and references such as df, "
        "df$col, results[[\"model\"]] or stats::lm, and never run code. ");
    // Bad arguments are errors, whereas an empty state (no plots, no script, empty console) is an
    // ordinary answer with isError false. A wrong type counts as missing: 3 as expression and 1 as
    // topic get the same text as an absent value.
    const QList<Case> cases{
        {"inspect without expression", [&](auto done) { reader.inspect(JSONValue::object({}), done); },
         "Missing expression.", true},
        {"inspect with a number", [&](auto done) { reader.inspect(JSONValue::object({{"expression", 3}}), done); },
         "Missing expression.", true},
        {"inspect blank", [&](auto done) { reader.inspect(JSONValue::object({{"expression", "   "}}), done); },
         "Missing expression.", true},
        {"a call, read-only profile",
         [&](auto done) { reader.inspect(JSONValue::object({{"expression", "summary(df)"}}), done); },
         "`summary(df)" + refusal + "You cannot run code; show the user the R code instead.", true},
        {"a call, code profile",
         [&](auto done) { actor.getData(JSONValue::object({{"expression", "summary(df)"}}), done); },
         "`summary(df)" + refusal + "To compute it, use run_r_code.", true},
        {"no plots", [&](auto done) { reader.viewPlot(JSONValue::object({}), done); }, "There are no plots yet.", false},
        {"no script", [&](auto done) { reader.readScript(done); }, "No script is open.", false},
        {"help without topic", [&](auto done) { reader.readHelp(JSONValue::object({{"topic", 1}}), done); },
         "Missing topic.", true},
        {"empty console", [&](auto done) { reader.readConsole(JSONValue::object({{"cells", -4}}), done); },
         "The console is empty.", false},
        {"blank code", [&](auto done) { actor.runCode(JSONValue::object({{"code", "  \n "}}), cancellation, done); },
         "Missing code.", true},
        {"mode not one of the four",
         [&](auto done) { actor.proposeEdit(JSONValue::object({{"mode", "append"}, {"code", "x"}}), done); },
         "Missing mode or code.", true},
        {"no script for an insertion",
         [&](auto done) { actor.proposeEdit(JSONValue::object({{"mode", "insert_at_cursor"}, {"code", "x"}}), done); },
         "No script is open; use mode new_document.", true},
        {"no usable package names",
         [&](auto done) {
             // Neither the empty string nor the number is a usable name, so nothing is left to
             // install and the answer matches the one for a value that is not an array.
             actor.installPackages(JSONValue::object({{"packages", JSONValue::array({"", 3})}}), cancellation, done);
         },
         "Missing packages.", true},
        {"packages not an array",
         [&](auto done) { actor.installPackages(JSONValue::object({{"packages", "dplyr"}}), cancellation, done); },
         "Missing packages.", true},
    };
    for (const Case &c : cases) {
        Call call;
        c.call(call.done());
        // There is no waiting here: the handler must have called its completion before returning.
        // The assertion also guards the dereference of `result` below.
        ASSERT_HAS_VALUE(call.result) << c.name << ": answered at once, without R";
        EXPECT_EQ(call.text(), c.text) << c.name;
        EXPECT_EQ(call.result->isError, c.isError) << c.name;
    }
    // The run, edit and install calls above used this thread, so their arguments must be turned
    // down before an entry is added to it.
    EXPECT_EQ(analyst->entries().size(), 0) << "nothing asked the user";

    // A workspace that is gone.
    AgentToolbox orphan(analyst, nullptr);
    const QList<std::pair<std::function<void(MCPToolCompletion)>, QString>> gone{
        {[&](auto done) { orphan.listWorkspace(done); }, "No workspace."},
        {[&](auto done) { orphan.viewPlot(JSONValue::object({}), done); }, "No workspace."},
        {[&](auto done) { orphan.readConsole(JSONValue::object({}), done); }, "No workspace."},
        {[&](auto done) { orphan.listPackages(JSONValue::object({}), done); }, "R is not running."},
        {[&](auto done) { orphan.inspect(JSONValue::object({{"expression", "df"}}), done); }, "Missing expression."},
        {[&](auto done) { orphan.runCode(JSONValue::object({{"code", "1"}}), cancellation, done); }, "No workspace."},
        {[&](auto done) { orphan.proposeEdit(JSONValue::object({{"mode", "new_document"}, {"code", ""}}), done); },
         "No workspace."},
    };
    // Each row needs a stated answer even with a null context, so the caller is never left
    // waiting. Only the text is compared here, not isError.
    for (const auto &[call, text] : gone) {
        Call answer;
        call(answer.done());
        ASSERT_HAS_VALUE(answer.result);
        EXPECT_EQ(answer.text(), text);
    }
    Call script;
    orphan.readScript(script.done());
    EXPECT_EQ(script.text(), "No script is open.");
}

TEST(AgentToolbox, ProposalsGoToTheReviewOneAtATime)
{
    AgentTestKit kit;
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    AgentToolbox toolbox(thread, kit.hub().context());
    // An insertion needs an open script. Without this line the first proposal would be answered
    // with "No script is open; use mode new_document."
    kit.workspace->documents().newScript(QStringLiteral("a <- 1\n"), CodeLanguage::r, {});

    Call first;
    toolbox.proposeEdit(JSONValue::object({{"mode", "insert_at_cursor"}, {"code", "b <- 2\n"}, {"explanation", "B."}}),
                        first.done());
    // The answer comes as soon as the proposal is shown and does not wait for the user's decision,
    // so the proposal is still pending in the steps below.
    EXPECT_EQ(first.text(), "Shown in the editor; the user will accept or discard it.");
    EXPECT_FALSE(first.result->isError);
    ASSERT_HAS_VALUE(kit.workspace->proposals().proposal());
    EXPECT_EQ(kit.workspace->proposals().proposal()->agent, AgentProfile::analyst().name);
    EXPECT_EQ(kit.workspace->proposals().proposal()->explanation, QStringLiteral("B."));

    // Nothing has accepted or discarded the first proposal, so a second edit is refused with an
    // error, even though its mode differs.
    Call second;
    toolbox.proposeEdit(JSONValue::object({{"mode", "replace_document"}, {"code", "c <- 3\n"}}), second.done());
    EXPECT_EQ(second.text(), QString(ScriptProposal::pendingMessage));
    EXPECT_TRUE(second.result->isError);

    // new_document succeeds while the first proposal is still pending, so the one-at-a-time rule
    // does not cover it. Empty code is accepted as content; it does not count as missing.
    Call fresh;
    toolbox.proposeEdit(JSONValue::object({{"mode", "new_document"}, {"code", ""}, {"title", "report.Rmd"}}),
                        fresh.done());
    EXPECT_EQ(fresh.text(), "Opened a new document with your content.");
}

TEST(AgentToolbox, ClosedOrCancelledCallsRunNothing)
{
    AgentTestKit kit;
    struct Case {
        const char *name;
        bool close;
        bool cancel;
    };
    for (const Case &c : {Case{"closed", true, false}, Case{"cancelled", false, true}}) {
        AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
        // With auto-run on, a closed thread or a cancelled call must still end in a refusal, so
        // those states take precedence over this setting.
        thread->setAutoRun(true);
        AgentToolbox toolbox(thread, kit.hub().context());
        const auto cancellation = MCPCancellation::create();
        // Cancelling or shutting down comes before the handlers are called, so both calls start in
        // that state. The same token serves the run and the installation.
        if (c.cancel)
            cancellation->cancel();
        if (c.close)
            thread->shutDown();
        Call run;
        toolbox.runCode(JSONValue::object({{"code", "x <- 1"}}), cancellation, run.done());
        // This answer may arrive later, so the test polls for it. `run` is declared inside the
        // loop body and has to live until the completion has written to it.
        ASSERT_TRUE(waitUntil([&] { return run.result.has_value(); })) << c.name;
        EXPECT_EQ(run.text(), "The user chose not to run this code. Ask what they would like instead.") << c.name;
        Call install;
        // The arguments are valid, unlike those in the lenient-reading test, so the refusal comes
        // from the closed or cancelled state and not from the argument check.
        toolbox.installPackages(JSONValue::object({{"packages", JSONValue::array({"dplyr"})}}), cancellation,
                                install.done());
        ASSERT_TRUE(waitUntil([&] { return install.result.has_value(); })) << c.name;
        EXPECT_EQ(install.text(), "The user declined the installation.") << c.name;
        // The thread is still read after shutDown(), and neither refused call may have left an
        // entry in it.
        EXPECT_EQ(thread->entries().size(), 0) << c.name;
    }
    // Both rows share the kit's workspace, so one check after the loop covers the closed and the
    // cancelled case together.
    EXPECT_TRUE(kit.workspace->console().cells().isEmpty()) << "nothing went to the console";
}
