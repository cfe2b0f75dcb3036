#pragma once

#include "Documents/SessionState.h"
#include "Result.h"

#include <QString>

namespace vesk {

// The application's data folder and the writers of autosave copies and
// session files. Folders are computed once, on first use, and created only
// by the writer that writes into them; every write replaces its file
// atomically (AtomicFile), so a reader never sees half a file and a failed
// write leaves the last good copy. Files are the user's own (0600, in
// folders 0700).
namespace AutosaveStore {

// The application's own data folder (the platform's application data
// location); "History" and "Agents" also live here, kept by their owners.
QString base();
QString autosaves();
QString sessions();
// One archive folder per session key lives below it.
QString conversations();
// The session keys' locks (SessionLock): which process owns each.
QString locks();
// The records of replacements under way (ReplaceJournal).
QString replacements();

// The session file of a key: sessions()/<key>.json.
QString sessionFilePath(const QString &key);

// Writes `text` as UTF-8 (no mark, breaks as held) to autosaves()/name;
// fails, touching nothing, for a name that is not an autosave name, and
// when the folder or file cannot be written (the cause in words).
Result<void> write(const QString &text, const QString &name);
// Writes the encoded state to the key's session file; a key that could
// name another file, or a state that does not encode, writes nothing.
Result<void> writeSession(const SessionState &state, const QString &key);
// Deletes autosaves()/name when `name` is an autosave name; a name read from
// a session file can reach no other file. A missing file is no failure.
void remove(const QString &name);

} // namespace AutosaveStore
} // namespace vesk
