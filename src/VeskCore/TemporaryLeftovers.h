#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::TemporaryLeftovers {

// The private files a run keeps in the shared temporary folder carry the id
// of the process that made them: "vesk-mcp-<pid>-<uuid>.json" (a tool
// server's address and bearer token), "vesk-kernel-<pid>-XXXXXX.R" and
// "vesk-inputrc-<pid>-XXXXXX". A run that was killed leaves them behind;
// the next start removes those whose process is gone.

// Whether a process of that id exists, ours or another user's; an id that
// cannot be a process counts as existing, so nothing of it is removed.
bool processExists(qint64 pid);

// The file name for a new private file of this process: `prefix` ("mcp",
// "kernel", "inputrc", "rtmp"), this process's id, then `rest`.
QString name(const QString &prefix, const QString &rest);

// The owning process of a file named as above; none for any other name.
std::optional<qint64> owner(const QString &fileName);

// Removes, from `folder`, the files named as above that belong to this user
// and whose owning process no longer exists; returns their names. A process
// that exists but is not ours (EPERM) keeps its files, and so does a file
// that is not a regular file (for "rtmp": a folder).
QStringList sweep(const QString &folder);

// A write's temporary file beside its target (AtomicFile):
// ".<name>.vesk-<pid>-XXXXXX", hidden, with the writer's process id.
QByteArray writeName(const QByteArray &fileName, qint64 pid, const QByteArray &random);
// Removes, from `folder`, the temporary files of writes whose writer is
// gone: this user's regular files named as above whose process no longer
// exists, and those of the older form without a process id
// (".<name>.vesk-XXXXXX") that are a day old, which no write lasts.
// Returns their names.
QStringList sweepWrites(const QString &folder);
// The same in `root` and every folder below it (links not followed), for a
// project opened after a run was killed, and there the work folders of
// knits whose R is gone (".<document>-knit-<pid>-XXXX", beside the
// document, this user's); stops after `entryLimit` entries.
QStringList sweepWritesBelow(const QString &root, qsizetype entryLimit = 200'000);

} // namespace vesk::TemporaryLeftovers
