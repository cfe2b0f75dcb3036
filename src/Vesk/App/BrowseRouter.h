#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

class Workspace;

// Where R's browse and viewer requests go: the help pane, the viewer pane,
// the desktop's browser, mail or PDF program, or nowhere with a note in the
// console. Takes the workspace's Browse and Viewer events. Main thread only.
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

    explicit BrowseRouter(Workspace &workspace);

    // First matching rule wins; scheme and host are compared exactly for
    // the help pages, the web schemes and extensions ignoring case.
    static Route route(const QUrl &url);
    static QString noteText(const QUrl &url);

    // A browse request: routed as above.
    void openBrowse(const QUrl &url);

private:
    void showHelpTab();

    Workspace &m_workspace;
};

} // namespace vesk
