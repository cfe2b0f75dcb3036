#pragma once

#include "R/RouteEvents.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vesk {

class HelpModel;

// Where R's browse and viewer requests go: the help pane, the viewer pane,
// the desktop's browser, mail or PDF program, or nowhere with a note in the
// console. Takes R's Browse and Viewer events. Main thread only.
class BrowseRouter : public QObject {
    Q_OBJECT
public:
    enum class Target { Help, HelpPath, Viewer, Desktop, Note };
    struct Route {
        Target target = Target::Note;
        // HelpPath: R's help server page, path and query still encoded.
        QString path;
        std::optional<QString> query;
    };

    // What the router needs of the window; each call may be left empty.
    struct Host {
        RouteEvents route;
        // Shows the page in the viewer pane and brings the pane forward.
        std::function<void(const QUrl &url)> showInViewer;
        // The desktop's program for the URL.
        std::function<void(const QUrl &url)> openURL;
        // A note in the window's console.
        std::function<void(const QString &text)> note;
    };

    BrowseRouter(HelpModel &help, Host host, QObject *parent = nullptr);

    // First matching rule wins; scheme and host are compared exactly for
    // the help pages, the web schemes and extensions ignoring case.
    static Route route(const QUrl &url);
    static QString noteText(const QUrl &url);
    // Whether a viewer page lives only as long as the R session: a file in
    // R's temporary folder or a page of a server on this machine.
    static bool isServedByR(const QUrl &url);

    // A browse request: routed as above.
    void openBrowse(const QUrl &url);

private:
    HelpModel &m_help;
    Host m_host;
};

} // namespace vesk
