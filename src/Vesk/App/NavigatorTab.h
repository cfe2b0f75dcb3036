#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// The tabs of the left-hand navigator. The declaration order is the order
// of the tab bar and of the menu's shortcuts.
enum class NavigatorTab { Files, Workspace, Packages, History, Debug, Find };

namespace NavigatorTabs {
QList<NavigatorTab> all();
QString rawValue(NavigatorTab tab);
QString title(NavigatorTab tab);
// The symbol name of the tab's icon, and of its icon while selected: the
// filled variant, except for Find, which has none.
QString symbol(NavigatorTab tab);
QString selectedSymbol(NavigatorTab tab);
// Exact raw values only: the title "Files" is not "files".
std::optional<NavigatorTab> fromRawValue(const QString &raw);
} // namespace NavigatorTabs

} // namespace vesk
