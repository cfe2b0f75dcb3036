/*
 * Turns the raw events of one inotify descriptor into at most one change signal per folder and
 * batch. Two hashes mirror each other, path to watch number and watch number to the paths that
 * share it, so every add, removal or ended watch has to change both. A batch is drained first,
 * then its watch numbers become paths, and the signals go out last, when slots may add or remove
 * folders without disturbing a loop over the hashes.
 */
#include "Panes/FolderWatcher.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace vesk {

namespace {

constexpr uint32_t folderEvents =
    IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

FolderWatcher::FolderWatcher(QObject *parent) : QObject(parent)
{
    // Non-blocking, as readEvents() reads until nothing is left and would otherwise hang the main
    // thread on its last read.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        qWarning("Files: cannot watch folders for changes: %s", std::strerror(errno));
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
}

FolderWatcher::~FolderWatcher()
{
    // The notifier goes first, while the descriptor it listens on is still open.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderWatcher::addPath(const QString &folder)
{
    if (m_fd < 0 || folder.isEmpty())
        return false;
    if (m_watches.contains(folder))
        return true;
    const int watch = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), folderEvents);
    if (watch < 0)
        return false;
    m_watches.insert(folder, watch);
    // The kernel returns the number it already has for a folder watched under another path: a
    // folder and a link to it may both get 3, and m_paths[3] then lists both.
    m_paths[watch].append(folder);
    return true;
}

void FolderWatcher::removePath(const QString &folder)
{
    const auto found = m_watches.constFind(folder);
    if (found == m_watches.cend())
        return;
    const int watch = *found;
    m_watches.erase(found);
    QStringList &paths = m_paths[watch];
    paths.removeOne(folder);
    // The kernel's watch is shared, so it ends only with the last path that uses it.
    if (paths.isEmpty()) {
        m_paths.remove(watch);
        ::inotify_rm_watch(m_fd, watch);
    }
}

void FolderWatcher::forget(int watch)
{
    const QStringList paths = m_paths.take(watch);
    for (const QString &path : paths)
        m_watches.remove(path);
}

void FolderWatcher::readEvents()
{
    // The watches whose folders changed, in the order first seen, and those
    // the kernel ended (the folder removed, or moved off the file system).
    QList<int> changed;
    QSet<int> seen;
    QList<int> ended;
    bool overflowed = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Events vary in length: a header, then `len` bytes of padded name, which is 0 for the
            // folder itself.
            at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                overflowed = true;
                continue;
            }
            if (event->mask & IN_IGNORED) {
                ended.append(event->wd);
                continue;
            }
            if (!seen.contains(event->wd)) {
                seen.insert(event->wd);
                changed.append(event->wd);
            }
        }
    }
    // Events were lost: every folder may have changed.
    if (overflowed) {
        for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
            if (!seen.contains(it.key())) {
                seen.insert(it.key());
                changed.append(it.key());
            }
        }
    }
    // Paths are looked up before forget() drops them, so a removed folder is reported as changed
    // and then as ended. A watch that removePath() ended has no paths by now and reports nothing.
    QStringList folders;
    for (const int watch : std::as_const(changed))
        folders += m_paths.value(watch);
    QStringList gone;
    for (const int watch : std::as_const(ended)) {
        gone += m_paths.value(watch);
        forget(watch);
    }
    for (const QString &folder : std::as_const(folders))
        emit directoryChanged(folder);
    for (const QString &folder : std::as_const(gone))
        emit watchEnded(folder);
}

} // namespace vesk
