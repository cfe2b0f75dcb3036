#include "AtomicFile.h"

#include "Background.h"
#include "Logging.h"
#include "PathText.h"
#include "TemporaryLeftovers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QThreadPool>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::AtomicFile {

namespace {

Seam &seam()
{
    static Seam installed;
    return installed;
}

int injected(Step step, const QString &target)
{
    const Seam &hook = seam();
    return hook ? hook(step, target) : 0;
}

// The file the user means: a symbolic link is written through, so the link
// stays and the file it names changes.
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// ".<name>.vesk-<pid>-XXXXXX": hidden, so file lists do not flash it, short
// enough for the file system whatever the target's name, and with the
// writer's process id, so what a killed writer left can be told and
// removed (TemporaryLeftovers).
QByteArray temporaryName(const QString &fileName)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = QFile::encodeName(fileName);
    if (name.size() > 200)
        name.clear();
    QByteArray random;
    for (int i = 0; i < 6; ++i)
        random.append(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return TemporaryLeftovers::writeName(name, ::getpid(), random);
}

// Removes what writers that are gone left in the folder, at most once a
// minute a folder: a folder written file after file (Replace All) is
// listed once. Before the write, so their bytes no longer take the room
// it needs. Any thread.
void sweepBefore(const QString &folder)
{
    constexpr qint64 intervalMs = 60'000;
    static QMutex mutex;
    static QHash<QString, qint64> lastSwept;
    static QElapsedTimer clock;
    {
        const QMutexLocker locked(&mutex);
        if (!clock.isValid())
            clock.start();
        const qint64 now = clock.elapsed();
        const auto found = lastSwept.constFind(folder);
        if (found != lastSwept.cend() && now - *found < intervalMs)
            return;
        if (lastSwept.size() > 1000)
            lastSwept.clear();
        lastSwept.insert(folder, now);
    }
    const QStringList removed = TemporaryLeftovers::sweepWrites(folder);
    if (!removed.isEmpty())
        qCDebug(logDocuments) << "removed what interrupted writes left in" << folder << removed;
}

// Written to disk, or the errno value of the step that failed.
int writeAll(int fd, const QByteArray &bytes, const QString &target)
{
    if (const int error = injected(Step::write, target))
        return error;
    return writeFully(fd, bytes);
}

// One thread for the syncs left to the background: they wait on the disk.
QThreadPool *folderSyncs()
{
    static QThreadPool *pool = separatePool(1);
    return pool;
}

void syncFolder(const QByteArray &folder)
{
    // The rename has happened; a folder that will not sync changes nothing
    // the user can act on.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

Error failure(int error)
{
    return Error{cause(error)};
}

} // namespace

int writeFully(int fd, QByteArrayView bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Nothing taken and no reason given: the disk has no room for it.
        if (n == 0)
            return ENOSPC;
        written += n;
    }
    return 0;
}

QString cause(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("the disk is full");
    case EDQUOT: return QStringLiteral("your disk quota is used up");
    case EFBIG: return QStringLiteral("the file would be larger than the system allows");
    case EROFS: return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM: return QStringLiteral("you don\u2019t have permission to write in its folder");
    case ENOENT: return QStringLiteral("its folder doesn\u2019t exist");
    case ENOTDIR: return QStringLiteral("part of its path isn\u2019t a folder");
    case EISDIR: return QStringLiteral("a folder has that name");
    case ENAMETOOLONG: return QStringLiteral("its name is too long");
    case EIO: return QStringLiteral("the disk reported an error");
    case ENOMEM: return QStringLiteral("there isn\u2019t enough memory");
    case EMFILE:
    case ENFILE: return QStringLiteral("too many files are open");
    default: break;
    }
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

QString couldNotSave(const QString &name, const Error &error)
{
    return QStringLiteral("\u201C") + PathText::displayName(name) + QStringLiteral("\u201D couldn\u2019t be saved: ") + error.message
           + QLatin1Char('.');
}

bool makePrivateFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    {
        // The usual case, a folder of ours made earlier, in one call.
        struct stat info {};
        if (::stat(QFile::encodeName(absolute).constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == ::getuid() && (info.st_mode & 07777) == 0700)
            return true;
    }
    // Each missing folder is made 0700 from the first: never readable by
    // others, not even for a moment.
    QString built;
    for (const QString &part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(built);
        if (::mkdir(native.constData(), 0700) == 0)
            ::chmod(native.constData(), 0700);
        else if (errno != EEXIST)
            return false;
    }
    const QByteArray native = QFile::encodeName(absolute);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // An older run's folder, made under a permissive umask, is closed too.
    if (info.st_uid == ::getuid() && (info.st_mode & 07777) != 0700)
        ::chmod(native.constData(), 0700);
    return true;
}

namespace {

// `folderReady`: the folder is made already (a batch's); `syncs`: the
// folder is synced after the rename, else the caller syncs it.
Result<void> writeWhole(const QString &target, const QByteArray &bytes, Access access, bool folderReady = false,
                        bool syncs = true)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    const bool privately = access == Access::privateToUser;
    if (privately && !folderReady && !makePrivateFolder(folder))
        return failure(errno ? errno : EACCES);

    const QByteArray nativeTarget = QFile::encodeName(info.absoluteFilePath());
    struct stat existing {};
    const bool exists = ::stat(nativeTarget.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return failure(EISDIR);
    if (exists && ::access(nativeTarget.constData(), W_OK) != 0)
        return Error{QStringLiteral("the file isn\u2019t writable")};

    sweepBefore(folder);
    const QByteArray nativeFolder = QFile::encodeName(folder);
    QByteArray temporary;
    int fd = -1;
    if (const int error = injected(Step::create, target))
        return failure(error);
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = nativeFolder + '/' + temporaryName(info.fileName());
        // 0600 until the file is whole: an existing file's permissions are
        // put on it before it takes the file's place.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privately || exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return failure(errno);
    }
    if (fd < 0)
        return failure(EEXIST);

    auto fail = [&](int error) -> Result<void> {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.constData());
        return failure(error);
    };
    if (privately)
        ::fchmod(fd, 0600);
    else if (exists)
        ::fchmod(fd, existing.st_mode & 07777); // a failure leaves it 0600, never more open
    if (const int error = writeAll(fd, bytes, target))
        return fail(error);
    if (const int error = injected(Step::sync, target))
        return fail(error);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (const int error = injected(Step::close, target))
        return fail(error);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(errno);
    if (const int error = injected(Step::rename, target))
        return fail(error);
    if (::rename(temporary.constData(), nativeTarget.constData()) != 0)
        return fail(errno);
    if (syncs)
        syncFolder(nativeFolder);
    return {};
}

void logWrite(const QString &target, qsizetype size, const Result<void> &written)
{
    if (written)
        qCDebug(logDocuments) << "wrote" << target << size << "bytes";
    else
        qCDebug(logDocuments) << "could not write" << target << "-" << written.error().message;
}

} // namespace

Result<void> write(const QString &path, const QByteArray &bytes, Access access)
{
    const QString target = resolved(path);
    Result<void> written = writeWhole(target, bytes, access);
    logWrite(target, bytes.size(), written);
    return written;
}

QList<Result<void>> write(const QList<File> &files, Access access, FolderSync folders)
{
    QList<Result<void>> results;
    results.reserve(files.size());
    // Each folder made once, synced once after its last rename.
    QList<QString> made;
    QList<QString> renamed;
    for (const File &file : files) {
        const QString target = resolved(file.path);
        const QString folder = QFileInfo(target).absolutePath();
        if (access == Access::privateToUser && !made.contains(folder)) {
            if (!makePrivateFolder(folder)) {
                const Result<void> refused = failure(errno ? errno : EACCES);
                logWrite(target, file.bytes.size(), refused);
                results << refused;
                continue;
            }
            made << folder;
        }
        Result<void> written = writeWhole(target, file.bytes, access, true, false);
        if (written && !renamed.contains(folder))
            renamed << folder;
        logWrite(target, file.bytes.size(), written);
        results << written;
    }
    QList<QByteArray> synced;
    for (const QString &folder : std::as_const(renamed))
        synced << QFile::encodeName(folder);
    if (folders == FolderSync::waited) {
        for (const QByteArray &folder : std::as_const(synced))
            syncFolder(folder);
    } else if (!synced.isEmpty()) {
        folderSyncs()->start([synced] {
            for (const QByteArray &folder : synced)
                syncFolder(folder);
        });
    }
    return results;
}

void setSeam(Seam hook)
{
    seam() = std::move(hook);
}

} // namespace vesk::AtomicFile
