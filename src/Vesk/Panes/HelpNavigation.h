#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

// Where the help page may go: every navigation of the help web view is
// decided here, first matching rule wins. Pure; the page carries out the
// side effects.
namespace HelpNavigation {

enum class Action {
    Allow,
    // A clicked code page: approve this one request, then allow.
    AllowApproved,
    Cancel,
    // R's own loopback help server: shown in the pane through the help
    // scheme instead, with path and query still encoded.
    CancelAndOpenInHelp,
    // A web or mail link the user clicked: to the desktop.
    CancelAndOpenExternally,
};

struct Decision {
    Action action = Action::Cancel;
    QString path;
    std::optional<QString> query;
};

// `isClick`: a link the user activated, in the page or in a frame inside it;
// only one in the main frame counts as the user's.
Decision decide(const QUrl &url, bool isClick, bool isMainFrame);

} // namespace HelpNavigation

} // namespace vesk
