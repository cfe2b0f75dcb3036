#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::TemporaryLeftovers {

// The private files a run keeps in the shared temporary folder carry the id
// of the process that made them: "vesk-mcp-<pid>-<uuid>.json" (a tool
// server's address and bearer token), "vesk-kernel-<pid>-XXXXXX.R" and
// "vesk-inputrc-<pid>-XXXXXX". A run that was killed leaves them behind;
// the next start removes those whose process is gone.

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

} // namespace vesk::TemporaryLeftovers
