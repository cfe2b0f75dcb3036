#pragma once

#include <QDateTime>
#include <QString>

namespace vesk {

// The desktop's list of recently used files: the freedesktop bookmark file
// "recently-used.xbel" that file choosers and file managers read. Every
// other application's entries are kept as they are; a file that cannot be
// read as such a list is never overwritten. Writes replace the file
// atomically.
namespace RecentlyUsedFile {

// $XDG_DATA_HOME/recently-used.xbel.
QString defaultPath();

struct Application {
    // The name the desktop shows, e.g. "Vesk".
    QString name;
    // The command line that opens a file, e.g. "'vesk %u'".
    QString exec;
};

// Records that `application` used the file at `filePath` at `now`: a new
// entry, or the existing one with its dates and the application's count
// brought up to date. False when the list could not be read or written.
bool add(const QString &listPath, const QString &filePath, const QString &mimeType, const Application &application,
         const QDateTime &now);
// Takes `applicationName` off every entry and removes the entries no other
// application used. A missing list is already clear.
bool removeApplication(const QString &listPath, const QString &applicationName);

} // namespace RecentlyUsedFile
} // namespace vesk
