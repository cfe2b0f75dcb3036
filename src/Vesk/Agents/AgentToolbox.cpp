#include "Agents/AgentToolbox.h"

#include "Agents/AgentProfile.h"
#include "Agents/AgentThread.h"
#include "App/Workspace.h"
#include "MCP/ContextRelay.h"
#include "R/RErrorInfo.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <atomic>
#include <cmath>

namespace vesk {

namespace {

const QString toolPrefix = QStringLiteral("mcp__vesk__");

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

AgentToolbox::~AgentToolbox() = default;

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
                              handler = std::move(handler)](const JSONValue &arguments, const MCPRequestContext &,
                                                            MCPToolCompletion done) {
        auto answer = std::make_shared<CallAnswer>(std::move(done));
        const std::shared_ptr<ContextRelay> strong = relay.lock();
        if (!strong)
            return; // the answer says the workspace is closed
        strong->post([toolbox, handler, arguments, answer] {
            if (!toolbox)
                return;
            handler(*toolbox, arguments, [answer](MCPToolResult result) { (*answer)(std::move(result)); });
        });
    };
    return MCPTool{name, std::nullopt, description, JSONValue(schema), annotations, std::move(wrapper)};
}

QList<MCPTool> AgentToolbox::tools(const AgentProfile &)
{
    QList<MCPTool> table;
    table << tool(QStringLiteral("list_workspace"),
                  QStringLiteral("List the objects in the user's R global environment with class, dimensions and a "
                                 "one-line summary."),
                  {}, {}, true,
                  [](AgentToolbox &toolbox, const JSONValue &, MCPToolCompletion done) { toolbox.listWorkspace(done); });
    return table;
}

QString AgentToolbox::activity(const QString &toolName)
{
    const QString name = toolName.startsWith(toolPrefix) ? toolName.mid(toolPrefix.size()) : toolName;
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
    const QList<REnvObject> &objects = m_workspace->environment();
    if (objects.isEmpty()) {
        done(MCPToolResult::text(QStringLiteral("The global environment is empty.")));
        return;
    }
    QStringList lines;
    lines.reserve(objects.size());
    for (const REnvObject &object : objects) {
        QStringList parts{object.name + QStringLiteral(": ") + object.classes.join(u'/')};
        if (const std::optional<QString> dimensions = object.dimensionText())
            parts << *dimensions;
        if (const std::optional<QString> size = object.sizeText())
            parts << *size;
        if (object.summary && !object.summary->isEmpty())
            parts << *object.summary;
        lines << parts.join(QStringLiteral(" \u00B7 "));
    }
    done(MCPToolResult::text(QStringLiteral("Working directory: ") + m_workspace->workingDirectory() + u'\n'
                             + lines.join(u'\n')));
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
