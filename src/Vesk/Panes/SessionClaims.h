#pragma once

#include <QSet>
#include <QString>

namespace vesk {

// What the windows of the process share about document sessions: the
// session keys held by open windows (only the first window on a project
// restores, autosaves and writes its session) and whether a window has
// already reopened the last project since launch. Main thread only, which
// is why it needs no lock.
namespace SessionClaims {

QSet<QString> &claimed();
bool &launchRestoreDone();

} // namespace SessionClaims
} // namespace vesk
