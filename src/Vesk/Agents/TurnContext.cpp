/*
 * Assembles the content of one user turn: image blocks first, then a single text block with the
 * session summary and the attachments in a vesk_context element, followed by the user's words.
 * build() sets up a shared Build and proceed() works through its attachments in order. When one
 * needs an answer from R or a plot drawn, proceed() returns and the callback enters it again with
 * the same Build. Whatever must survive such a pause therefore lives in Build, not in local
 * variables.
 */
#include "Agents/TurnContext.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentToolbox.h"
#include "Console/ConsoleModel.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "R/RArgument.h"
#include "R/REnvObject.h"

#include <QObject>
#include <QSet>

namespace vesk {

// The state of one turn under construction, kept alive by the shared pointer that a pending
// callback holds. The front of `remaining` is the next attachment to handle, and images are
// collected apart from the text so that they can go ahead of it.
struct TurnContext::Build {
    QString context;
    Turn images;
    QList<AgentAttachment> remaining;
    // The plot pages R was asked to draw for this turn.
    QSet<qint64> drawn;
    QString text;
    std::function<void(const Turn &)> done;
};

// The callbacks in proceed() capture this object as a plain pointer, with the owner as their
// context, so it has to live for as long as a reply may still arrive.
TurnContext::TurnContext(QObject &owner, std::shared_ptr<const AgentContext> context, QPointer<AgentHub> hub)
    : m_owner(owner), m_context(std::move(context)), m_hub(std::move(hub))
{
}

// The summary is taken once, before any attachment is handled. With no attachments, or only code
// and errors, `done` runs before build() returns; an object or a plot may delay it, so callers
// must cope with both.
void TurnContext::build(const QString &text, const QList<AgentAttachment> &attachments,
                        std::function<void(const Turn &)> done)
{
    auto build = std::make_shared<Build>();
    build->context = sessionSummary();
    build->remaining = attachments;
    build->text = text;
    build->done = std::move(done);
    proceed(build);
}

void TurnContext::proceed(const std::shared_ptr<Build> &build)
{
    while (!build->remaining.isEmpty()) {
        // Taken out as a copy, so the pointers from get_if below stay valid for the whole pass
        // although the list has changed.
        const AgentAttachment attachment = build->remaining.takeFirst();
        if (const auto *code = std::get_if<AgentAttachment::Code>(&attachment.kind)) {
            build->context += QStringLiteral("\n\nAttached code from ") + code->source + QStringLiteral(":\n```r\n")
                + code->code + QStringLiteral("\n```");
        } else if (const auto *object = std::get_if<AgentAttachment::Object>(&attachment.kind)) {
            build->context += QStringLiteral("\n\nAttached object `") + object->name + u'`';
            const AgentContext *context = this->context();
            // Without a session the object is still named, closed with a full stop in place of its
            // structure. A failed request below ends the same way, so neither stops the turn.
            if (!context) {
                build->context += u'.';
                continue;
            }
            context->session.request(
                QStringLiteral("inspect"), {RArgument(object->name)}, {}, &m_owner,
                [this, build](const Result<JSONValue> &reply) {
                    if (!reply) {
                        build->context += u'.';
                    } else {
                        build->context += QStringLiteral(":\n");
                        if (const std::optional<QString> str = (*reply)["str"].string())
                            build->context += *str;
                    }
                    // Goes on with the next attachment whether or not the request succeeded;
                    // without this call the turn would never reach `done`.
                    proceed(build);
                });
            return;
        } else if (const auto *plot = std::get_if<AgentAttachment::Plot>(&attachment.kind)) {
            // A plot that cannot be supplied is passed over without a word in the context, here
            // and at the two checks further down.
            if (!context() || !m_hub || !m_hub->host().plotFile)
                continue;
            // R recorded the page; its picture may still be to draw. The
            // attachment comes back once it is.
            if (context()->drawPlot && !build->drawn.contains(plot->page)) {
                // Page 3 is noted as drawn and put back at the front; on the next pass it is found
                // in `drawn` and goes on to its file. Without the note it would be requested
                // forever. Both steps come before drawPlot(), whose callback enters proceed()
                // again. The callback ignores the outcome, since the file lookup below shows
                // whether there is a picture.
                build->drawn.insert(plot->page);
                build->remaining.prepend(attachment);
                context()->drawPlot(plot->page, &m_owner, [this, build](bool) { proceed(build); });
                return;
            }
            const std::optional<QString> file = m_hub->host().plotFile(plot->page);
            if (!file)
                continue;
            const std::optional<QByteArray> png = AgentToolbox::pngData(*file, imageSize);
            if (!png)
                continue;
            // Added only once the PNG data is in hand, along with the line of text after it, so
            // the text does not mention an image that the turn lacks.
            build->images << JSONValue::object({
                {QStringLiteral("type"), QStringLiteral("image")},
                {QStringLiteral("source"), JSONValue::object({
                    {QStringLiteral("type"), QStringLiteral("base64")},
                    {QStringLiteral("media_type"), QStringLiteral("image/png")},
                    {QStringLiteral("data"), QString::fromLatin1(png->toBase64())},
                })},
            });
            build->context += QStringLiteral("\n\nAttached plot ") + QString::number(plot->page)
                + QStringLiteral(" (image above).");
        } else if (const auto *error = std::get_if<AgentAttachment::Error>(&attachment.kind)) {
            build->context += QStringLiteral("\n\nAttached error:\n") + AgentToolbox::describe(error->info);
            if (error->code)
                build->context += QStringLiteral("\nCode that failed:\n```r\n") + *error->code + QStringLiteral("\n```");
        }
    }
    // Stands in for the user's words when only attachments were sent, so the turn still ends with
    // a request.
    const QString body = build->text.isEmpty() ? QStringLiteral("Please look at the attached context.") : build->text;
    // The images start the list and the text is appended last, which is what makes "image above"
    // true.
    Turn turn = build->images;
    turn << JSONValue::object({
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("text"),
         QStringLiteral("<vesk_context>\n") + build->context + QStringLiteral("\n</vesk_context>\n\n") + body},
    });
    build->done(turn);
}

QString TurnContext::sessionSummary() const
{
    const AgentContext *context = this->context();
    if (!context)
        return QString();
    QStringList lines;
    // There is no info until R has reported itself; the version then reads "starting".
    const std::optional<RInfo> &info = context->session.info();
    lines << QStringLiteral("R: ") + (info ? info->version : QStringLiteral("starting"))
            + QStringLiteral(" \u00B7 working directory: ") + context->workingDirectory();

    const QList<REnvObject> &objects = context->environment();
    if (objects.isEmpty()) {
        lines << QStringLiteral("Workspace: empty");
    } else {
        QStringList listed;
        for (qsizetype i = 0; i < objects.size() && i < objectLimit; ++i) {
            const REnvObject &object = objects.at(i);
            // The first class is preferred and the type is the fallback: an object `x` with no
            // classes, type "integer" and no dimensions is listed as "x (integer)".
            QString kind = !object.classes.isEmpty() ? object.classes.first() : object.type.value_or(QString());
            if (const std::optional<QString> dimensions = object.dimensionText())
                kind += u' ' + *dimensions;
            listed << object.name + QStringLiteral(" (") + kind + u')';
        }
        QString line = QStringLiteral("Workspace: ") + listed.join(QStringLiteral(", "));
        // The ellipsis appears only when objects were left out; exactly objectLimit objects are
        // listed without it.
        if (objects.size() > objectLimit)
            line += QStringLiteral(", \u2026");
        lines << line;
    }

    if (const std::optional<OpenItem> selected = context->documents.selected(); selected && selected->isScript()) {
        const std::shared_ptr<EditorDocument> &script = selected->script();
        CodeEditorController &controller = script->controller();
        QString line = QStringLiteral("Active script: ") + script->title() + QStringLiteral(", cursor line ")
            + QString::number(controller.cursorLine());
        if (EditorSession *session = controller.session()) {
            const TextRange range = session->selection();
            const QString selection = session->text().mid(range.location, range.length);
            // The count is the number of pieces between newlines, so "a\nb" gives 2. The check for
            // an empty selection is needed because splitting an empty string still gives one
            // piece.
            if (!selection.isEmpty())
                line += QStringLiteral(", ") + QString::number(selection.split(u'\n').size())
                    + QStringLiteral(" selected line(s)");
        }
        lines << line;
    }

    if (const QStringList packages = context->attachedPackages(); !packages.isEmpty())
        lines << QStringLiteral("Attached packages: ") + packages.join(QStringLiteral(", "));
    // The host may offer no currentPlot function, and calling an empty std::function throws, so it
    // is tested before the call. A pair of 2 and 5 reads "2 of 5".
    if (m_hub && m_hub->host().currentPlot) {
        if (const std::optional<std::pair<qint64, qint64>> plot = m_hub->host().currentPlot())
            lines << QStringLiteral("Current plot: ") + QString::number(plot->first) + QStringLiteral(" of ")
                    + QString::number(plot->second);
    }
    if (const std::optional<RErrorInfo> error = context->console.lastError())
        lines << QStringLiteral("Most recent error: ") + error->message;
    return lines.join(u'\n');
}

} // namespace vesk
