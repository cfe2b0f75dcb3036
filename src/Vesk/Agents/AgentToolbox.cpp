/*
 * Turns the rows of the tool table into MCP tools and words what the agent reads back from them. A
 * call starts on a worker thread, is posted through the relay to the main thread and there reaches
 * its row's handler, unless the toolbox is gone or the user stopped the turn. The result returns
 * through a shared answer object that sends one result even when the work is dropped. When the
 * toolbox goes, R is asked to let go of the data read for the conversation.
 */
#include "Agents/AgentToolbox.h"

#include "Agents/AgentProfile.h"
#include "Agents/AgentThread.h"
#include "MCP/ContextRelay.h"
#include "Panes/DataDocument.h"
#include "Panes/DocumentStore.h"
#include "R/RArgument.h"
#include "R/REnvObject.h"
#include "R/RErrorInfo.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace vesk {

namespace {

// Answers a call once; a call whose work is dropped on the way to the main
// thread (its toolbox went) still gets its answer.
class CallAnswer {
public:
    explicit CallAnswer(MCPToolCompletion done) : m_done(std::move(done)) {}
    ~CallAnswer()
    {
        // exchange returns the old value, so of an answer and this destructor only the first to
        // set the flag calls m_done, whichever threads they run on.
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

AgentToolbox::AgentToolbox(AgentThread *thread, std::shared_ptr<const AgentContext> context, QObject *parent)
    : QObject(parent), m_thread(thread), m_context(std::move(context)), m_relay(ContextRelay::create(this))
{
}

// Asks R to drop the views behind the expressions read here, except those an open data tab still
// shows. Once the window is gone there is no session left to ask.
AgentToolbox::~AgentToolbox()
{
    const AgentContext *context = this->context();
    if (!context || m_dataReads.isEmpty())
        return;
    // Matched by the exact text of the expression, as m_dataReads holds it.
    QSet<QString> shown;
    for (const OpenItem &item : context->documents.items()) {
        if (const std::shared_ptr<DataDocument> &data = item.data())
            shown.insert(data->expr());
    }
    // The reply is ignored and its callback captures nothing, because it may arrive after this
    // object is destroyed.
    for (const QString &expression : std::as_const(m_dataReads)) {
        if (!shown.contains(expression))
            context->session.request(QStringLiteral("dropView"), {RArgument(expression)},
                                     {{QStringLiteral("snapshot"), RArgument(false)}}, nullptr,
                                     [](const Result<JSONValue> &) {});
    }
}

MCPTool AgentToolbox::tool(const AgentToolDescriptor &row, const QString &description)
{
    JSONValue::Object schema{{QStringLiteral("type"), QStringLiteral("object")},
                             {QStringLiteral("properties"), row.properties.get()}};
    // The key is left out altogether when the row requires no argument.
    if (!row.required.isEmpty()) {
        JSONValue::Array names;
        for (const QString &argument : row.required)
            names << argument;
        schema.insert(QStringLiteral("required"), names);
    }
    std::optional<JSONValue> annotations;
    if (row.readOnly)
        annotations = JSONValue::object({{QStringLiteral("readOnlyHint"), true}});

    // Runs on the call's worker thread: only the relay is touched there.
    std::weak_ptr<ContextRelay> relay = m_relay;
    // The wrapper holds the relay and the toolbox weakly, so a tool list kept by the server does
    // not keep either alive. The handler is a plain function pointer and is copied in.
    MCPToolHandler wrapper = [relay, toolbox = QPointer<AgentToolbox>(this),
                              handler = row.handler.get()](const JSONValue &arguments,
                                                           const MCPRequestContext &context, MCPToolCompletion done) {
        // Shared by the posted work and by the handler's completion. When the last holder lets go
        // without answering, the destructor tells the agent that the workspace is closed.
        auto answer = std::make_shared<CallAnswer>(std::move(done));
        const std::shared_ptr<ContextRelay> strong = relay.lock();
        if (!strong)
            return; // the answer says the workspace is closed
        // Only the call's cancellation goes along: the approval wait
        // watches it.
        strong->post([toolbox, handler, arguments, answer, cancellation = context.cancellation] {
            // Checked here, on the main thread, because the toolbox may have been destroyed
            // between the post and this moment. Returning drops the answer, which then sends the
            // closed message.
            if (!toolbox)
                return;
            // After a Stop nothing happens until the user's next message.
            if (toolbox->m_thread && toolbox->m_thread->refusesToolCalls()) {
                (*answer)(MCPToolResult::error(stoppedMessage()));
                return;
            }
            // The completion keeps the answer alive for as long as the handler holds it, so a
            // handler may finish long after it returns. A second result is ignored.
            handler(*toolbox, arguments, cancellation,
                    [answer](MCPToolResult result) { (*answer)(std::move(result)); });
        });
    };
    return MCPTool{row.name, std::nullopt, description, JSONValue(schema), annotations, std::move(wrapper)};
}

QString AgentToolbox::referenceDescription()
{
    return QStringLiteral("A reference, not code: an object name (`iris`, `my data`), `pkg::name` of a loaded "
                          "package, or a chain of `$`, `@` and `[[ ]]` with constant indices (`fit$coefficients`, "
                          "`results[[\"model\"]]`).");
}

QList<MCPTool> AgentToolbox::tools(const AgentProfile &profile)
{
    // Both sentences begin with a space because they are appended directly to a description.
    // run_r_code is named only to a profile that can run code.
    const QString codeSentence = profile.has(AgentCapability::RunCode)
        ? QStringLiteral(" To compute anything else, use run_r_code.")
        : QStringLiteral(" This tool cannot run code.");
    QList<MCPTool> offered;
    for (const AgentToolDescriptor &row : table()) {
        // A row without a capability is offered to every profile.
        if (row.capability && !profile.has(*row.capability))
            continue;
        offered << tool(row, row.addsCodeSentence ? row.description.get() + codeSentence : row.description.get());
    }
    return offered;
}

QString AgentToolbox::bareToolName(const QString &toolName)
{
    static const QString prefix = QStringLiteral("mcp__vesk__");
    // For example, mcp__vesk__run_r_code becomes run_r_code, while a name without the prefix comes
    // back unchanged.
    return toolName.startsWith(prefix) ? toolName.mid(prefix.size()) : toolName;
}

QString AgentToolbox::activity(const QString &toolName)
{
    const AgentToolDescriptor *row = descriptor(toolName);
    return row ? row->activity.get() : QStringLiteral("Working");
}

// Answers with the working directory and then one line for each object: its name, its classes
// joined by slashes and, where known, its dimensions, size and summary. An object fit of classes
// glm and lm begins its line with "fit: glm/lm".
void AgentToolbox::listWorkspace(const MCPToolCompletion &done)
{
    if (!context()) {
        done(MCPToolResult::error(QStringLiteral("No workspace.")));
        return;
    }
    const QList<REnvObject> &objects = context()->environment();
    if (objects.isEmpty()) {
        done(MCPToolResult::text(QStringLiteral("The global environment is empty.")));
        return;
    }
    // Each size worded once, every line's length counted, and the text
    // written at its whole size in one go: with 10,000 objects, the locale's
    // size formatting and then the text growing piece by piece were most of
    // the call.
    const QLocale locale;
    const QString separator = QStringLiteral(" \u00B7 ");
    // A node map: each line points at its size's words, which a QHash
    // would move as it grows.
    std::unordered_map<double, std::optional<QString>> sizes;
    struct Extras {
        std::optional<QString> dimensions;
        const QString *size = nullptr;
    };
    // Runs parallel to objects: the entry at an index belongs to the object at that index.
    std::vector<Extras> extras(size_t(objects.size()));
    const QString head = QStringLiteral("Working directory: ") + context()->workingDirectory();
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const REnvObject &object = objects.at(i);
        Extras &extra = extras[size_t(i)];
        extra.dimensions = object.dimensionText(locale);
        if (object.size) {
            // Objects of equal size share one entry. An entry may hold no text, and that is
            // remembered too, so the size is not formatted again.
            auto size = sizes.find(*object.size);
            if (size == sizes.end())
                size = sizes.emplace(*object.size, object.sizeText(locale)).first;
            if (size->second)
                extra.size = &*size->second;
        }
    }
    // One layout, run twice: once to count the text's length, once to
    // write it.
    const auto layOut = [&](const auto &put) {
        put(head);
        for (qsizetype i = 0; i < objects.size(); ++i) {
            const REnvObject &object = objects.at(i);
            const Extras &extra = extras[size_t(i)];
            put(u"\n");
            put(object.name);
            put(u": ");
            for (qsizetype k = 0; k < object.classes.size(); ++k) {
                if (k > 0)
                    put(u"/");
                put(object.classes.at(k));
            }
            if (extra.dimensions) {
                put(separator);
                put(*extra.dimensions);
            }
            if (extra.size) {
                put(separator);
                put(*extra.size);
            }
            if (object.summary && !object.summary->isEmpty()) {
                put(separator);
                put(*object.summary);
            }
        }
    };
    qsizetype length = 0;
    layOut([&length](QStringView piece) { length += piece.size(); });
    // The characters start out undefined, and the second pass has to fill every one of them. A
    // piece put only in that pass would be written past the end.
    QString text(length, Qt::Uninitialized);
    QChar *out = text.data();
    layOut([&out](QStringView piece) {
        std::copy(piece.cbegin(), piece.cend(), out);
        out += piece.size();
    });
    Q_ASSERT(out == text.constData() + text.size());
    done(MCPToolResult::text(text));
}

// For a limit of 1400, an image of 2800 by 2100 gets the scale 0.5 and comes out as 1400 by 1050,
// while one of 800 by 600 keeps its size because the scale is capped at 1.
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
    // A very thin image can lose its short side: 10000 by 1 at a limit of 1400 gives a height of
    // 0.14, which rounds to 0, so there is no picture to send.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    QImage bitmap(int(width), int(height), QImage::Format_ARGB32);
    if (bitmap.isNull())
        return std::nullopt;
    // A new QImage has undefined pixels, and transparent parts of the source would otherwise show
    // them.
    bitmap.fill(Qt::white);
    {
        // The block ends the painter before the bitmap is encoded.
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
    // The call is optional: with one the text begins "Error in f(x): ", without it "Error: ",
    // followed by the message.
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
