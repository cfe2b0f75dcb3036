#pragma once

#include "App/NavigatorTab.h"
#include "Keys/KeyCommand.h"

#include <QList>

#include <functional>

class QWidget;

namespace vesk {

class Workspace;

// The navigator's one table from a tab to the pane it shows. A tab is in
// the tab bar, the View menu and the command palette once its pane is here.
namespace NavigatorPanes {

struct Pane {
    NavigatorTab tab;
    // Made anew each time the tab is shown.
    std::function<QWidget *(Workspace &, QWidget *parent)> make;
    // Whether the filter bar follows the pane.
    bool filterBar = false;
};

// In the tabs' order.
const QList<Pane> &table();
QList<NavigatorTab> tabs();
const Pane *find(NavigatorTab tab);
// The tab whose pane the column shows while `selected` is the selected
// tab: itself when it has a pane, else Files.
NavigatorTab shown(NavigatorTab selected);
// The View menu's command that selects the tab.
KeyCommand command(NavigatorTab tab);

} // namespace NavigatorPanes
} // namespace vesk
