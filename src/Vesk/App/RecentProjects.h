#pragma once

#include <QList>
#include <QUrl>

namespace vesk {

class Preferences;
class RecentItems;

// The project folders opened most recently, kept under the preference
// "recentProjects": paths exactly as given, most recent first, at most 10.
// Nothing is held in memory. Main thread only.
namespace RecentProjects {

// Records `folder` as the most recent project: an entry with the same path
// moves to the front. Raises the change counter.
void add(Preferences &preferences, const QUrl &folder, RecentItems *counter = nullptr);

// The stored folders that exist now, most recent first. Reading never
// rewrites the list: a folder that has vanished stays stored, counts towards
// the 10 and is listed again when it comes back.
QList<QUrl> all(const Preferences &preferences);

// Forgets every recent project. Raises the change counter.
void clear(Preferences &preferences, RecentItems *counter = nullptr);

} // namespace RecentProjects
} // namespace vesk
