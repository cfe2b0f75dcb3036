#pragma once

namespace vesk {

struct WorkspaceHooks;

// What a window's scripts do beyond the window itself: the document
// session with its autosave, the run commands, Source and the toolbar's
// Run, the gutter's breakpoints and the syntax checker. The application
// fills these hooks once, for all its windows.
namespace ScriptHooks {

void install(WorkspaceHooks &hooks);

} // namespace ScriptHooks

} // namespace vesk
