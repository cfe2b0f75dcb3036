/*
 * Holds the one table that describes the agent's tools: what the model is told of each, which
 * handler carries it out, and how its call is shown to the user. Small helpers build the JSON
 * schema of the arguments, and makeTable() assembles the rows from them. The handlers are thin and
 * pass the arguments on to a method of AgentToolbox, which answers through the completion it is
 * given. The table is built once, on first use, and both lookups return pointers into it, so the
 * rows must not change afterwards. The ranges in the schemas only inform the model; the toolbox
 * methods enforce their own.
 */
#include "Agents/AgentToolbox.h"

#include "Documents/ScriptProposal.h"

namespace vesk {

namespace {

using Cancel = std::shared_ptr<MCPCancellation>;

// A member that is a JSON string; anything else counts as absent.
std::optional<QString> stringAt(const JSONValue &input, const char *key)
{
    // Titles are made from the input as the model sent it, before or without any check. A missing
    // key and a value of another kind both give none, and the title then uses its general wording.
    const JSONValue *member = input.find(QString::fromLatin1(key));
    return member ? member->string() : std::nullopt;
}

// The schema of a text argument. Without a description the key is left out, and the model has only
// the argument's name and the tool's description to go by.
JSONValue string(std::optional<QString> description = std::nullopt)
{
    JSONValue::Object schema{{QStringLiteral("type"), QStringLiteral("string")}};
    if (description)
        schema.insert(QStringLiteral("description"), *description);
    return JSONValue(schema);
}

// The schema of a whole-number argument. A bound that is not given is left out: integer(0,
// std::nullopt) yields a minimum of 0 and no maximum. This does not check a call; the handlers
// still have to deal with values outside the range.
JSONValue integer(std::optional<int> minimum, std::optional<int> maximum)
{
    JSONValue::Object schema{{QStringLiteral("type"), QStringLiteral("integer")}};
    if (minimum)
        schema.insert(QStringLiteral("minimum"), *minimum);
    if (maximum)
        schema.insert(QStringLiteral("maximum"), *maximum);
    return JSONValue(schema);
}

// The schema of the edit mode, a string limited to the listed words. They come from
// ScriptProposal::rawValue(), so they are spelled as ScriptProposal spells them, and proposeEdit()
// turns them back into a mode. A mode added to the enum is not offered to the model until it is
// also added to this list.
JSONValue modes()
{
    JSONValue::Array raw;
    for (const auto mode : {ScriptProposal::Mode::replaceSelection, ScriptProposal::Mode::insertAtCursor,
                            ScriptProposal::Mode::replaceDocument, ScriptProposal::Mode::newDocument})
        raw << ScriptProposal::rawValue(mode);
    return JSONValue::object({{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("enum"), raw}});
}

// The words a call's row says as it runs, once done and once failed.
QString byStatus(const AgentToolCall &call, const char *running, const char *done, const char *failed)
{
    // There is no default case, so a compiler that checks enum switches can point here when a
    // status is added.
    switch (call.status) {
    case AgentToolCall::Status::Running: return QString::fromUtf8(running);
    case AgentToolCall::Status::Done: return QString::fromUtf8(done);
    case AgentToolCall::Status::Failed: return QString::fromUtf8(failed);
    }
    // Reached only by a value outside the three cases; it gets the wording of a finished call.
    return QString::fromUtf8(done);
}

// Each row names its type, so a row that leaves out a required member
// fails to compile at the row, not at the end of the whole table.
using Row = AgentToolDescriptor;

// Builds the rows in the order in which table() hands them out. The members are named, and C++
// requires named members to follow the order of their declaration in AgentToolDescriptor, so a new
// one has to go in its proper place in each row. A member a row leaves out keeps its default.
QList<AgentToolDescriptor> makeTable()
{
    // The same key serves as a property and as a required name in two rows, so the two cannot
    // drift apart. checkedExpression() reads the argument under this name.
    const QString expression = QStringLiteral("expression");
    return {
        Row{
            .name = QStringLiteral("list_workspace"),
            .description = QStringLiteral("List the objects in the user's R global environment with class, "
                                          "dimensions and a one-line summary."),
            .properties = JSONValue::Object(),
            .readOnly = true,
            .handler = [](AgentToolbox &toolbox, const JSONValue &, const Cancel &, MCPToolCompletion done) {
                // This tool takes no arguments and ends without waiting for the user, so the
                // handler ignores both the arguments and the cancellation.
                toolbox.listWorkspace(done);
            },
            .activity = QStringLiteral("Inspecting the workspace"),
            .symbol = QStringLiteral("magnifyingglass"),
            .title = [](const AgentToolCall &) { return QStringLiteral("Listed the workspace"); },
        },
        Row{
            .name = QStringLiteral("inspect_object"),
            .description = QStringLiteral("Describe an R object: str(), summary() and, for data frames, the first "
                                          "rows."),
            .properties = JSONValue::Object{{expression, string(AgentToolbox::referenceDescription())}},
            .readOnly = true,
            .handler = [](AgentToolbox &toolbox, const JSONValue &arguments, const Cancel &, MCPToolCompletion done) {
                // No cancellation is passed on: only the tools that wait for an approval take one.
                toolbox.inspect(arguments, done);
            },
            .activity = QStringLiteral("Inspecting the workspace"),
            .symbol = QStringLiteral("magnifyingglass"),
            .title = [](const AgentToolCall &call) {
                // With Qt's string builder turned on, + yields a proxy and not a QString. The
                // outer QString makes the lambda return a finished string in either case.
                return QString(QStringLiteral("Inspected ")
                               + stringAt(call.input, "expression").value_or(QStringLiteral("an object")));
            },
            .required = {expression},
            .addsCodeSentence = true,
        },
        Row{
            .name = QStringLiteral("get_data"),
            .description = QStringLiteral("Read rows of a data frame (or matrix/vector) as tab-separated text. "
                                          "Supports paging and a text filter."),
            .properties = JSONValue::Object{{expression, string(AgentToolbox::referenceDescription())},
                                            {QStringLiteral("offset"), integer(0, std::nullopt)},
                                            {QStringLiteral("limit"), integer(1, 200)},
                                            {QStringLiteral("filter"), string()}},
            .readOnly = true,
            .handler = [](AgentToolbox &toolbox, const JSONValue &arguments, const Cancel &, MCPToolCompletion done) {
                // The schema's limits, offset from 0 and limit from 1 to 200, repeat what
                // getData() enforces. If they differ, the model is told of a range that is then
                // silently corrected.
                toolbox.getData(arguments, done);
            },
            .activity = QStringLiteral("Reading data"),
            .symbol = QStringLiteral("tablecells"),
            .title = [](const AgentToolCall &call) {
                // Shows the expression as the model wrote it, even if checkedExpression() went on
                // to refuse it.
                return QString(QStringLiteral("Read rows of ")
                               + stringAt(call.input, "expression").value_or(QStringLiteral("data")));
            },
            .required = {expression},
            .addsCodeSentence = true,
        },
        Row{
            .name = QStringLiteral("view_plot"),
            .description = QStringLiteral("See a plot from the plot history as an image. Without `page`, shows the "
                                          "current plot."),
            .properties = JSONValue::Object{{QStringLiteral("page"), integer(std::nullopt, std::nullopt)}},
            .readOnly = true,
            .handler = [](AgentToolbox &toolbox, const JSONValue &arguments, const Cancel &, MCPToolCompletion done) {
                // The page has no bounds in the schema because it is an id, and viewPlot()
                // compares it with the history. It is not required either: without it viewPlot()
                // takes the selected page, or else the last one.
                toolbox.viewPlot(arguments, done);
            },
            .activity = QStringLiteral("Looking at the plot"),
            .symbol = QStringLiteral("eye"),
            .title = [](const AgentToolCall &call) {
                // Numbers only: a page written as a string names none.
                const JSONValue *page = call.input.find(u"page");
                // The kind is tested before the conversion, so a page given as "3" leaves the
                // title without a number. This agrees with viewPlot(), where a page that is not a
                // number counts as absent.
                const std::optional<qint64> number =
                    page && page->kind() == JSONValue::Kind::Number ? page->toInt() : std::nullopt;
                // Page 3 gives "Looked at plot 3". Without a number the title stays general, as
                // the page that was chosen instead is not part of the call's input.
                return number ? QString(QStringLiteral("Looked at plot ") + QString::number(*number))
                              : QStringLiteral("Looked at plot");
            },
            .showsPlot = true,
        },
        Row{
            .name = QStringLiteral("read_script"),
            .description = QStringLiteral("Read the script open in the editor with line numbers, plus the cursor "
                                          "line and the selection."),
            .properties = JSONValue::Object(),
            .readOnly = true,
            .handler = [](AgentToolbox &toolbox, const JSONValue &, const Cancel &, MCPToolCompletion done) {
                // Only the completion is passed on, as the script is whichever one is selected
                // when the call arrives.
                toolbox.readScript(done);
            },
            .activity = QStringLiteral("Reading the script"),
            .symbol = QStringLiteral("doc.text"),
            .title = [](const AgentToolCall &) { return QStringLiteral("Read the script"); },
        },
        Row{
            .name = QStringLiteral("read_help"),
            .description = QStringLiteral("Read an R help page as plain text."),
            .properties = JSONValue::Object{{QStringLiteral("topic"), string()}, {QStringLiteral("package"), string()}},
            .readOnly = true,
            .handler = [](AgentToolbox &toolbox, const JSONValue &arguments, const Cancel &, MCPToolCompletion done) {
                // Only the topic is required, and readHelp() refuses a call without it. The
                // package may be left out, and is then passed on as absent and not as an empty
                // name.
                toolbox.readHelp(arguments, done);
            },
            .activity = QStringLiteral("Reading help"),
            .symbol = QStringLiteral("book.closed"),
            .title = [](const AgentToolCall &call) {
                // Names the topic but not the package, so calls for one topic in two packages read
                // alike.
                return QString(QStringLiteral("Read help for ")
                               + stringAt(call.input, "topic").value_or(QStringLiteral("a topic")));
            },
            .required = {QStringLiteral("topic")},
        },
        Row{
            .name = QStringLiteral("read_console"),
            .description = QStringLiteral("Read the recent console transcript: code, output, warnings and errors."),
            .properties = JSONValue::Object{{QStringLiteral("cells"), integer(1, 50)}},
            .readOnly = true,
            .handler = [](AgentToolbox &toolbox, const JSONValue &arguments, const Cancel &, MCPToolCompletion done) {
                // The schema states the range of 1 to 50 that readConsole() clamps to. The default
                // of 12 lives in that method alone.
                toolbox.readConsole(arguments, done);
            },
            .activity = QStringLiteral("Reading the console"),
            .symbol = QStringLiteral("terminal"),
            .title = [](const AgentToolCall &) { return QStringLiteral("Read the console"); },
        },
        Row{
            .name = QStringLiteral("list_packages"),
            .description = QStringLiteral("List installed R packages with version and whether they are attached."),
            .properties = JSONValue::Object{{QStringLiteral("filter"), string()}},
            .readOnly = true,
            .handler = [](AgentToolbox &toolbox, const JSONValue &arguments, const Cancel &, MCPToolCompletion done) {
                // The filter is optional and a plain text, not a pattern; listPackages() looks for
                // it anywhere in a package's name, whatever the case.
                toolbox.listPackages(arguments, done);
            },
            .activity = QStringLiteral("Listing packages"),
            .symbol = QStringLiteral("shippingbox"),
            .title = [](const AgentToolCall &) { return QStringLiteral("Listed packages"); },
        },
        Row{
            .name = QStringLiteral("run_r_code"),
            .description = QStringLiteral("Run R code in the user's live session (global environment), exactly as if "
                                          "typed at the console. Returns printed output, messages, warnings, errors "
                                          "with traceback, and the image of any plot drawn. The user may review the "
                                          "code before it runs."),
            .properties = JSONValue::Object{{QStringLiteral("code"), string(QStringLiteral("R code to run."))},
                                            {QStringLiteral("purpose"),
                                             string(QStringLiteral("One short sentence for the user: what this code "
                                                                   "does."))}},
            .readOnly = false,
            .handler = [](AgentToolbox &toolbox, const JSONValue &arguments,
                          const Cancel &cancellation,
                          MCPToolCompletion done) { toolbox.runCode(arguments, cancellation, done); },
            .activity = QStringLiteral("Running R"),
            .symbol = QStringLiteral("play.circle"),
            .title = [](const AgentToolCall &call) -> QString {
                // The purpose is not a required argument, so it may be missing or empty. The same
                // sentence is passed to the approval in runCode(), which lets the user recognise
                // the call in both places.
                const std::optional<QString> purpose = stringAt(call.input, "purpose");
                if (purpose && !purpose->isEmpty())
                    return *purpose;
                // Only a call without a purpose changes its title with its status; a purpose is
                // shown unchanged while the code runs and after it ends.
                return byStatus(call, "Run R code", "Ran R code", "R code failed");
            },
            .required = {QStringLiteral("code")},
            .capability = AgentCapability::RunCode,
            .approval = AgentApproval::Kind::RunCode,
            .showsPlot = true,
        },
        Row{
            .name = QStringLiteral("propose_script_edit"),
            .description = QStringLiteral("Propose a change to the user's script. The user sees it in the editor and "
                                          "accepts or discards it; one change waits for review at a time. Modes: "
                                          "replace_selection, insert_at_cursor, replace_document (the active "
                                          "script), new_document (opens a new tab; give a title such as analysis.R "
                                          "or report.Rmd)."),
            .properties = JSONValue::Object{{QStringLiteral("mode"), modes()},
                                            {QStringLiteral("code"), string()},
                                            {QStringLiteral("title"), string()},
                                            {QStringLiteral("explanation"), string()}},
            .readOnly = false,
            .handler = [](AgentToolbox &toolbox, const JSONValue &arguments, const Cancel &, MCPToolCompletion done) {
                // This tool changes things for the user but names no approval kind, as the review
                // takes place in the editor. The call is over once the proposal is shown, so there
                // is no wait that a cancellation could end. The two required arguments are those
                // proposeEdit() refuses to go without.
                toolbox.proposeEdit(arguments, done);
            },
            .activity = QStringLiteral("Writing a proposal"),
            .symbol = QStringLiteral("pencil.line"),
            .title = [](const AgentToolCall &) { return QStringLiteral("Proposed an edit"); },
            .required = {QStringLiteral("mode"), QStringLiteral("code")},
            .capability = AgentCapability::EditScripts,
        },
        Row{
            .name = QStringLiteral("install_packages"),
            .description = QStringLiteral("Install CRAN packages. The user always confirms first."),
            .properties = JSONValue::Object{{QStringLiteral("packages"),
                                             JSONValue::object({{QStringLiteral("type"), QStringLiteral("array")},
                                                                {QStringLiteral("items"), string()}})}},
            .readOnly = false,
            .handler = [](AgentToolbox &toolbox, const JSONValue &arguments,
                          const Cancel &cancellation,
                          MCPToolCompletion done) { toolbox.installPackages(arguments, cancellation, done); },
            .activity = QStringLiteral("Installing packages"),
            .symbol = QStringLiteral("shippingbox"),
            // The call waits for the user and then for R: only its end says
            // whether anything was installed.
            .title = [](const AgentToolCall &call) {
                // The failed wording also covers a refusal, because askFirst() answers that with
                // an error. It covers a run that R completed without the packages arriving too,
                // since installPackages() marks such a call as failed.
                return byStatus(call, "Install packages", "Installed packages", "Packages not installed");
            },
            .required = {QStringLiteral("packages")},
            .capability = AgentCapability::InstallPackages,
            .approval = AgentApproval::Kind::Install,
        },
    };
}

} // namespace

// Built on the first call and kept for the rest of the program. C++ guarantees that a local static
// is initialised once, even if several threads arrive together. The list is const and never
// rebuilt, so references and pointers to its rows stay valid.
const QList<AgentToolDescriptor> &AgentToolbox::table()
{
    static const QList<AgentToolDescriptor> rows = makeTable();
    return rows;
}

// Finds the row for a tool by name and returns null for a name the table lacks, so callers must
// test the result. The name goes through bareToolName() first and must then match exactly,
// including case.
const AgentToolDescriptor *AgentToolbox::descriptor(const QString &toolName)
{
    const QString name = bareToolName(toolName);
    // The loop has to take each row by reference: the address returned below must be that of the
    // row in the table, and a copy would be gone after the return.
    for (const AgentToolDescriptor &row : table()) {
        if (row.name.get() == name)
            return &row;
    }
    return nullptr;
}

// Finds the tool that asks for a given kind of approval. Two rows name one: run_r_code has RunCode
// and install_packages has Install. The first match is returned, so a second row with the same
// kind would never be found this way. A kind that no row names gives null.
const AgentToolDescriptor *AgentToolbox::descriptor(AgentApproval::Kind approval)
{
    for (const AgentToolDescriptor &row : table()) {
        if (row.approval == approval)
            return &row;
    }
    return nullptr;
}

} // namespace vesk
