#include "TemporaryLeftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <ctime>
#include <limits>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::TemporaryLeftovers {

namespace {

const QRegularExpression &pattern()
{
    static const QRegularExpression expression(
        QStringLiteral("^vesk-(?:mcp-([0-9]+)-[0-9A-F-]{36}\\.json|kernel-([0-9]+)-[A-Za-z0-9]+\\.R|"
                       "inputrc-([0-9]+)-[A-Za-z0-9]+|rtmp-([0-9]+)-[A-Za-z0-9]+)$"));
    return expression;
}

// ".<name>.vesk-<pid>-XXXXXX"; the older form had no process id.
const QRegularExpression &writePattern()
{
    static const QRegularExpression expression(QStringLiteral("^\\..*\\.vesk-(?:([0-9]+)-)?[A-Za-z0-9]{6}$"),
                                               QRegularExpression::DotMatchesEverythingOption);
    return expression;
}

// A knit's work folder beside its document: ".<document>-knit-<pid>-XXXX",
// with the process id of the R that knits (knitting.R).
const QRegularExpression &knitPattern()
{
    static const QRegularExpression expression(QStringLiteral("^\\..+-knit-([0-9]+)-[A-Za-z0-9]+$"),
                                               QRegularExpression::DotMatchesEverythingOption);
    return expression;
}

// Whether the folder is the work folder of a knit whose R is gone.
bool isLeftOverKnit(const QString &path, const QString &entry, uid_t me)
{
    const QRegularExpressionMatch match = knitPattern().match(entry);
    if (!match.hasMatch())
        return false;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != me || !S_ISDIR(info.st_mode))
        return false;
    bool ok = false;
    const qint64 pid = match.captured(1).toLongLong(&ok, 10);
    return ok && !processExists(pid);
}

// How old a temporary file without an owner must be before it counts as
// left behind: far longer than any write takes.
constexpr qint64 ownerlessAgeSeconds = 24 * 60 * 60;

// Whether the entry of `folder` is a write's leftover to remove.
bool isLeftOverWrite(const QString &path, const QString &entry, uid_t me)
{
    const QRegularExpressionMatch match = writePattern().match(entry);
    if (!match.hasMatch())
        return false;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != me || !S_ISREG(info.st_mode))
        return false;
    const QString digits = match.captured(1);
    if (digits.isEmpty())
        return ::time(nullptr) - info.st_mtime > ownerlessAgeSeconds;
    bool ok = false;
    const qint64 pid = digits.toLongLong(&ok, 10);
    return ok && !processExists(pid);
}

} // namespace

bool processExists(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return true; // not a process id we can judge: keep its files
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

QString name(const QString &prefix, const QString &rest)
{
    return QStringLiteral("vesk-") + prefix + u'-' + QString::number(QCoreApplication::applicationPid()) + u'-' + rest;
}

std::optional<qint64> owner(const QString &fileName)
{
    const QRegularExpressionMatch match = pattern().match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    for (int group = 1; group <= 4; ++group) {
        const QString digits = match.captured(group);
        if (digits.isEmpty())
            continue;
        bool ok = false;
        const qint64 pid = digits.toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(pid) : std::nullopt;
    }
    return std::nullopt;
}

QStringList sweep(const QString &folder)
{
    QStringList removed;
    const QDir dir(folder);
    const uid_t me = ::getuid();
    const QStringList names = dir.entryList({QStringLiteral("vesk-*")},
                                            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &entry : names) {
        const std::optional<qint64> pid = owner(entry);
        if (!pid || processExists(*pid))
            continue;
        const QString path = dir.filePath(entry);
        // Not through a link, and never another user's file.
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != me)
            continue;
        // R's temporary folder is a folder; everything else a file. Links
        // inside it are removed, never followed.
        const bool folder = entry.startsWith(QLatin1String("vesk-rtmp-"));
        if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
            continue;
        if (folder ? QDir(path).removeRecursively() : QFile::remove(path))
            removed << entry;
    }
    return removed;
}

QByteArray writeName(const QByteArray &fileName, qint64 pid, const QByteArray &random)
{
    return QByteArray(".") + fileName + ".vesk-" + QByteArray::number(pid) + '-' + random;
}

QStringList sweepWrites(const QString &folder)
{
    // Runs before a save on the main thread: a folder of a hundred thousand
    // files is read name by name, and only the names that may be ours are
    // looked at further.
    QStringList removed;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return removed;
    const uid_t me = ::getuid();
    QStringList candidates;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' && std::strstr(entry->d_name, ".vesk-"))
            candidates.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    const QDir parent(folder);
    for (const QString &entry : std::as_const(candidates)) {
        const QString path = parent.filePath(entry);
        if (isLeftOverWrite(path, entry, me) && QFile::remove(path))
            removed << entry;
    }
    return removed;
}

QStringList sweepWritesBelow(const QString &root, qsizetype entryLimit)
{
    QStringList removed;
    const uid_t me = ::getuid();
    qsizetype seen = 0;
    QStringList folders{root};
    while (!folders.isEmpty() && seen < entryLimit) {
        const QString folder = folders.takeLast();
        QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (entries.hasNext() && seen < entryLimit) {
            const QString path = entries.next();
            ++seen;
            const QFileInfo info = entries.fileInfo();
            if (info.isSymLink())
                continue;
            if (info.isDir()) {
                const QString entry = info.fileName();
                if (entry.startsWith(u'.') && entry.contains(QLatin1String("-knit-")) && isLeftOverKnit(path, entry, me)) {
                    // Links inside are removed, never followed.
                    if (QDir(path).removeRecursively())
                        removed << path;
                    continue;
                }
                folders.append(path);
                continue;
            }
            const QString entry = info.fileName();
            if (entry.startsWith(u'.') && entry.contains(QLatin1String(".vesk-")) && isLeftOverWrite(path, entry, me)
                && QFile::remove(path))
                removed << path;
        }
    }
    return removed;
}

} // namespace vesk::TemporaryLeftovers
