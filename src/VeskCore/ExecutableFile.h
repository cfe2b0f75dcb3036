#pragma once

#include <QString>

namespace vesk {

// Whether `path` names a program we may start: an executable regular file.
// A link to one counts; a directory named like the program does not.
bool isExecutableFile(const QString &path);

} // namespace vesk
