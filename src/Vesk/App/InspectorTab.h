#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// The tabs of the right-hand inspector. The declaration order is the order
// of the tab bar and of the menu's shortcuts.
enum class InspectorTab { Plots, Help, Viewer };

namespace InspectorTabs {
QList<InspectorTab> all();
QString rawValue(InspectorTab tab);
QString title(InspectorTab tab);
// The symbol name of the tab's icon.
QString symbol(InspectorTab tab);
// Exact raw values only: the title "Plots" is not "plots".
std::optional<InspectorTab> fromRawValue(const QString &raw);
} // namespace InspectorTabs

} // namespace vesk
