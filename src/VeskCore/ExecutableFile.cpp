#include "ExecutableFile.h"

#include <QFileInfo>

namespace vesk {

bool isExecutableFile(const QString &path)
{
    // isFile() follows links and is false for directories, which are
    // "executable" (searchable) too.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace vesk
