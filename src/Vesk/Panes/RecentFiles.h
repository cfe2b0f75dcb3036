#pragma once

#include <QList>
#include <QUrl>

namespace vesk {

class Preferences;
class RecentItems;
struct DocumentPlatform;

// The files last opened in the editor or the viewer, or saved, most recent
// first, under the preference "recentFiles". Paths are kept as the caller
// gave them; files that vanished stay stored (and count towards the limit)
// but are not offered until they exist again. Every change bumps
// RecentItems and reaches the desktop's recent documents.
namespace RecentFiles {

inline constexpr qsizetype limit = 12;

// Moves the file's path to the front and tells the desktop. Raises the
// change counter (the application's when none is given).
void add(Preferences &preferences, const DocumentPlatform &platform, const QUrl &file,
         RecentItems *counter = nullptr);
// The stored files that exist now.
QList<QUrl> all(const Preferences &preferences);
// Forgets every recent file, here and on the desktop's list.
void clear(Preferences &preferences, const DocumentPlatform &platform, RecentItems *counter = nullptr);

} // namespace RecentFiles
} // namespace vesk
