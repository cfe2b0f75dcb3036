#pragma once

#include "EnumeratorCheck.h"
#include "Keys/KeyCommand.h"

#include <QKeyCombination>
#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// The tabs of the left-hand navigator. The declaration order is the order
// of the tab bar and of the menu's shortcuts.
enum class NavigatorTab : quint8 { Files, Workspace, Packages, History, Debug, Find };

namespace NavigatorTabs {

inline constexpr int count = int(NavigatorTab::Find) + 1;
static_assert(isEnumeratorCount<NavigatorTab, count>(), "count is the last tab + 1");

// What the tab bar, the View menu, the shortcut list, the palette and the
// key bindings know of a tab; its pane, filter bar and alert are the
// view's (NavigatorPanes). Every field is given: a row without one does not
// compile.
struct Descriptor {
    constexpr Descriptor(NavigatorTab tab, const char *rawValue, const char *title, const char *symbol,
                         const char *selectedSymbol, KeyCommand command, QKeyCombination key)
        : tab(tab), rawValue(rawValue), title(title), symbol(symbol), selectedSymbol(selectedSymbol),
          command(command), key(key)
    {
    }

    NavigatorTab tab;
    // Kept in the window's saved state.
    const char *rawValue;
    const char *title;
    // The symbol names of the tab's icon, and of its icon while selected.
    const char *symbol;
    const char *selectedSymbol;
    // The View menu's command that selects the tab, and its key.
    KeyCommand command;
    QKeyCombination key;
};

const Descriptor &descriptor(NavigatorTab tab);
QList<NavigatorTab> all();
QString rawValue(NavigatorTab tab);
QString title(NavigatorTab tab);
QString symbol(NavigatorTab tab);
QString selectedSymbol(NavigatorTab tab);
KeyCommand command(NavigatorTab tab);
// Exact raw values only: the title "Files" is not "files".
std::optional<NavigatorTab> fromRawValue(const QString &raw);

} // namespace NavigatorTabs

} // namespace vesk
