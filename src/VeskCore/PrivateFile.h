#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

namespace vesk::PrivateFile {

// Writes `bytes` to a new file `name` in the temporary folder, created
// exclusively with permissions 0600 (the folder is shared), and returns its
// path. Fails when the file exists, the folder is missing (Qt then gives an
// empty temporary path, which would put the file in the working directory)
// or the write fails; a half-written file is removed.
Result<QString> create(const QString &name, const QByteArray &bytes);

} // namespace vesk::PrivateFile
