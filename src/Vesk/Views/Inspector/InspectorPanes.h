#pragma once

#include "Keys/InspectorTab.h"

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace vesk {

class Workspace;

// The inspector's table from a tab to what the view shows for it: its pane
// and the badge on its button. One row per tab (InspectorTabs holds the
// rest of the tab); a row without a field does not compile.
namespace InspectorPanes {

struct Pane {
    // Made anew each time the tab is shown.
    using Make = QWidget *(*)(Workspace &, QWidget *parent);
    // The badge's text; empty shows none.
    using Badge = QString (*)(Workspace &);
    // Calls `changed` in `context` whenever the badge's text may change.
    using FollowBadge = void (*)(Workspace &, QObject *context, const std::function<void()> &changed);

    constexpr Pane(InspectorTab tab, Make make, Badge badge, FollowBadge followBadge)
        : tab(tab), make(make), badge(badge), followBadge(followBadge)
    {
    }

    InspectorTab tab;
    Make make;
    // Both none for a tab without a badge.
    Badge badge;
    FollowBadge followBadge;
};

const Pane &pane(InspectorTab tab);

} // namespace InspectorPanes
} // namespace vesk
