#pragma once

#include "Keys/NavigatorTab.h"

#include <functional>

class QObject;
class QWidget;

namespace vesk {

class Workspace;

// The navigator's table from a tab to what the view shows for it: its
// pane, whether the filter bar follows it, and when its button alerts. One
// row per tab (NavigatorTabs holds the rest of the tab); a row without a
// field does not compile.
namespace NavigatorPanes {

struct Pane {
    // Made anew each time the tab is shown.
    using Make = QWidget *(*)(Workspace &, QWidget *parent);
    // Whether the tab's button is drawn alerting.
    using Alert = bool (*)(Workspace &);
    // Calls `changed` in `context` whenever the alert may change.
    using FollowAlert = void (*)(Workspace &, QObject *context, const std::function<void()> &changed);

    constexpr Pane(NavigatorTab tab, Make make, bool filterBar, Alert alert, FollowAlert followAlert)
        : tab(tab), make(make), filterBar(filterBar), alert(alert), followAlert(followAlert)
    {
    }

    NavigatorTab tab;
    Make make;
    bool filterBar;
    // Both none for a tab that never alerts.
    Alert alert;
    FollowAlert followAlert;
};

const Pane &pane(NavigatorTab tab);

} // namespace NavigatorPanes
} // namespace vesk
