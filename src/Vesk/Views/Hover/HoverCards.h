#pragma once

#include "Editor/EditorHooks.h"

#include <functional>

namespace vesk {

class Workspace;
struct WorkspaceHooks;

// The hover cards of a window's code editors: the provider that turns a
// hovered name into a card about what R knows of it, and the installer
// that gives every window's editors the provider, Ctrl-click to the
// definition and the hover controller.
namespace HoverCards {

// The content of the hover panel for `request`: nothing when R knows
// nothing or cannot be asked now.
void content(Workspace &workspace, const HoverRequest &request, QObject *context, EditorHooks::Reply<HoverContent> reply);

// Fills the hooks and registers the editors' hover controller, which
// reads its delay in milliseconds through `hoverDelay` at every move.
void install(WorkspaceHooks &hooks, std::function<qint64()> hoverDelay);

} // namespace HoverCards

} // namespace vesk
