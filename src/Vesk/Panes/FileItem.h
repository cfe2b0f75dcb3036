#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <ostream>

namespace vesk {

// One entry of a folder's listing: its standardized absolute path (no
// trailing slash, links not resolved) and whether it is a folder, links
// followed. Only the listing makes them.
struct FileItem {
    QString path;
    bool isDirectory = false;

    QString name() const;
    QUrl url() const { return QUrl::fromLocalFile(path); }
    // The symbol name of its icon: "folder", or one chosen by the file's
    // lower-cased extension.
    QString symbol() const;

    friend bool operator==(const FileItem &, const FileItem &) = default;
};

inline size_t qHash(const FileItem &item, size_t seed = 0)
{
    return qHashMulti(seed, item.path, item.isDirectory);
}

void PrintTo(const FileItem &item, std::ostream *os);

} // namespace vesk

// Lists of a hundred thousand rows insert in the middle by moving memory.
Q_DECLARE_TYPEINFO(vesk::FileItem, Q_RELOCATABLE_TYPE);
