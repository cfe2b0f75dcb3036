/*
 * Decides where a page that R wants shown should open, and hands it over. Browse events go through
 * route(), which only sorts the URL by scheme, host, path and extension, and then openBrowse(),
 * which acts on the answer. Viewer events skip the rules and go straight to the viewer pane. The
 * router keeps no state between requests.
 */
#include "App/BrowseRouter.h"

#include "Panes/HelpModel.h"

#include <QFileInfo>

namespace vesk {

BrowseRouter::BrowseRouter(HelpModel &help, Host host, QObject *parent)
    : QObject(parent), m_help(help), m_host(std::move(host))
{
    m_host.route(SessionEvent::Kind::Browse, this, [this](const SessionEvent &event) {
        if (const auto *browse = event.get<SessionEvent::Browse>())
            openBrowse(browse->url);
    });
    m_host.route(SessionEvent::Kind::Viewer, this, [this](const SessionEvent &event) {
        const auto *viewer = event.get<SessionEvent::Viewer>();
        if (viewer && m_host.showInViewer)
            m_host.showInViewer(viewer->url);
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
        // A localhost page /library/stats/html/lm.html?a=1 gives that path and the query a=1,
        // while /app on the same host matches no prefix and goes to the viewer. The port plays no
        // part.
        const QString path = url.path(QUrl::FullyEncoded);
        for (const char *prefix : {"/library/", "/doc/", "/session/"}) {
            if (path.startsWith(QLatin1String(prefix))) {
                Route help = only(Target::HelpPath);
                help.path = path;
                // Left unset without a question mark, which keeps no query apart from an empty
                // one.
                if (url.hasQuery())
                    help.query = url.query(QUrl::FullyEncoded);
                return help;
            }
        }
        return only(Target::Viewer);
    }
    // Stays empty for a web address, so a remote PDF is sorted by its scheme alone.
    const QString extension = url.isLocalFile() ? QFileInfo(url.path()).suffix().toLower() : QString();
    if (url.isLocalFile() && (extension == QLatin1String("html") || extension == QLatin1String("htm")))
        return only(Target::Viewer);
    const QString lower = scheme.toLower();
    if (lower == QLatin1String("http") || lower == QLatin1String("https") || lower == QLatin1String("mailto"))
        return only(Target::Desktop);
    if (url.isLocalFile() && extension == QLatin1String("pdf"))
        return only(Target::Desktop);
    // Reached by local files of other kinds, such as .csv, and by unlisted schemes such as ftp.
    return only(Target::Note);
}

bool BrowseRouter::isServedByR(const QUrl &url)
{
    // R names its session folder Rtmp plus random characters, so /tmp/RtmpAb12/index.html counts.
    if (url.isLocalFile())
        return url.path().contains(QStringLiteral("/Rtmp"));
    const QString host = url.host();
    return host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost");
}

QString BrowseRouter::noteText(const QUrl &url)
{
    return QStringLiteral("Not opened: ") + url.toString(QUrl::FullyEncoded) +
           QStringLiteral(". From R, Vesk opens only web pages, email links, and HTML or PDF files.");
}

void BrowseRouter::openBrowse(const QUrl &url)
{
    const Route to = route(url);
    switch (to.target) {
    case Target::Help:
        m_help.show(url);
        break;
    case Target::HelpPath:
        m_help.show(to.path, to.query);
        break;
    case Target::Viewer:
        // Calling an empty std::function throws, so a request with no handler is dropped here.
        if (m_host.showInViewer)
            m_host.showInViewer(url);
        break;
    case Target::Desktop:
        if (m_host.openURL)
            m_host.openURL(url);
        break;
    case Target::Note:
        if (m_host.note)
            m_host.note(noteText(url));
        break;
    }
}

} // namespace vesk
