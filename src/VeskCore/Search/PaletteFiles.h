#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace vesk {

// The files the command palette offers for a window's folder: a short,
// shallow walk made each time the palette opens. Callable from any thread;
// it never throws and never fails (problems give fewer or no files).
namespace PaletteFiles {

inline constexpr qsizetype fileCap = 2000;
// The root's own entries are at level 1; a folder at this level is not
// entered, so nothing deeper is seen.
inline constexpr int deepestLevel = 5;

// Names neither listed nor entered, at any depth, besides every name that
// begins with ".".
const QSet<QString> &skippedNames();

struct Tuning {
    qsizetype fileCap = PaletteFiles::fileCap;
    // Called with each folder just before it is opened; lets tests change
    // the tree under the walk.
    std::function<void(const QString &folder)> beforeOpening;
};

struct Listing {
    QStringList paths;
    // The walk stopped at the cap with more files ahead.
    bool capped = false;

    friend bool operator==(const Listing &, const Listing &) = default;
};

// The absolute paths of the regular files under `root`, in the walk's order
// (level by level: the root's files first, then those one level down, and
// so on; each folder's entries in name order, its subfolders' in turn).
// Links are neither listed nor followed; a folder that cannot be opened is
// passed over.
Listing list(const QString &root, const Tuning &tuning = {});

// What the palette lists for a window whose folder is `root`: nothing when
// the root is the home folder (the walk would stop after a few unrelated
// files), else list(root).
Listing projectFiles(const QString &root, const QString &home, const Tuning &tuning = {});

// projectFiles on a worker thread. `done` runs on the main thread with the
// listing, once, unless `context` is gone by then.
void projectFilesInBackground(const QString &root, const QString &home, QObject *context,
                              std::function<void(const Listing &)> done, Tuning tuning = {});

} // namespace PaletteFiles
} // namespace vesk
