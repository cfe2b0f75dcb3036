#pragma once

#include "Result.h"

#include <QString>

namespace vesk {

// The desktop's trash (freedesktop.org): the user's own under the data
// folder, or the `.Trash-UID` of another mount.
namespace FileTrash {

// Moves the file or folder to the trash; the path it has there.
Result<QString> moveToTrash(const QString &path);

// The data folder the user's trash lives in, made when it is missing
// (with mode 0700, as the base-directory rules ask). Qt's trash gives up on
// a missing one and writes "files" and "info" into the current folder.
Result<void> ensureDataFolder();

} // namespace FileTrash
} // namespace vesk
