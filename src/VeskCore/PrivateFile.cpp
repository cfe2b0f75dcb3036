/*
 * Creates the file with one exclusive open, writes the bytes through AtomicFile::writeFully() and
 * closes it; once the open has succeeded, each failure goes through one helper that deletes the
 * file.
 */
#include "PrivateFile.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vesk::PrivateFile {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

Result<QString> create(const QString &name, const QByteArray &bytes)
{
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return Error{QStringLiteral("The temporary folder “%1” does not exist.").arg(qEnvironmentVariable("TMPDIR"))};
    const QString path = QDir(folder).filePath(name);
    const QByteArray nativePath = QFile::encodeName(path);
    // O_EXCL also refuses an existing symbolic link, and O_CLOEXEC keeps the descriptor from
    // programs started meanwhile.
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Error{QStringLiteral("You don’t have permission to save the file “%1” (%2).")
                         .arg(path, errnoText(errno))};
    }
    // Takes the error as an argument because unlink() may overwrite errno.
    auto fail = [&](int error) -> Result<QString> {
        ::unlink(nativePath.constData());
        return Error{QStringLiteral("The file “%1” could not be written (%2).").arg(path, errnoText(error))};
    };
    if (const int error = AtomicFile::writeFully(fd, bytes)) {
        ::close(fd);
        return fail(error);
    }
    // A delayed write error may surface only at close().
    if (::close(fd) != 0)
        return fail(errno);
    return path;
}

} // namespace vesk::PrivateFile
