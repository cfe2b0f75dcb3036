#pragma once

#include <QJsonObject>
#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// A file's content modification date and size, compared exactly to notice a
// change on disk. `modified` is seconds since 2001-01-01 00:00:00 UTC with
// the file system's full (nanosecond) precision, computed the same way every
// time; an absent field equals only an absent field.
struct FileStamp {
    enum class Change : quint8 { unchanged, modified, deleted };

    std::optional<double> modified;
    std::optional<qint64> size;

    // The stamp of the file at `path` (a link is followed to its file); none
    // when it cannot be read or is not a regular file.
    static std::optional<FileStamp> read(const QString &path);
    // A missing new stamp is a deletion; a missing old one is no change.
    static Change change(const std::optional<FileStamp> &from, const std::optional<FileStamp> &to);

    // {"modified": number, "size": integer}, absent fields left out.
    QJsonObject toJson() const;
    // None when a present field has the wrong type; null reads as absent.
    static std::optional<FileStamp> fromJson(const QJsonObject &object);

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

void PrintTo(const FileStamp &stamp, std::ostream *os);
void PrintTo(FileStamp::Change change, std::ostream *os);

} // namespace vesk
