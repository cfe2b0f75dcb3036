#include "Search/PaletteFiles.h"

#include "Background.h"
#include "Documents/PathText.h"

#include <QFile>

#include <filesystem>
#include <system_error>
#include <vector>

namespace vesk::PaletteFiles {

namespace fs = std::filesystem;

namespace {

QString fromPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

fs::path toPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

struct Folder {
    fs::directory_iterator entries;
    // The level of the folder's own entries.
    int level = 1;
};

void walk(const QString &root, const Tuning &tuning, QStringList &files)
{
    std::vector<Folder> folders;
    const auto open = [&](const fs::path &folder, int level) {
        if (tuning.beforeOpening)
            tuning.beforeOpening(fromPath(folder));
        std::error_code error;
        fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
        if (!error)
            folders.push_back({std::move(entries), level});
    };

    open(toPath(root), 1);
    while (!folders.empty()) {
        Folder &top = folders.back();
        if (top.entries == fs::directory_iterator()) {
            folders.pop_back();
            continue;
        }
        const fs::directory_entry entry = *top.entries;
        const int level = top.level;
        std::error_code error;
        top.entries.increment(error);
        if (error)
            top.entries = fs::directory_iterator();

        const QString name = fromPath(entry.path().filename());
        if (name.startsWith(u'.') || skippedNames().contains(name))
            continue;
        const fs::file_status status = entry.symlink_status(error);
        if (error)
            continue;
        if (fs::is_regular_file(status)) {
            files.append(fromPath(entry.path()));
            if (files.size() >= tuning.fileCap)
                return;
        } else if (fs::is_directory(status) && level < deepestLevel) {
            open(entry.path(), level + 1);
        }
    }
}

} // namespace

const QSet<QString> &skippedNames()
{
    static const QSet<QString> names{QStringLiteral("node_modules"), QStringLiteral("renv"),
                                     QStringLiteral(".Rproj.user")};
    return names;
}

QStringList list(const QString &root, const Tuning &tuning)
{
    QStringList files;
    if (root.isEmpty() || tuning.fileCap <= 0)
        return files;
    // Only allocation can throw here; what was found so far stands.
    try {
        walk(root, tuning, files);
    } catch (...) {
    }
    return files;
}

QStringList projectFiles(const QString &root, const QString &home, const Tuning &tuning)
{
    if (PathText::standardized(root) == PathText::standardized(home))
        return {};
    return list(root, tuning);
}

void projectFilesInBackground(const QString &root, const QString &home, QObject *context,
                              std::function<void(const QStringList &)> done, Tuning tuning)
{
    runInBackground<QStringList>(
        QThreadPool::globalInstance(), context,
        [root, home, tuning = std::move(tuning)] { return projectFiles(root, home, tuning); }, std::move(done));
}

} // namespace vesk::PaletteFiles
