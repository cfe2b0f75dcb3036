#include "TemporaryLeftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <limits>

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

bool processExists(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return true; // not a process id we can judge: keep its files
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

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

} // namespace vesk::TemporaryLeftovers
