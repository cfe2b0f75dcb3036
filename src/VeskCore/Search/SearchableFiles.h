#pragma once

#include "Documents/DecodedText.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <ostream>

namespace vesk {

// Which files of a project find in files looks at, and how it reads them.
// Pure rules and file-system reads; callable from any thread.
namespace SearchableFiles {

// Bytes; larger files are neither listed nor read.
inline constexpr qint64 sizeLimit = 2'000'000;
// Leading bytes looked at for a NUL, the sign of a binary file.
inline constexpr qsizetype binarySniff = 8192;

// Folders never entered, besides every other name beginning with ".".
const QSet<QString> &skippedFolders();
// The only names beginning with "." that are searched.
const QSet<QString> &hiddenFiles();
// Names without an extension that are searched, exact case.
const QSet<QString> &plainNames();
// Extensions searched besides the text-file extensions of FileTypes.
const QSet<QString> &extraExtensions();

bool isSearchable(const QString &fileName);
bool isSkippedFolder(const QString &folderName);

// A leading "~" expanded to `home`, "." and ".." resolved, a trailing
// slash dropped.
QString standardizedPath(const QString &path, const QString &home);

// False for the empty path, "/", the home folder and any folder that holds
// it: searching those would walk the whole disk or the user's whole home.
bool canSearch(const QString &folder, const QString &home);

struct Listing {
    QStringList paths;
    // More searchable files exist than `limit`.
    bool truncated = false;

    friend bool operator==(const Listing &, const Listing &) = default;
};

inline void PrintTo(const Listing &listing, std::ostream *os)
{
    *os << "Listing(" << listing.paths.join(", ").toStdString()
        << (listing.truncated ? "; truncated" : "") << ")";
}

// The searchable files under `root`, depth first: each folder's own files
// in file-browser order (case-insensitive, digit runs by value), then its
// subfolders one after another in the same order. Links to files are
// listed under their own path; links to folders are never followed. Only
// folders below the root are judged by their names. `isCancelled` is asked
// before each folder; a cancelled listing returns what it has, not
// truncated.
Listing list(const QString &root, qsizetype limit, const std::function<bool()> &isCancelled = {});

// A file's text as find in files reads it: nothing when it cannot be read,
// is over the size limit, has a NUL among its first bytes (unless it starts
// with a UTF-16 byte-order mark: UTF-16 text is full of NULs) or does not
// decode.
std::optional<DecodedText> readText(const QString &path);

// The steps of readText before decoding: the bytes, or nothing when the file
// cannot be read or is over the size limit. The file is read in chunks of
// `chunk` bytes with `isCancelled` asked between them; a cancelled read
// gives nothing.
std::optional<QByteArray> readBytes(const QString &path, qsizetype chunk = 1 << 20,
                                    const std::function<bool()> &isCancelled = {});
// A NUL among the first bytes, unless a UTF-16 byte-order mark leads.
bool looksBinary(QByteArrayView data) noexcept;

} // namespace SearchableFiles
} // namespace vesk
