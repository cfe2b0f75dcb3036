#pragma once

#include <QList>
#include <QString>

namespace vesk {

// The tabs of the left-hand navigator. The declaration order is the order
// of the tab bar and of the menu's shortcuts.
enum class NavigatorTab { Files, Workspace, Packages, History, Debug, Find };

namespace NavigatorTabs {
QList<NavigatorTab> all();
QString rawValue(NavigatorTab tab);
QString title(NavigatorTab tab);
} // namespace NavigatorTabs

} // namespace vesk
