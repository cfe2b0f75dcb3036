#pragma once

#include "Result.h"

#include <QString>

#include <optional>
#include <ostream>

namespace vesk {

// Which Vesk process owns a session key's autosave copies and session file,
// among all the processes of the user that share one data folder (a Vesk
// on each display, any second one). The owner holds a lock on
// <folder>/<key>.lock, which holds its process id, for as long as it
// owns the key; the system drops the lock when the process ends, however
// it ends, so a lock left by a crash or a kill is stale at once and the
// next process takes it. Where the file system has no locks, the process
// id in the file decides, checked against the living processes. A lock
// whose file cannot be made or opened (its name is a folder's, its folder
// is not writable) is not taken: nothing then tells this process from
// another, so the key is nobody's for sure. Windows of one process share
// its locks (SessionClaims keeps them apart). Main thread only.
namespace SessionLock {

// Another live process that owns a key: its process id, 0 when its file
// does not say.
struct Holder {
    qint64 pid = 0;
    friend bool operator==(const Holder &, const Holder &) = default;
};

inline void PrintTo(const Holder &holder, std::ostream *os)
{
    *os << "process " << holder.pid;
}

// The lock file of `key`: <folder>/<key>.lock.
QString path(const QString &folder, const QString &key);
// Takes `key` for this process, which then owns it until release():
// nothing when it does (also when it already did), or the other process
// that owns it; an error, its cause in words ("a folder has that name"),
// when no lock can be had here.
Result<std::optional<Holder>> acquire(const QString &folder, const QString &key);
// Gives the key up; its file goes.
void release(const QString &folder, const QString &key);
// The other live process that owns `key`, without taking it; none when no
// other does.
std::optional<Holder> holder(const QString &folder, const QString &key);

} // namespace SessionLock
} // namespace vesk
