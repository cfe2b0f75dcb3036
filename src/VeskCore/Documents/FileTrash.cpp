#include "Documents/FileTrash.h"

#include "Documents/FileMover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace vesk::FileTrash {

Result<void> ensureDataFolder()
{
    // The folder Qt's trash looks for, test mode included.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        return Error{QStringLiteral("There is no folder for the Trash.")};
    if (QFileInfo(folder).isDir())
        return {};
    QString made;
    for (const QString &part : QDir::cleanPath(folder).split(u'/', Qt::SkipEmptyParts)) {
        made += u'/' + part;
        if (QFileInfo(made).isDir())
            continue;
        if (::mkdir(QFile::encodeName(made).constData(), 0700) != 0 && errno != EEXIST)
            return Error{qt_error_string(errno)};
    }
    return {};
}

Result<QString> moveToTrash(const QString &path)
{
    if (Result<void> folder = ensureDataFolder(); !folder)
        return folder.error();
    QFile file(path);
    if (!file.moveToTrash())
        return Error{file.errorString()};
    const QString trashed = file.fileName();
    if (QDir::isAbsolutePath(trashed))
        return trashed;
    // Qt fell back to "files" in the current folder: bring the item back
    // rather than leave it in whatever folder the application started in.
    const QString strayed = QDir::current().absoluteFilePath(trashed);
    if (FileMover::moveWithoutReplacing(strayed, path)) {
        const QFileInfo info(strayed);
        QFile::remove(info.dir().absoluteFilePath(QStringLiteral("../info/") + info.fileName()
                                                  + QStringLiteral(".trashinfo")));
    }
    return Error{QStringLiteral("The Trash can\u2019t be found.")};
}

} // namespace vesk::FileTrash
