/*
 * Renames files and folders without replacing what is at the new name. rename hands an ordinary
 * move straight to the move function and takes a change of case in a case-ignoring folder through
 * a hidden name in two moves. Both steps go through m_system, whose empty functions the
 * constructor fills, so rename can call them unchecked.
 */
#include "Documents/FileMover.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

Error systemError(int code)
{
    return Error{qt_error_string(code)};
}

} // namespace

FileMover::FileMover(System system) : m_system(std::move(system))
{
    if (!m_system.move)
        m_system.move = &FileMover::moveWithoutReplacing;
    if (!m_system.ignoresCase)
        m_system.ignoresCase = &FileMover::folderIgnoresCase;
}

Result<void> FileMover::moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // The kernel checks and renames in one step, so no entry can appear at the target in between.
    // EINVAL leads to the fallback; another error, such as EEXIST for a taken name, ends here.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL)
        return systemError(errno);
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0)
        return systemError(errno);
    // A folder can't be given a second hard link, so the fallback below has no way to move it.
    if (S_ISDIR(info.st_mode))
        return Error{QStringLiteral("This disk can\u2019t rename a folder without the risk of replacing another item.")};
    if (::link(source.constData(), target.constData()) != 0)
        return systemError(errno);
    if (::unlink(source.constData()) != 0) {
        // Saved first, since the unlink that takes the new link back may overwrite errno.
        const int code = errno;
        ::unlink(target.constData());
        return systemError(code);
    }
    return {};
}

bool FileMover::folderIgnoresCase(const QString &item)
{
    const QFileInfo info(item);
    const QString name = info.fileName();
    QString other = name.toUpper();
    // "README" is already upper case, so "readme" is tried; "123" has no other form and gives
    // false.
    if (other == name)
        other = name.toLower();
    if (other == name)
        return false;
    struct stat itself {};
    struct stat twin {};
    if (::lstat(QFile::encodeName(item).constData(), &itself) != 0)
        return false;
    const QString twinPath = info.path() + u'/' + other;
    if (::lstat(QFile::encodeName(twinPath).constData(), &twin) != 0)
        return false;
    return itself.st_dev == twin.st_dev && itself.st_ino == twin.st_ino;
}

Result<void> FileMover::rename(const QString &from, const QString &to) const
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    const bool caseOnly = source.path() == target.path() && source.fileName() != target.fileName()
                          && source.fileName().toLower() == target.fileName().toLower();
    // In a folder that ignores case, a no-replace move from "notes.R" to "Notes.R" would find the
    // item itself at the target and fail.
    if (!caseOnly || !m_system.ignoresCase(from))
        return m_system.move(from, to);
    const QString hidden =
        source.path() + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (Result<void> first = m_system.move(from, hidden); !first)
        return first;
    Result<void> second = m_system.move(hidden, to);
    if (!second) {
        // The tree leaves dot names out: left there, the item would vanish.
        (void)m_system.move(hidden, from);
    }
    return second;
}

} // namespace vesk
