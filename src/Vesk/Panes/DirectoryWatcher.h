#pragma once

#include <QString>

#include <memory>

class QFileSystemWatcher;

namespace vesk {

// The watch on one visible folder of a file tree, registered in the tree's
// one QFileSystemWatcher (one inotify instance per window: the per-user
// limit on instances is small). The watcher reports the folder's entries
// created, removed or moved and attribute changes of entries; content
// written into a file inside reports nothing. Released, the watch ends.
class DirectoryWatcher {
public:
    // None when the folder cannot be watched (gone, no permission, or the
    // user's inotify watches are used up).
    static std::unique_ptr<DirectoryWatcher> start(QFileSystemWatcher &watcher, const QString &folder);
    ~DirectoryWatcher();

    DirectoryWatcher(const DirectoryWatcher &) = delete;
    DirectoryWatcher &operator=(const DirectoryWatcher &) = delete;

    const QString &folder() const { return m_folder; }

private:
    DirectoryWatcher(QFileSystemWatcher &watcher, QString folder);

    // Not owned: the tree owns both and releases its watchers first.
    QFileSystemWatcher &m_watcher;
    QString m_folder;
};

} // namespace vesk
