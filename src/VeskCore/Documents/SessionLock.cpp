#include "Documents/SessionLock.h"

#include "AtomicFile.h"
#include "Logging.h"
#include "TemporaryLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::SessionLock {

namespace {

// The locks this process holds, by file: the open file that holds each.
QHash<QString, int> &held()
{
    static QHash<QString, int> files;
    return files;
}

qint64 pidIn(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    qint64 pid = 0;
    const auto [end, error] = std::from_chars(text, text + n, pid);
    return error == std::errc() && end != text && pid > 0 ? pid : 0;
}

bool isAlive(qint64 pid)
{
    return pid > 0 && TemporaryLeftovers::processExists(pid);
}

void writePid(int fd)
{
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n';
    // The lock is what counts; a pid that cannot be written (a full disk)
    // only leaves the other process unnamed.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size())
        qCDebug(logDocuments) << "could not write the process id into a session lock";
}

bool noLocksHere(int error)
{
    return error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

// Another process's hold on the open file, asked without taking it: the
// holder, or none. A file system without locks is judged by the process
// id written in the file.
std::optional<Holder> otherHold(int fd)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0)
        return probe.l_type == F_UNLCK ? std::nullopt : std::optional<Holder>(Holder{pidIn(fd)});
    const qint64 pid = pidIn(fd);
    if (noLocksHere(errno) && pid != ::getpid() && isAlive(pid))
        return Holder{pid};
    return std::nullopt;
}

// The same for the file at `native`, opened only to ask; none when it
// cannot be opened.
std::optional<Holder> otherHoldOf(const QByteArray &native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const std::optional<Holder> other = otherHold(fd);
    ::close(fd);
    return other;
}

bool sameFile(int fd, const QString &path)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
           && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

QString path(const QString &folder, const QString &key)
{
    return QDir(folder).filePath(key + QStringLiteral(".lock"));
}

Result<std::optional<Holder>> acquire(const QString &folder, const QString &key)
{
    if (folder.isEmpty())
        return Error{QStringLiteral("there is no folder for application data")};
    const QString file = SessionLock::path(folder, key);
    if (held().contains(file))
        return std::optional<Holder>();
    const QByteArray native = QFile::encodeName(file);
    int failure = 0;
    if (!AtomicFile::makePrivateFolder(folder)) {
        failure = errno;
    } else {
        // A releasing owner removes its file: a lock taken on a file that
        // is no longer the one of that name is taken again.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                failure = errno;
                break;
            }
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
                const int error = errno;
                const qint64 pid = pidIn(fd);
                const bool without = noLocksHere(error);
                if (!without || (pid != ::getpid() && isAlive(pid))) {
                    ::close(fd);
                    if (without || error == EAGAIN || error == EACCES)
                        return std::optional<Holder>(Holder{pid});
                    failure = error;
                    break;
                }
            }
            if (!sameFile(fd, file)) {
                ::close(fd);
                continue;
            }
            writePid(fd);
            held().insert(file, fd);
            return std::optional<Holder>();
        }
    }
    // No lock could be had. A file that exists may still be another's.
    if (const std::optional<Holder> other = otherHoldOf(native))
        return other;
    // The folder's name taken by a file says more than the errno of making it.
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        failure = ENOTDIR;
    return Error{AtomicFile::cause(failure != 0 ? failure : EIO)};
}

void release(const QString &folder, const QString &key)
{
    const QString file = path(folder, key);
    const auto found = held().constFind(file);
    if (found == held().cend())
        return;
    const int fd = *found;
    held().erase(found);
    // Removed while still held, so nobody takes the file that is going.
    ::unlink(QFile::encodeName(file).constData());
    ::close(fd);
}

std::optional<Holder> holder(const QString &folder, const QString &key)
{
    const QString file = path(folder, key);
    if (held().contains(file) || folder.isEmpty())
        return std::nullopt;
    return otherHoldOf(QFile::encodeName(file));
}

} // namespace vesk::SessionLock
