#include "Panes/DirectoryWatcher.h"

#include <QFileSystemWatcher>

namespace vesk {

std::unique_ptr<DirectoryWatcher> DirectoryWatcher::start(QFileSystemWatcher &watcher, const QString &folder)
{
    if (!watcher.addPath(folder))
        return nullptr;
    return std::unique_ptr<DirectoryWatcher>(new DirectoryWatcher(watcher, folder));
}

DirectoryWatcher::DirectoryWatcher(QFileSystemWatcher &watcher, QString folder)
    : m_watcher(watcher), m_folder(std::move(folder))
{
}

DirectoryWatcher::~DirectoryWatcher()
{
    // A folder that was removed has left the watcher's list already, and
    // removing it again is silently refused.
    m_watcher.removePath(m_folder);
}

} // namespace vesk
