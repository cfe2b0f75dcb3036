#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

class QDateTime;

namespace vesk {

// The desktop's trash (freedesktop.org): the user's own under the data
// folder, or the `.Trash-UID` of another mount.
namespace FileTrash {

// Moves the file or folder to the trash on its own device (the user's, or
// the mount's) with the entry that puts it back; the path it has there.
Result<QString> moveToTrash(const QString &path);

// A trash entry (".trashinfo") for the original path (absolute in the
// user's trash, relative to a mount's top folder in its trash), deleted at
// the local time given: the path percent-encoded as the format asks.
QByteArray trashInfo(const QString &originalPath, const QDateTime &deleted);

// The data folder the user's trash lives in, made when it is missing
// (with mode 0700, as the base-directory rules ask).
Result<void> ensureDataFolder();

} // namespace FileTrash
} // namespace vesk
