/*
 * Keeps a capped list of paths in the preferences and turns it back into URLs. add() and clear()
 * both write the preference first, then call the platform's hook if it is set, and raise the
 * counter last, so whoever reacts to the counter reads the new list.
 */
#include "Panes/RecentFiles.h"

#include "Preferences/Preferences.h"
#include "Preferences/RecentItems.h"
#include "Documents/RecentList.h"
#include "Panes/DocumentPlatform.h"

#include <QFileInfo>

namespace vesk::RecentFiles {

namespace {

const QString key = QStringLiteral("recentFiles");

QStringList stored(const Preferences &preferences)
{
    return preferences.stringArray(key).value_or(QStringList());
}

RecentItems &counterOr(RecentItems *counter)
{
    return counter ? *counter : RecentItems::shared();
}

} // namespace

void add(Preferences &preferences, const DocumentPlatform &platform, const QUrl &file, RecentItems *counter)
{
    const QString path = file.toLocalFile();
    preferences.set(key, RecentList::adding(path, stored(preferences), limit));
    if (platform.noteRecentDocument)
        platform.noteRecentDocument(path);
    counterOr(counter).raise();
}

QList<QUrl> all(const Preferences &preferences)
{
    QList<QUrl> files;
    for (const QString &path : stored(preferences)) {
        // Filters the result without writing the list back, so a missing file keeps its place in
        // the order. The disk is asked on every call.
        if (QFileInfo::exists(path))
            files.append(QUrl::fromLocalFile(path));
    }
    return files;
}

void clear(Preferences &preferences, const DocumentPlatform &platform, RecentItems *counter)
{
    preferences.remove(key);
    if (platform.clearRecentDocuments)
        platform.clearRecentDocuments();
    counterOr(counter).raise();
}

} // namespace vesk::RecentFiles
