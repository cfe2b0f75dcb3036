#include "Panes/DirectoryWatcher.h"

#include "Panes/FolderWatcher.h"

namespace vesk {

std::unique_ptr<DirectoryWatcher> DirectoryWatcher::start(FolderWatcher &watcher, const QString &folder)
{
    if (!watcher.addPath(folder))
        return nullptr;
    return std::unique_ptr<DirectoryWatcher>(new DirectoryWatcher(watcher, folder));
}

DirectoryWatcher::DirectoryWatcher(FolderWatcher &watcher, QString folder)
    : m_watcher(watcher), m_folder(std::move(folder))
{
}

DirectoryWatcher::~DirectoryWatcher()
{
    // A folder that was removed has ended its watch already, which makes
    // this nothing.
    m_watcher.removePath(m_folder);
}

} // namespace vesk
