/*
 * Picks the files of a project that can be searched by name, type and size, and reads them back as
 * bytes or decoded text. The walk in list puts every folder entry through isSkippedFolder or
 * isSearchable, while readText chains readBytes, looksBinary and the decoder. The size limit is
 * applied both when listing and when reading, since a file can grow in between. The walk does not
 * call canSearch itself, so a caller that wants that rule has to ask first. The only shared state
 * is the constant name sets, each built on first use.
 */
#include "Search/SearchableFiles.h"

#include "Documents/FileBrowserOrder.h"
#include "Documents/FileTypes.h"
#include "PathText.h"
#include "Documents/TextFileCodec.h"

#include <QCollator>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::SearchableFiles {

namespace {

void sortByName(QStringList &names, const QCollator &collator)
{
    // Stable, so names the collator holds equal stay in the order the folder gave them.
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
}

// Owns one descriptor, so every early return in readBytes closes the file. Copying is deleted
// because two owners would close the same number twice; a negative value from a failed open is
// held but never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

const QSet<QString> &skippedFolders()
{
    static const QSet<QString> names{".git",         ".svn",        ".hg",
                                     "renv",         "packrat",     "node_modules",
                                     ".Rproj.user",  "__pycache__"};
    return names;
}

const QSet<QString> &hiddenFiles()
{
    static const QSet<QString> names{".Rprofile", ".Renviron", ".Rbuildignore", ".gitignore",
                                     ".lintr"};
    return names;
}

const QSet<QString> &plainNames()
{
    static const QSet<QString> names{"DESCRIPTION", "NAMESPACE", "LICENSE",  "LICENCE", "README",
                                     "NEWS",        "CITATION",  "Makefile", "Dockerfile",
                                     "AUTHORS",     "COPYING",   "INSTALL",  "TODO"};
    return names;
}

const QSet<QString> &extraExtensions()
{
    static const QSet<QString> extensions{"csv", "tsv", "tab", "psv",      "html",
                                          "htm", "xhtml", "svg", "rhistory", "rout"};
    return extensions;
}

bool isSearchable(const QString &fileName)
{
    if (fileName.startsWith(u'.'))
        return hiddenFiles().contains(fileName);
    // Only the last dot counts: "a.tar.csv" is judged as "csv", and "DATA.CSV" passes because the
    // extension is lowercased. A name ending in a dot has an empty extension and is refused.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return plainNames().contains(fileName);
    const QString extension = fileName.mid(dot + 1).toLower();
    if (extension.isEmpty())
        return false;
    return FileTypes::text().contains(extension) || extraExtensions().contains(extension);
}

bool isSkippedFolder(const QString &folderName)
{
    return folderName.startsWith(u'.') || skippedFolders().contains(folderName);
}

QString standardizedPath(const QString &path, const QString &home)
{
    return QDir::cleanPath(PathText::expandingTilde(path, home));
}

bool canSearch(const QString &folder, const QString &home)
{
    const QString standardFolder = standardizedPath(folder, home);
    const QString standardHome = standardizedPath(home, home);
    if (standardFolder.isEmpty() || standardFolder == u"/" || standardFolder == standardHome)
        return false;
    // The added slashes make the prefix test compare whole folder names: with home "/home/user",
    // "/home" is refused but "/home/us" is allowed. The root needs its own test above, because
    // "//" would be no prefix.
    return !(standardHome + u'/').startsWith(standardFolder + u'/');
}

Listing list(const QString &root, qsizetype limit, const std::function<bool()> &isCancelled)
{
    Listing listing;
    const QCollator collator = FileBrowserOrder::collator();
    QStringList stack{root};
    while (!stack.isEmpty()) {
        const QString folder = stack.takeLast();
        if (isCancelled && isCancelled())
            return Listing{listing.paths, false};

        const QByteArray folderBytes = QFile::encodeName(folder);
        DIR *dir = ::opendir(folderBytes.constData());
        if (!dir)
            continue;
        QStringList files;
        QStringList folders;
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            struct stat info;
            if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // The first stat describes the link itself; the second overwrites info with its
            // target, so the type and size tests below judge the target. Dangling links fail here,
            // and leaving out linked folders keeps the walk from going round in circles.
            if (S_ISLNK(info.st_mode)) {
                if (::fstatat(::dirfd(dir), name, &info, 0) != 0 || S_ISDIR(info.st_mode))
                    continue;
            }
            const QString fileName = QFile::decodeName(name);
            if (S_ISDIR(info.st_mode)) {
                if (!isSkippedFolder(fileName))
                    folders.append(fileName);
            } else if (S_ISREG(info.st_mode) && info.st_size <= sizeLimit && isSearchable(fileName)) {
                files.append(fileName);
            }
        }
        ::closedir(dir);

        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        sortByName(files, collator);
        for (const QString &file : std::as_const(files))
            listing.paths.append(prefix + file);
        // Checked once per folder, after its files are added: with a limit of 10, 8 paths plus 5
        // more are cut to 10 and marked truncated. At exactly 10 the walk goes on, because only a
        // further file proves that there are more.
        if (listing.paths.size() > limit) {
            listing.paths.resize(std::max<qsizetype>(limit, 0));
            listing.truncated = true;
            return listing;
        }
        sortByName(folders, collator);
        // Pushed in reverse because the stack is taken from its end: for "a" and "b", "a" comes
        // off first, and its own subfolders land above "b", so its whole subtree is listed before
        // "b".
        for (auto it = folders.crbegin(); it != folders.crend(); ++it)
            stack.append(prefix + *it);
    }
    return listing;
}

std::optional<QByteArray> readBytes(const QString &path, qsizetype chunk,
                                    const std::function<bool()> &isCancelled)
{
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    struct stat info;
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // One byte past the limit tells a file that grew since it was listed
    // without reading all of it.
    const qint64 cap = sizeLimit + 1;
    // A chunk of 0 would ask for no bytes, and the resulting 0 from read would pass for the end of
    // the file.
    chunk = std::max<qsizetype>(chunk, 1);
    QByteArray data;
    data.resize(std::min<qint64>(std::max<qint64>(info.st_size, 0), cap));
    qint64 filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (data.size() >= cap)
                break;
            // At the size the file had: a one-byte probe tells whether it grew.
            char probe;
            const ssize_t got = ::read(file.get(), &probe, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;
            // The file grew, so the buffer does too, never beyond the cap. Its size was below the
            // cap and chunk is at least 1, so there is always room to keep the probed byte.
            data.resize(std::min<qint64>(cap, data.size() + chunk));
            data[filled++] = probe;
            continue;
        }
        const qint64 want = std::min<qint64>(chunk, data.size() - filled);
        const ssize_t got = ::read(file.get(), data.data() + filled, size_t(want));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
        // Asked after each chunk, even the last one, so a complete read can still be dropped. The
        // caller gets the same empty result as for a failed read.
        if (isCancelled && isCancelled())
            return std::nullopt;
    }
    // Cuts off the unfilled tail when the file ended before the size it had at opening, or after
    // growing by less than a chunk.
    data.resize(filled);
    if (filled > sizeLimit)
        return std::nullopt;
    return data;
}

bool looksBinary(QByteArrayView data) noexcept
{
    const bool utf16Mark = data.size() >= 2
                           && ((data[0] == '\xFF' && data[1] == '\xFE')
                               || (data[0] == '\xFE' && data[1] == '\xFF'));
    if (utf16Mark)
        return false;
    const qsizetype sniff = std::min(data.size(), binarySniff);
    return std::memchr(data.data(), 0, size_t(sniff)) != nullptr;
}

std::optional<DecodedText> readText(const QString &path)
{
    // An empty file passes both checks and reaches the decoder with no bytes.
    const std::optional<QByteArray> data = readBytes(path);
    if (!data || looksBinary(*data))
        return std::nullopt;
    return TextFileCodec::decode(*data);
}

} // namespace vesk::SearchableFiles
