#include "Documents/FileTrash.h"

#include "Documents/FileMover.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::FileTrash {

namespace {

Error systemError(int code)
{
    return Error{qt_error_string(code)};
}

// A trash folder with its "files" and "info", and the folder its entries'
// paths are relative to (a mount's top folder); none for the home trash,
// whose paths are absolute.
struct Trash {
    QString folder;
    std::optional<QString> topFolder;
};

// Makes the folder with mode 0700 unless it is there.
bool makeFolder(const QString &folder)
{
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

Result<void> makeParts(const QString &trash)
{
    for (const QString &folder : {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
        if (!makeFolder(folder))
            return systemError(errno);
        struct stat info {};
        if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
            return systemError(errno);
        if (!S_ISDIR(info.st_mode))
            return Error{QStringLiteral("The Trash can\u2019t be found.")};
    }
    return {};
}

// The top folder of the mount that holds `path`: its highest ancestor on
// the same device.
QString topFolderOf(const QString &path, dev_t device)
{
    QString top = QFileInfo(path).path();
    while (top != QStringLiteral("/")) {
        const QString parent = QFileInfo(top).path();
        struct stat info {};
        if (::stat(QFile::encodeName(parent).constData(), &info) != 0 || info.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

// A mount's trash as the trash format sets it up: "$top/.Trash/$uid" where
// the administrator made a sticky ".Trash" that is no link, else
// "$top/.Trash-$uid", ours and no link.
Result<Trash> mountTrash(const QString &top)
{
    const QString uid = QString::number(::getuid());
    const QString base = top == QStringLiteral("/") ? QString() : top;
    const QString shared = base + QStringLiteral("/.Trash");
    struct stat info {};
    if (::lstat(QFile::encodeName(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && (info.st_mode & S_ISVTX)) {
        const QString own = shared + u'/' + uid;
        if (makeParts(own))
            return Trash{own, top};
    }
    const QString own = base + QStringLiteral("/.Trash-") + uid;
    if (Result<void> made = makeParts(own); !made)
        return made.error();
    if (::lstat(QFile::encodeName(own).constData(), &info) != 0)
        return systemError(errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return Error{QStringLiteral("The Trash can\u2019t be found.")};
    return Trash{own, top};
}

// The trash on the item's own device, so the item moves there by a rename.
Result<Trash> trashFor(const QString &path, dev_t device)
{
    if (Result<void> folder = ensureDataFolder(); !folder)
        return folder.error();
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    if (Result<void> made = makeParts(home); !made)
        return made.error();
    struct stat info {};
    if (::stat(QFile::encodeName(home).constData(), &info) != 0)
        return systemError(errno);
    if (info.st_dev == device)
        return Trash{home, std::nullopt};
    return mountTrash(topFolderOf(path, device));
}

} // namespace

Result<void> ensureDataFolder()
{
    // The folder the user's trash lives in, test mode included.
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

QByteArray trashInfo(const QString &originalPath, const QDateTime &deleted)
{
    // Percent-encoded bytes of the path, its slashes kept: a quote, a
    // newline or a byte of another encoding can't break the entry.
    return QByteArrayLiteral("[Trash Info]\nPath=") + QUrl::toPercentEncoding(QFile::encodeName(originalPath), "/")
           + QByteArrayLiteral("\nDeletionDate=") + deleted.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1()
           + '\n';
}

Result<QString> moveToTrash(const QString &path)
{
    const QString item = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat itself {};
    if (::lstat(QFile::encodeName(item).constData(), &itself) != 0)
        return systemError(errno);
    const Result<Trash> trash = trashFor(item, itself.st_dev);
    if (!trash)
        return trash.error();
    const QString recorded = trash->topFolder ? QDir(*trash->topFolder).relativeFilePath(item) : item;
    const QByteArray info = trashInfo(recorded, QDateTime::currentDateTime());

    // The entry is made first, exclusively: its name is then ours, and a
    // file in "files" always has the entry that can put it back.
    const QString name = QFileInfo(item).fileName();
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString entry = attempt == 1 ? name : name + u'.' + QString::number(attempt);
        const QString infoFile = trash->folder + QStringLiteral("/info/") + entry + QStringLiteral(".trashinfo");
        const QString target = trash->folder + QStringLiteral("/files/") + entry;
        const QByteArray infoName = QFile::encodeName(infoFile);
        const int fd = ::open(infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return systemError(errno);
        }
        qsizetype written = 0;
        while (written < info.size()) {
            const ssize_t n = ::write(fd, info.constData() + written, size_t(info.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        const int writeError = written == info.size() ? 0 : (errno ? errno : EIO);
        if (::close(fd) != 0 || writeError != 0) {
            const int code = writeError ? writeError : errno;
            ::unlink(infoName.constData());
            return systemError(code);
        }
        struct stat taken {};
        if (::lstat(QFile::encodeName(target).constData(), &taken) == 0) {
            // A stray file without its entry holds the name.
            ::unlink(infoName.constData());
            continue;
        }
        if (Result<void> moved = FileMover::moveWithoutReplacing(item, target); !moved) {
            ::unlink(infoName.constData());
            return moved.error();
        }
        return target;
    }
    return Error{QStringLiteral("The Trash is full of items with this name.")};
}

} // namespace vesk::FileTrash
