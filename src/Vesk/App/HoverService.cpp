#include "App/HoverService.h"

#include "GuardedContinuation.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "R/EnvironmentListing.h"
#include "R/RLiteral.h"
#include "R/RSession.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace vesk {

namespace {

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

} // namespace

HoverService::HoverService(RSession &session, DocumentStore &documents, EnvironmentListing &environment, Host host,
                           QObject *parent)
    : QObject(parent), m_session(session), m_documents(documents), m_environment(environment),
      m_host(std::move(host))
{
    // A new revision is a new state of R's: what was said about names may
    // no longer hold.
    connect(&m_environment, &EnvironmentListing::stateRevisionChanged, this, [this] { m_cache.clear(); });
}

void HoverService::hover(const QString &token, const std::optional<QString> &qualifier, QObject *context,
                         std::function<void(std::optional<HoverInfo>)> reply)
{
    if (const HoverInfo *cached = m_cache.find(qualifier, token)) {
        reply(*cached);
        return;
    }
    // Also in the browser, whose names are looked up in the global
    // environment all the same.
    if (!m_session.runsNoUserCode() && m_session.status().kind() != RSession::Status::Kind::Debugging) {
        reply(std::nullopt);
        return;
    }
    QPointer<HoverService> self(this);
    const qint64 revision = m_environment.stateRevision();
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
                          if (info && self && self->m_environment.stateRevision() == revision)
                              self->m_cache.insert(qualifier, token, *info);
                          reply(std::move(info));
                      });
}

void HoverService::jumpToDefinition(const HoverRequest &request)
{
    hover(request.token, request.qualifier, this, guarded(this, [this, request](std::optional<HoverInfo> info) {
        if (!info) {
            m_host.showHelp(request.token, std::nullopt);
            return;
        }
        switch (info->kind) {
        case HoverInfo::Kind::object:
            // A model or another object of a class of its own has no table
            // to show: its class's help says what it is.
            if (!info->table && info->classTopic) {
                m_host.showHelp(*info->classTopic, info->classPackage);
                break;
            }
            m_documents.openData(RLiteral::name(info->title), info->title);
            break;
        case HoverInfo::Kind::column:
            if (request.qualifier)
                m_documents.openData(*request.qualifier, *request.qualifier);
            break;
        case HoverInfo::Kind::function:
            // The user's own function goes to where it was written.
            if (!info->package) {
                revealDefinition(request.token, info->title, info->helpPackage());
                break;
            }
            m_host.showHelp(info->title, info->helpPackage());
            break;
        case HoverInfo::Kind::topic: m_host.showHelp(info->title, info->helpPackage()); break;
        case HoverInfo::Kind::package: m_host.showPackageDocumentation(info->title); break;
        }
    }));
}

// A function of the user's: the line R read it from when its source
// reference names a file, else its help page as for any other function.
void HoverService::revealDefinition(const QString &token, const QString &topic, const std::optional<QString> &package)
{
    m_session.request(QStringLiteral("definition"), {RArgument(token)}, {}, this,
                      guarded(this, [this, topic, package](const Result<JSONValue> &answer) {
                          const std::optional<QString> file =
                              answer.has_value() ? (*answer)["file"].string() : std::nullopt;
                          const std::optional<double> line =
                              answer.has_value() ? (*answer)["line"].number() : std::nullopt;
                          if (file && line && *line >= 1 && canReveal(m_documents, *file))
                              m_documents.reveal(*file, qint64(*line), true);
                          else
                              m_host.showHelp(topic, package);
                      }));
}

} // namespace vesk
