#include "App/BrowseRouter.h"

#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Panes/HelpModel.h"

#include <QFileInfo>

namespace vesk {

BrowseRouter::BrowseRouter(Workspace &workspace) : m_workspace(workspace)
{
    workspace.routeEvents(SessionEvent::Kind::Browse, this, [this](const SessionEvent &event) {
        if (const auto *browse = event.get<SessionEvent::Browse>())
            openBrowse(browse->url);
    });
    workspace.routeEvents(SessionEvent::Kind::Viewer, this, [this](const SessionEvent &event) {
        if (const auto *viewer = event.get<SessionEvent::Viewer>())
            m_workspace.showInViewer(viewer->url);
    });
}

namespace {

BrowseRouter::Route only(BrowseRouter::Target target)
{
    BrowseRouter::Route route;
    route.target = target;
    return route;
}

} // namespace

BrowseRouter::Route BrowseRouter::route(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("rhelp"))
        return only(Target::Help);
    if (scheme == QLatin1String("http") &&
        (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost"))) {
        const QString path = url.path(QUrl::FullyEncoded);
        for (const char *prefix : {"/library/", "/doc/", "/session/"}) {
            if (path.startsWith(QLatin1String(prefix))) {
                Route help = only(Target::HelpPath);
                help.path = path;
                if (url.hasQuery())
                    help.query = url.query(QUrl::FullyEncoded);
                return help;
            }
        }
        return only(Target::Viewer);
    }
    const QString extension = url.isLocalFile() ? QFileInfo(url.path()).suffix().toLower() : QString();
    if (url.isLocalFile() && (extension == QLatin1String("html") || extension == QLatin1String("htm")))
        return only(Target::Viewer);
    const QString lower = scheme.toLower();
    if (lower == QLatin1String("http") || lower == QLatin1String("https") || lower == QLatin1String("mailto"))
        return only(Target::Desktop);
    if (url.isLocalFile() && extension == QLatin1String("pdf"))
        return only(Target::Desktop);
    return only(Target::Note);
}

QString BrowseRouter::noteText(const QUrl &url)
{
    return QStringLiteral("Not opened: ") + url.toString(QUrl::FullyEncoded) +
           QStringLiteral(". From R, Vesk opens only web pages, email links, and HTML or PDF files.");
}

void BrowseRouter::showHelpTab()
{
    m_workspace.viewState().setInspectorTab(InspectorTab::Help);
    m_workspace.viewState().setShowInspector(true);
}

void BrowseRouter::openBrowse(const QUrl &url)
{
    const Route to = route(url);
    switch (to.target) {
    case Target::Help:
        m_workspace.help().load(url);
        showHelpTab();
        break;
    case Target::HelpPath:
        m_workspace.help().open(to.path, to.query);
        showHelpTab();
        break;
    case Target::Viewer:
        m_workspace.showInViewer(url);
        break;
    case Target::Desktop:
        if (const auto &open = m_workspace.documents().platform().openURL)
            open(url);
        break;
    case Target::Note:
        m_workspace.console().note(noteText(url));
        break;
    }
}

} // namespace vesk
