/*
 * Turns project folder URLs into the plain paths the preferences store, and stored paths back into
 * URLs of folders that exist now. Both changes to the list go to the preferences first and raise
 * the counter second.
 */
#include "App/RecentProjects.h"

#include "Preferences/Preferences.h"
#include "Preferences/RecentItems.h"

#include <QFileInfo>

namespace vesk::RecentProjects {

namespace {

RecentItems &counterOr(RecentItems *counter)
{
    return counter ? *counter : RecentItems::shared();
}

// A folder URL's path as stored: no trailing separator, except for the root.
QString storedPath(const QUrl &folder)
{
    QString path = folder.toLocalFile();
    // The size test keeps the root: "/a/b/" becomes "/a/b", while "/" stays as it is instead of
    // ending up empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

void add(Preferences &preferences, const QUrl &folder, RecentItems *counter)
{
    preferences.addRecentProject(storedPath(folder));
    counterOr(counter).raise();
}

QList<QUrl> all(const Preferences &preferences)
{
    QList<QUrl> folders;
    for (const QString &path : preferences.recentProjects()) {
        if (!path.isEmpty() && QFileInfo::exists(path))
            folders.append(QUrl::fromLocalFile(path));
    }
    return folders;
}

void clear(Preferences &preferences, RecentItems *counter)
{
    preferences.clearRecentProjects();
    counterOr(counter).raise();
}

} // namespace vesk::RecentProjects
