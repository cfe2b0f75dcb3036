#include "Agents/AgentToolbox.h"

#include "Agents/AgentProfile.h"
#include "Agents/AgentThread.h"
#include "App/Workspace.h"
#include "MCP/ContextRelay.h"
#include "Documents/ScriptProposal.h"
#include "Panes/DataDocument.h"
#include "Panes/DocumentStore.h"
#include "R/RArgument.h"
#include "R/RErrorInfo.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPainter>

#include <atomic>
#include <cmath>

namespace vesk {

namespace {

// Answers a call once; a call whose work is dropped on the way to the main
// thread (its toolbox went) still gets its answer.
class CallAnswer {
public:
    explicit CallAnswer(MCPToolCompletion done) : m_done(std::move(done)) {}
    ~CallAnswer()
    {
        if (!m_sent.exchange(true))
            m_done(MCPToolResult::error(AgentToolbox::closedMessage()));
    }
    void operator()(MCPToolResult result)
    {
        if (!m_sent.exchange(true))
            m_done(std::move(result));
    }

private:
    MCPToolCompletion m_done;
    std::atomic<bool> m_sent{false};
};

qint64 roundedAwayFromZero(double value)
{
    return qint64(std::round(value)); // std::round rounds halves away from zero
}

} // namespace

AgentToolbox::AgentToolbox(AgentThread *thread, Workspace *workspace, QObject *parent)
    : QObject(parent), m_thread(thread), m_workspace(workspace), m_relay(ContextRelay::create(this))
{
}

AgentToolbox::~AgentToolbox()
{
    if (!m_workspace || m_dataReads.isEmpty())
        return;
    QSet<QString> shown;
    for (const OpenItem &item : m_workspace->documents().items()) {
        if (const std::shared_ptr<DataDocument> &data = item.data())
            shown.insert(data->expr());
    }
    for (const QString &expression : std::as_const(m_dataReads)) {
        if (!shown.contains(expression))
            m_workspace->session().request(QStringLiteral("dropView"), {RArgument(expression)},
                                           {{QStringLiteral("snapshot"), RArgument(false)}}, nullptr,
                                           [](const Result<JSONValue> &) {});
    }
}

MCPTool AgentToolbox::tool(const QString &name, const QString &description, const JSONValue::Object &properties,
                           const QStringList &required, bool readOnly, Handler handler)
{
    JSONValue::Object schema{{QStringLiteral("type"), QStringLiteral("object")},
                             {QStringLiteral("properties"), properties}};
    if (!required.isEmpty()) {
        JSONValue::Array names;
        for (const QString &argument : required)
            names << argument;
        schema.insert(QStringLiteral("required"), names);
    }
    std::optional<JSONValue> annotations;
    if (readOnly)
        annotations = JSONValue::object({{QStringLiteral("readOnlyHint"), true}});

    // Runs on the call's worker thread: only the relay is touched there.
    std::weak_ptr<ContextRelay> relay = m_relay;
    MCPToolHandler wrapper = [relay, toolbox = QPointer<AgentToolbox>(this),
                              handler = std::move(handler)](const JSONValue &arguments,
                                                            const MCPRequestContext &context,
                                                            MCPToolCompletion done) {
        auto answer = std::make_shared<CallAnswer>(std::move(done));
        const std::shared_ptr<ContextRelay> strong = relay.lock();
        if (!strong)
            return; // the answer says the workspace is closed
        // Only the call's cancellation goes along: the approval wait
        // watches it.
        strong->post([toolbox, handler, arguments, answer, cancellation = context.cancellation] {
            if (!toolbox)
                return;
            handler(*toolbox, arguments, cancellation,
                    [answer](MCPToolResult result) { (*answer)(std::move(result)); });
        });
    };
    return MCPTool{name, std::nullopt, description, JSONValue(schema), annotations, std::move(wrapper)};
}

QString AgentToolbox::referenceDescription()
{
    return QStringLiteral("A reference, not code: an object name (`iris`, `my data`), `pkg::name` of a loaded "
                          "package, or a chain of `$`, `@` and `[[ ]]` with constant indices (`fit$coefficients`, "
                          "`results[[\"model\"]]`).");
}

QList<MCPTool> AgentToolbox::tools(const AgentProfile &profile)
{
    const bool runsCode = profile.capabilities.contains(AgentCapability::RunCode);
    const QString codeSentence =
        runsCode ? QStringLiteral(" To compute anything else, use run_r_code.") : QStringLiteral(" This tool cannot run code.");
    const auto string = [](std::optional<QString> description = std::nullopt) {
        JSONValue::Object schema{{QStringLiteral("type"), QStringLiteral("string")}};
        if (description)
            schema.insert(QStringLiteral("description"), *description);
        return JSONValue(schema);
    };
    const auto integer = [](std::optional<int> minimum, std::optional<int> maximum) {
        JSONValue::Object schema{{QStringLiteral("type"), QStringLiteral("integer")}};
        if (minimum)
            schema.insert(QStringLiteral("minimum"), *minimum);
        if (maximum)
            schema.insert(QStringLiteral("maximum"), *maximum);
        return JSONValue(schema);
    };
    const QString expression = QStringLiteral("expression");

    QList<MCPTool> table;
    table << tool(QStringLiteral("list_workspace"),
                  QStringLiteral("List the objects in the user's R global environment with class, dimensions and a "
                                 "one-line summary."),
                  {}, {}, true, [](AgentToolbox &toolbox, const JSONValue &, const auto &, MCPToolCompletion done) {
                      toolbox.listWorkspace(done);
                  });
    table << tool(QStringLiteral("inspect_object"),
                  QStringLiteral("Describe an R object: str(), summary() and, for data frames, the first rows.")
                      + codeSentence,
                  {{expression, string(referenceDescription())}}, {expression}, true,
                  [](AgentToolbox &toolbox, const JSONValue &arguments, const auto &, MCPToolCompletion done) {
                      toolbox.inspect(arguments, done);
                  });
    table << tool(QStringLiteral("get_data"),
                  QStringLiteral("Read rows of a data frame (or matrix/vector) as tab-separated text. Supports paging "
                                 "and a text filter.")
                      + codeSentence,
                  {{expression, string(referenceDescription())},
                   {QStringLiteral("offset"), integer(0, std::nullopt)},
                   {QStringLiteral("limit"), integer(1, 200)},
                   {QStringLiteral("filter"), string()}},
                  {expression}, true,
                  [](AgentToolbox &toolbox, const JSONValue &arguments, const auto &, MCPToolCompletion done) {
                      toolbox.getData(arguments, done);
                  });
    table << tool(QStringLiteral("view_plot"),
                  QStringLiteral("See a plot from the plot history as an image. Without `page`, shows the current "
                                 "plot."),
                  {{QStringLiteral("page"), integer(std::nullopt, std::nullopt)}}, {}, true,
                  [](AgentToolbox &toolbox, const JSONValue &arguments, const auto &, MCPToolCompletion done) {
                      toolbox.viewPlot(arguments, done);
                  });
    table << tool(QStringLiteral("read_script"),
                  QStringLiteral("Read the script open in the editor with line numbers, plus the cursor line and the "
                                 "selection."),
                  {}, {}, true, [](AgentToolbox &toolbox, const JSONValue &, const auto &, MCPToolCompletion done) {
                      toolbox.readScript(done);
                  });
    table << tool(QStringLiteral("read_help"), QStringLiteral("Read an R help page as plain text."),
                  {{QStringLiteral("topic"), string()}, {QStringLiteral("package"), string()}},
                  {QStringLiteral("topic")}, true,
                  [](AgentToolbox &toolbox, const JSONValue &arguments, const auto &, MCPToolCompletion done) {
                      toolbox.readHelp(arguments, done);
                  });
    table << tool(QStringLiteral("read_console"),
                  QStringLiteral("Read the recent console transcript: code, output, warnings and errors."),
                  {{QStringLiteral("cells"), integer(1, 50)}}, {}, true,
                  [](AgentToolbox &toolbox, const JSONValue &arguments, const auto &, MCPToolCompletion done) {
                      toolbox.readConsole(arguments, done);
                  });
    table << tool(QStringLiteral("list_packages"),
                  QStringLiteral("List installed R packages with version and whether they are attached."),
                  {{QStringLiteral("filter"), string()}}, {}, true,
                  [](AgentToolbox &toolbox, const JSONValue &arguments, const auto &, MCPToolCompletion done) {
                      toolbox.listPackages(arguments, done);
                  });
    if (runsCode) {
        table << tool(QStringLiteral("run_r_code"),
                      QStringLiteral("Run R code in the user's live session (global environment), exactly as if typed "
                                     "at the console. Returns printed output, messages, warnings, errors with "
                                     "traceback, and the image of any plot drawn. The user may review the code before "
                                     "it runs."),
                      {{QStringLiteral("code"), string(QStringLiteral("R code to run."))},
                       {QStringLiteral("purpose"),
                        string(QStringLiteral("One short sentence for the user: what this code does."))}},
                      {QStringLiteral("code")}, false,
                      [](AgentToolbox &toolbox, const JSONValue &arguments,
                         const std::shared_ptr<MCPCancellation> &cancellation,
                         MCPToolCompletion done) { toolbox.runCode(arguments, cancellation, done); });
    }
    if (profile.capabilities.contains(AgentCapability::EditScripts)) {
        JSONValue::Array modes;
        for (const auto mode : {ScriptProposal::Mode::replaceSelection, ScriptProposal::Mode::insertAtCursor,
                                ScriptProposal::Mode::replaceDocument, ScriptProposal::Mode::newDocument})
            modes << ScriptProposal::rawValue(mode);
        table << tool(QStringLiteral("propose_script_edit"),
                      QStringLiteral("Propose a change to the user's script. The user sees it in the editor and accepts "
                                     "or discards it; one change waits for review at a time. Modes: "
                                     "replace_selection, insert_at_cursor, replace_document (the active script), "
                                     "new_document (opens a new tab; give a title such as analysis.R or report.Rmd)."),
                      {{QStringLiteral("mode"),
                        JSONValue::object({{QStringLiteral("type"), QStringLiteral("string")},
                                           {QStringLiteral("enum"), modes}})},
                       {QStringLiteral("code"), string()},
                       {QStringLiteral("title"), string()},
                       {QStringLiteral("explanation"), string()}},
                      {QStringLiteral("mode"), QStringLiteral("code")}, false,
                      [](AgentToolbox &toolbox, const JSONValue &arguments, const auto &, MCPToolCompletion done) {
                          toolbox.proposeEdit(arguments, done);
                      });
    }
    if (profile.capabilities.contains(AgentCapability::InstallPackages)) {
        table << tool(QStringLiteral("install_packages"),
                      QStringLiteral("Install CRAN packages. The user always confirms first."),
                      {{QStringLiteral("packages"),
                        JSONValue::object({{QStringLiteral("type"), QStringLiteral("array")},
                                           {QStringLiteral("items"),
                                            JSONValue::object({{QStringLiteral("type"), QStringLiteral("string")}})}})}},
                      {QStringLiteral("packages")}, false,
                      [](AgentToolbox &toolbox, const JSONValue &arguments,
                         const std::shared_ptr<MCPCancellation> &cancellation,
                         MCPToolCompletion done) { toolbox.installPackages(arguments, cancellation, done); });
    }
    return table;
}

QString AgentToolbox::bareToolName(const QString &toolName)
{
    static const QString prefix = QStringLiteral("mcp__vesk__");
    return toolName.startsWith(prefix) ? toolName.mid(prefix.size()) : toolName;
}

QString AgentToolbox::activity(const QString &toolName)
{
    const QString name = bareToolName(toolName);
    static const QHash<QString, QString> table{
        {QStringLiteral("run_r_code"), QStringLiteral("Running R")},
        {QStringLiteral("list_workspace"), QStringLiteral("Inspecting the workspace")},
        {QStringLiteral("inspect_object"), QStringLiteral("Inspecting the workspace")},
        {QStringLiteral("get_data"), QStringLiteral("Reading data")},
        {QStringLiteral("view_plot"), QStringLiteral("Looking at the plot")},
        {QStringLiteral("read_script"), QStringLiteral("Reading the script")},
        {QStringLiteral("propose_script_edit"), QStringLiteral("Writing a proposal")},
        {QStringLiteral("read_help"), QStringLiteral("Reading help")},
        {QStringLiteral("read_console"), QStringLiteral("Reading the console")},
        {QStringLiteral("install_packages"), QStringLiteral("Installing packages")},
    };
    return table.value(name, QStringLiteral("Working"));
}

void AgentToolbox::listWorkspace(const MCPToolCompletion &done)
{
    if (!m_workspace) {
        done(MCPToolResult::error(QStringLiteral("No workspace.")));
        return;
    }
    const QList<REnvObject> &objects = m_workspace->environment().objects();
    if (objects.isEmpty()) {
        done(MCPToolResult::text(QStringLiteral("The global environment is empty.")));
        return;
    }
    // One text grown in place, and each size worded once: with 10,000
    // objects the per-line lists and the locale's size formatting were most
    // of the call.
    const QLocale locale;
    const QString separator = QStringLiteral(" \u00B7 ");
    QHash<double, std::optional<QString>> sizes;
    QString text = QStringLiteral("Working directory: ") + m_workspace->environment().workingDirectory();
    text.reserve(text.size() + objects.size() * 64);
    for (const REnvObject &object : objects) {
        text += u'\n';
        text += object.name;
        text += QLatin1String(": ");
        for (qsizetype i = 0; i < object.classes.size(); ++i) {
            if (i > 0)
                text += u'/';
            text += object.classes.at(i);
        }
        if (const std::optional<QString> dimensions = object.dimensionText(locale)) {
            text += separator;
            text += *dimensions;
        }
        if (object.size) {
            auto size = sizes.constFind(*object.size);
            if (size == sizes.cend())
                size = sizes.insert(*object.size, object.sizeText(locale));
            if (*size) {
                text += separator;
                text += **size;
            }
        }
        if (object.summary && !object.summary->isEmpty()) {
            text += separator;
            text += *object.summary;
        }
    }
    done(MCPToolResult::text(text));
}

std::optional<QByteArray> AgentToolbox::pngData(const QString &file, double maxDimension)
{
    QImageReader reader(file);
    const QImage image = reader.read(); // the first frame
    if (image.isNull())
        return std::nullopt;
    const double longer = std::max(image.width(), image.height());
    const double scale = std::min(maxDimension / longer, 1.0);
    const qint64 width = roundedAwayFromZero(scale * image.width());
    const qint64 height = roundedAwayFromZero(scale * image.height());
    if (width <= 0 || height <= 0)
        return std::nullopt;
    QImage bitmap(int(width), int(height), QImage::Format_ARGB32);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, int(width), int(height)), image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

QString AgentToolbox::describe(const RErrorInfo &error)
{
    QString text = QStringLiteral("Error");
    if (error.call)
        text += QStringLiteral(" in ") + *error.call;
    text += QStringLiteral(": ") + error.message;
    if (!error.traceback.isEmpty()) {
        QStringList frames;
        for (qsizetype i = 0; i < error.traceback.size(); ++i) {
            const RFrame &frame = error.traceback.at(i);
            QString line = QString::number(i + 1) + QStringLiteral(": ") + frame.call;
            if (frame.line)
                line += QStringLiteral(" at line ") + QString::number(*frame.line);
            frames << line;
        }
        text += QStringLiteral("\nTraceback (outermost first):\n") + frames.join(u'\n');
    }
    return text;
}

} // namespace vesk
