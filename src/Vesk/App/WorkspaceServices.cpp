// The small questions editors and panes ask the live R session: what
// completes the text being typed and a function's signature.
#include "App/Workspace.h"

#include "App/HoverCache.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/HelpModel.h"
#include "R/RLiteral.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace vesk {

namespace {

// R is idle for the editors when it runs no code of the user's: its status
// is idle, or busy with nothing executing or queued, which is a kernel
// request of ours in flight (a parse check, another hint) that R answers
// at once; the new request waits behind it.
bool isIdle(const RSession &session)
{
    switch (session.status().kind()) {
    case RSession::Status::Kind::Idle: return true;
    case RSession::Status::Kind::Busy: return !session.isExecuting() && session.queuedExecutions() == 0;
    default: return false;
    }
}

// Whether DocumentStore::reveal() finds `file`: an open script of that path
// or title, or a file on disk.
bool canReveal(DocumentStore &documents, const QString &file)
{
    const QString path = QUrl::fromLocalFile(file).toLocalFile();
    for (const std::shared_ptr<EditorDocument> &document : documents.scripts()) {
        if ((document->url() && document->path() == path) || document->title() == file)
            return true;
    }
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile();
}

// A function of the user's: the line R read it from when its source
// reference names a file, else its help page as for any other function.
void revealDefinition(Workspace &workspace, const QString &token, const QString &topic,
                      const std::optional<QString> &package)
{
    QPointer<Workspace> self(&workspace);
    workspace.session().request(
        QStringLiteral("definition"), {RArgument(token)}, {}, &workspace,
        [self, topic, package](const Result<JSONValue> &answer) {
            if (!self)
                return;
            const std::optional<QString> file = answer.has_value() ? (*answer)["file"].string() : std::nullopt;
            const std::optional<double> line = answer.has_value() ? (*answer)["line"].number() : std::nullopt;
            if (file && line && *line >= 1 && canReveal(self->documents(), *file))
                self->documents().reveal(*file, qint64(*line));
            else
                self->help().showTopic(topic, package);
        });
}

std::optional<CompletionResult> completionFrom(const JSONValue &reply)
{
    const JSONValue::Array *elements = reply["items"].array();
    if (!elements)
        return std::nullopt;
    CompletionResult result;
    result.token = reply["token"].string().value_or(QString());
    for (const JSONValue &element : *elements) {
        const std::optional<QString> text = element["text"].string();
        if (!text)
            continue;
        result.items.append({*text, CompletionItem::kindOrOther(element["kind"].string()), std::nullopt});
    }
    return result;
}

} // namespace

void Workspace::complete(const QString &line, QObject *context,
                         std::function<void(std::optional<CompletionResult>)> reply)
{
    // No completion while R runs code, waits for input, debugs or is down.
    if (!isIdle(m_session)) {
        reply(std::nullopt);
        return;
    }
    m_session.request(QStringLiteral("complete"), {RArgument(line)}, {}, context,
                      [reply = std::move(reply)](const Result<JSONValue> &answer) {
                          reply(answer.has_value() ? completionFrom(*answer) : std::nullopt);
                      });
}

void Workspace::signature(const QString &name, QObject *context, std::function<void(std::optional<QString>)> reply)
{
    if (!isIdle(m_session)) {
        reply(std::nullopt);
        return;
    }
    m_session.request(QStringLiteral("signature"), {RArgument(name)}, {}, context,
                      [reply = std::move(reply)](const Result<JSONValue> &answer) {
                          reply(answer.has_value() ? (*answer)["signature"].string() : std::nullopt);
                      });
}

HoverCache &Workspace::hoverCache()
{
    if (!m_hoverCache)
        m_hoverCache = std::make_unique<HoverCache>();
    return *m_hoverCache;
}

void Workspace::hover(const QString &token, const std::optional<QString> &qualifier, QObject *context,
                      std::function<void(std::optional<HoverInfo>)> reply)
{
    if (const HoverInfo *cached = hoverCache().find(qualifier, token)) {
        reply(*cached);
        return;
    }
    // Also in the browser, whose names are looked up in the global
    // environment all the same.
    if (!isIdle(m_session) && m_session.status().kind() != RSession::Status::Kind::Debugging) {
        reply(std::nullopt);
        return;
    }
    QPointer<Workspace> self(this);
    const qint64 revision = m_stateRevision;
    m_session.request(QStringLiteral("hover"), {RArgument(token)},
                      {{QStringLiteral("qualifier"), qualifier ? RArgument(*qualifier) : RArgument::null()}}, context,
                      [self, token, qualifier, revision, reply = std::move(reply)](const Result<JSONValue> &answer) {
                          std::optional<HoverInfo> info =
                              answer.has_value() ? HoverInfo::fromJSON(*answer) : std::nullopt;
                          if (info && info->kind == HoverInfo::Kind::column) {
                              info->parentObject = qualifier;
                              info->columnName = token;
                          }
                          // An answer about an environment that has changed since
                          // is shown but not kept.
                          if (info && self && self->m_stateRevision == revision)
                              self->hoverCache().insert(qualifier, token, *info);
                          reply(std::move(info));
                      });
}

void Workspace::jumpToDefinition(const HoverRequest &request)
{
    QPointer<Workspace> self(this);
    hover(request.token, request.qualifier, this, [self, request](std::optional<HoverInfo> info) {
        if (!self)
            return;
        if (!info) {
            self->help().showTopic(request.token, std::nullopt);
            return;
        }
        switch (info->kind) {
        case HoverInfo::Kind::object:
            self->documents().openData(RLiteral::name(info->title), info->title);
            break;
        case HoverInfo::Kind::column:
            if (request.qualifier)
                self->documents().openData(*request.qualifier, *request.qualifier);
            break;
        case HoverInfo::Kind::function:
            // The user's own function goes to where it was written.
            if (!info->package) {
                revealDefinition(*self, request.token, info->title, info->helpPackage());
                break;
            }
            self->help().showTopic(info->title, info->helpPackage());
            break;
        case HoverInfo::Kind::topic: self->help().showTopic(info->title, info->helpPackage()); break;
        case HoverInfo::Kind::package: self->help().showPackageDocumentation(info->title); break;
        }
    });
}

} // namespace vesk
