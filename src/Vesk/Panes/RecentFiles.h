#pragma once

#include <QList>
#include <QUrl>

namespace vesk {

class Preferences;
struct DocumentPlatform;

// The files last opened in the editor or the viewer, or saved, most recent
// first, under the preference "recentFiles". Paths are kept as the caller
// gave them; files that vanished stay stored (and count towards the limit)
// but are not offered until they exist again. Every change bumps
// RecentItems and reaches the desktop's recent documents.
namespace RecentFiles {

inline constexpr qsizetype limit = 12;

void add(Preferences &preferences, const DocumentPlatform &platform, const QUrl &file);
// The stored files that exist now.
QList<QUrl> all(const Preferences &preferences);
void clear(Preferences &preferences, const DocumentPlatform &platform);

} // namespace RecentFiles
} // namespace vesk
