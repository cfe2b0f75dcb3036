#pragma once

#include "Agents/AgentEntry.h"
#include "Agents/StoredConversation.h"

#include <optional>

namespace vesk::SavedConversations {

// The saved form of a live transcript row; absent for a thinking row.
// Entry and approval ids, attachment payloads and the plot pages of
// restored tool calls are not saved.
std::optional<StoredConversation::Entry> stored(const AgentEntry &entry);

// A live row rebuilt from its saved form, with a fresh id. `plotsKept` says
// whether the plot pages the saved tool calls name still exist in the
// session; when not, the calls lose their pages and are marked restored.
AgentEntry restored(const StoredConversation::Entry &entry, bool plotsKept);

} // namespace vesk::SavedConversations
