#pragma once

#include <QString>

#include <memory>

namespace vesk {

class FolderWatcher;

// The watch on one visible folder of a file tree, registered in the tree's
// one FolderWatcher. Released, the watch ends.
class DirectoryWatcher {
public:
    // None when the folder cannot be watched (gone, no permission, or the
    // user's inotify watches are used up).
    static std::unique_ptr<DirectoryWatcher> start(FolderWatcher &watcher, const QString &folder);
    ~DirectoryWatcher();

    DirectoryWatcher(const DirectoryWatcher &) = delete;
    DirectoryWatcher &operator=(const DirectoryWatcher &) = delete;

    const QString &folder() const { return m_folder; }

private:
    DirectoryWatcher(FolderWatcher &watcher, QString folder);

    // Not owned: the tree owns both and releases its watchers first.
    FolderWatcher &m_watcher;
    QString m_folder;
};

} // namespace vesk
