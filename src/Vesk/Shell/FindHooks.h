#pragma once

namespace vesk {

struct WorkspaceHooks;

// Find in files as the window calls on it from outside: the search again
// after the window's project changed.
namespace FindHooks {

void install(WorkspaceHooks &hooks);

} // namespace FindHooks

} // namespace vesk
