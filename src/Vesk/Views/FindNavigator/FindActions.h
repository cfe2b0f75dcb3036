#pragma once

namespace vesk {

class Workspace;

// The window's ways of bringing Find in Files forward, shared by the menus
// and the palette. Main thread only.
namespace FindActions {

// The Find tab with the column shown, the replace field too with
// `replace`; the selected script's one-line selection becomes the query.
void showFindInFiles(Workspace &workspace, bool replace);

} // namespace FindActions
} // namespace vesk
