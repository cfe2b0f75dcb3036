#include "Panes/RecentFiles.h"

#include "App/Preferences.h"
#include "Documents/RecentList.h"
#include "Panes/DocumentPlatform.h"
#include "Panes/RecentItems.h"

#include <QFileInfo>

namespace vesk::RecentFiles {

namespace {

const QString key = QStringLiteral("recentFiles");

QStringList stored(const Preferences &preferences)
{
    return preferences.stringArray(key).value_or(QStringList());
}

} // namespace

void add(Preferences &preferences, const DocumentPlatform &platform, const QUrl &file)
{
    const QString path = file.toLocalFile();
    preferences.set(key, RecentList::adding(path, stored(preferences), limit));
    if (platform.noteRecentDocument)
        platform.noteRecentDocument(path);
    RecentItems::shared().bump();
}

QList<QUrl> all(const Preferences &preferences)
{
    QList<QUrl> files;
    for (const QString &path : stored(preferences)) {
        if (QFileInfo::exists(path))
            files.append(QUrl::fromLocalFile(path));
    }
    return files;
}

void clear(Preferences &preferences, const DocumentPlatform &platform)
{
    preferences.remove(key);
    if (platform.clearRecentDocuments)
        platform.clearRecentDocuments();
    RecentItems::shared().bump();
}

} // namespace vesk::RecentFiles
