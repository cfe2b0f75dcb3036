/*
 * Takes a file's modification time and size from one stat call, converts them to and from JSON,
 * and compares two stamps to tell an unchanged file from a modified or deleted one. read fills
 * both fields; a stamp from JSON may lack either.
 */
#include "Documents/FileStamp.h"

#include "ReferenceDate.h"

#include "Documents/SessionJson.h"

#include <QFile>

#include <ostream>

#include <sys/stat.h>

namespace vesk {

namespace {


} // namespace

std::optional<FileStamp> FileStamp::read(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // A folder or a device gives none, which change then reports as deleted.
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    // The offset is taken off in whole seconds before the fraction is added. Stamps are compared
    // exactly, so other arithmetic here could make an untouched file look modified against a
    // stored stamp.
    const double seconds = double(qint64(info.st_mtim.tv_sec) - ReferenceDate::unixOffsetSeconds);
    return FileStamp{seconds + double(info.st_mtim.tv_nsec) / 1e9, qint64(info.st_size)};
}

FileStamp::Change FileStamp::change(const std::optional<FileStamp> &from, const std::optional<FileStamp> &to)
{
    // Tested first, so two missing stamps give deleted, not unchanged.
    if (!to)
        return Change::deleted;
    if (!from || *from == *to)
        return Change::unchanged;
    return Change::modified;
}

QJsonObject FileStamp::toJson() const
{
    QJsonObject object;
    if (modified)
        object.insert(QStringLiteral("modified"), *modified);
    if (size)
        object.insert(QStringLiteral("size"), *size);
    return object;
}

std::optional<FileStamp> FileStamp::fromJson(const QJsonObject &object)
{
    FileStamp stamp;
    if (!SessionJson::readOptionalDouble(object, QStringLiteral("modified"), stamp.modified)
        || !SessionJson::readOptionalInteger(object, QStringLiteral("size"), stamp.size))
        return std::nullopt;
    return stamp;
}

void PrintTo(const FileStamp &stamp, std::ostream *os)
{
    *os << "FileStamp{modified: ";
    // 17 significant digits tell any two doubles apart.
    if (stamp.modified)
        *os << QString::number(*stamp.modified, 'g', 17).toStdString();
    else
        *os << "none";
    *os << ", size: ";
    if (stamp.size)
        *os << *stamp.size;
    else
        *os << "none";
    *os << "}";
}

void PrintTo(FileStamp::Change change, std::ostream *os)
{
    static const char *const names[] = {"unchanged", "modified", "deleted"};
    *os << names[int(change)];
}

} // namespace vesk
