#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace vesk {

// Many folders watched through one inotify instance (the per-user limit on
// instances is small). It reports a folder's entries created, removed or
// moved, attribute changes of entries, and the folder itself removed or
// moved; content written into a file inside reports nothing. Qt's own
// watcher keeps its paths in lists and searches them on every add, which
// costs the square of the watches in a project of thousands of open
// folders. Main thread only.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    // False when the folder cannot be watched: gone, not a folder, no
    // permission, or the user's watches are used up. Adding a watched
    // folder again is true and changes nothing.
    bool addPath(const QString &folder);
    // Nothing for a folder that is not watched (its watch may have ended
    // with the folder).
    void removePath(const QString &folder);
    bool isWatching(const QString &folder) const { return m_watches.contains(folder); }
    qsizetype count() const { return m_watches.size(); }

signals:
    // Once per folder for each batch of events read together.
    void directoryChanged(const QString &folder);
    // The kernel ended the folder's watch: the folder was removed (or its
    // file system went). A folder made again under the name is not
    // watched until it is added again.
    void watchEnded(const QString &folder);

private:
    void readEvents();
    void forget(int watch);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    // One watch may stand for several paths: a folder reached through a
    // link is the same inode as its target.
    QHash<int, QStringList> m_paths;
    QHash<QString, int> m_watches;
};

} // namespace vesk
