#pragma once

#include "R/RErrorInfo.h"
#include "Views/Palette/PaletteItem.h"

#include <QList>

#include <memory>
#include <optional>

namespace vesk {

class EditorDocument;
class Workspace;

// The command palette's own table of commands, for the window's state now:
// rows that need a selected script, a last error or a selected plot are
// there exactly while it holds. The table order is the display order (an
// empty query shows its first rows). It does not read the menus. Main
// thread only.
namespace PaletteCommands {

// What the rows depend on, read once for each table.
struct Context {
    // The selected tab's script; none for a data tab or no tab.
    std::shared_ptr<EditorDocument> script;
    std::optional<RErrorInfo> lastError;
    // The plot page the plots pane shows.
    std::optional<int> selectedPlot;
};

Context context(Workspace &workspace);

// New rows with new ids. Each action captures the workspace (and what made
// its row appear) and does nothing once the workspace is gone.
QList<PaletteItem> items(Workspace &workspace);
QList<PaletteItem> items(Workspace &workspace, const Context &context);

} // namespace PaletteCommands
} // namespace vesk
