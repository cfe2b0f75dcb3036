#pragma once

#include "Editor/CodeLanguage.h"
#include "R/RSession.h"

#include <QString>

#include <optional>
#include <ostream>

namespace vesk {

class Workspace;

// What the menu bar's enabled states, changing titles and check marks read
// of a window, and the rules that turn it into them. Items are named as
// their actions are (the QAction's objectName); an item without a rule is
// enabled and keeps its title.
struct MenuState {
    enum class Tab : quint8 { none, script, data };

    RSession::Status::Kind status = RSession::Status::Kind::NotStarted;
    bool isExecuting = false;
    Tab tab = Tab::none;
    // Of the selected script.
    CodeLanguage language = CodeLanguage::r;
    bool scriptHasFile = false;
    bool hasLastError = false;
    bool debugOnError = false;
    bool hasSelectedPlot = false;
    bool showsAssistant = false;

    static MenuState of(Workspace &workspace);

    // R runs: idle, busy, waiting for input or in the debugger.
    bool hasR() const;
    bool isEnabled(const QString &item) const;
    // The item's title where it depends on the state; none otherwise.
    std::optional<QString> title(const QString &item) const;
    // The check mark of a toggle; none for other items.
    std::optional<bool> isChecked(const QString &item) const;

    friend bool operator==(const MenuState &, const MenuState &) = default;
};

void PrintTo(const MenuState &state, std::ostream *os);

} // namespace vesk
