#include "Search/PaletteFiles.h"

#include "Background.h"
#include "PathText.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <utility>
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

// Level by level, each folder's entries in name order: the file system's
// own order is hash order on Linux, and a cut at the cap would otherwise
// drop files at the top of a big project.
void walk(const QString &root, const Tuning &tuning, Listing &listing)
{
    std::vector<fs::path> level{toPath(root)};
    for (int depth = 1; depth <= deepestLevel && !level.empty(); ++depth) {
        std::vector<fs::path> next;
        for (const fs::path &folder : level) {
            if (tuning.beforeOpening)
                tuning.beforeOpening(fromPath(folder));
            std::error_code error;
            fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
            if (error)
                continue;
            std::vector<std::pair<QString, fs::directory_entry>> named;
            while (entries != fs::directory_iterator()) {
                const QString name = fromPath(entries->path().filename());
                if (!name.startsWith(u'.') && !skippedNames().contains(name))
                    named.emplace_back(name, *entries);
                entries.increment(error);
                if (error)
                    break;
            }
            std::sort(named.begin(), named.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            for (const auto &[name, entry] : named) {
                const fs::file_status status = entry.symlink_status(error);
                if (error)
                    continue;
                if (fs::is_regular_file(status)) {
                    // A file past the cap is seen, not listed: it tells a
                    // cut walk from one that ended at the cap exactly.
                    if (listing.paths.size() >= tuning.fileCap) {
                        listing.capped = true;
                        return;
                    }
                    listing.paths.append(fromPath(entry.path()));
                } else if (fs::is_directory(status) && depth < deepestLevel) {
                    next.push_back(entry.path());
                }
            }
        }
        level = std::move(next);
    }
}

} // namespace

const QSet<QString> &skippedNames()
{
    static const QSet<QString> names{QStringLiteral("node_modules"), QStringLiteral("renv"),
                                     QStringLiteral(".Rproj.user")};
    return names;
}

Listing list(const QString &root, const Tuning &tuning)
{
    Listing listing;
    if (root.isEmpty() || tuning.fileCap <= 0)
        return listing;
    // Only allocation can throw here; what was found so far stands.
    try {
        walk(root, tuning, listing);
    } catch (...) {
    }
    return listing;
}

Listing projectFiles(const QString &root, const QString &home, const Tuning &tuning)
{
    if (PathText::standardized(root) == PathText::standardized(home))
        return {};
    return list(root, tuning);
}

void projectFilesInBackground(const QString &root, const QString &home, QObject *context,
                              std::function<void(const Listing &)> done, Tuning tuning)
{
    runInBackground<Listing>(
        QThreadPool::globalInstance(), context,
        [root, home, tuning = std::move(tuning)] { return projectFiles(root, home, tuning); }, std::move(done));
}

} // namespace vesk::PaletteFiles
