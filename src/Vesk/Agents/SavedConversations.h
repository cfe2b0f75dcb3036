#pragma once

#include "Agents/AgentEntry.h"
#include "Agents/StoredConversation.h"

#include <QList>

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

// The saved rows of a live transcript. While a reply is still coming (the
// conversation is busy and its last row is no user message) they end with
// the line that says the reply was cut: should Vesk end before the reply
// does (a crash, a kill), the record says so. The next save after the turn
// has ended drops the line again.
QList<StoredConversation::Entry> stored(const QList<AgentEntry> &entries, bool busy);
QList<AgentEntry> restored(const QList<StoredConversation::Entry> &entries, bool plotsKept);

} // namespace vesk::SavedConversations
