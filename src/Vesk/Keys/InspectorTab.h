#pragma once

#include "EnumeratorCheck.h"
#include "Keys/KeyCommand.h"

#include <QKeyCombination>
#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// The tabs of the right-hand inspector. The declaration order is the order
// of the tab bar and of the menu's shortcuts.
enum class InspectorTab : quint8 { Plots, Help, Viewer };

namespace InspectorTabs {

inline constexpr int count = int(InspectorTab::Viewer) + 1;
static_assert(isEnumeratorCount<InspectorTab, count>(), "count is the last tab + 1");

// What the tab bar, the View menu, the shortcut list, the palette and the
// key bindings know of a tab; its pane and badge are the view's
// (InspectorPanes). Every field is given: a row without one does not compile.
struct Descriptor {
    constexpr Descriptor(InspectorTab tab, const char *rawValue, const char *title, const char *symbol,
                         KeyCommand command, QKeyCombination key)
        : tab(tab), rawValue(rawValue), title(title), symbol(symbol), command(command), key(key)
    {
    }

    InspectorTab tab;
    // Kept in the window's saved state.
    const char *rawValue;
    const char *title;
    // The symbol name of the tab's icon.
    const char *symbol;
    // The View menu's command that selects the tab, and its key.
    KeyCommand command;
    QKeyCombination key;
};

const Descriptor &descriptor(InspectorTab tab);
QList<InspectorTab> all();
QString rawValue(InspectorTab tab);
QString title(InspectorTab tab);
QString symbol(InspectorTab tab);
KeyCommand command(InspectorTab tab);
// Exact raw values only: the title "Plots" is not "plots".
std::optional<InspectorTab> fromRawValue(const QString &raw);

} // namespace InspectorTabs

} // namespace vesk
