/*
 * Fills the searchAgain hook with a lambda that captures nothing and searches in whichever
 * workspace it is handed.
 */
#include "Shell/FindHooks.h"

#include "App/Workspace.h"
#include "App/WorkspaceHooks.h"
#include "Panes/FindModel.h"

namespace vesk {

void FindHooks::install(WorkspaceHooks &hooks)
{
    hooks.searchAgain = [](Workspace &workspace) { workspace.find().search(0); };
}

} // namespace vesk
