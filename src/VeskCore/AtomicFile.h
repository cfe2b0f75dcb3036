#pragma once

#include "Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

namespace vesk::AtomicFile {

// Who may read a file written here.
enum class Access {
    // An existing file keeps its permissions; a new one gets the umask's.
    kept,
    // Owner only: the file 0600 and its folder 0700 whatever the umask, the
    // folder created (with any missing parents, each 0700) when missing.
    // For what Vesk keeps about the user's work.
    privateToUser,
};

// Writes `bytes` to `path` so that the file afterwards holds either all of
// them or exactly what it held before. The bytes go into a new hidden file
// beside the target (beside the file a symbolic link names, so the link
// stays), every byte written, synced to the disk and closed, each step
// checked, and that file is then renamed over the target. A short write,
// a full disk, a used-up quota or a file-size limit at any step is a
// failure: the temporary file is removed, the target untouched, and the
// error's message is the cause in words, in lower case without a final
// stop ("the disk is full"), for couldNotSave(). An existing target that
// is not writable is refused, as the user asked for it to stay. The
// temporary file's name carries this process's id; before writing, the
// temporary files that writers now gone left in the folder are removed.
Result<void> write(const QString &path, const QByteArray &bytes, Access access = Access::kept);

// One file of a batch.
struct File {
    QString path;
    QByteArray bytes;
};
// How a batch syncs its folders after the renames.
enum class FolderSync {
    // Before the call returns.
    waited,
    // On a thread of its own, the call returning first: each file is whole
    // on the disk under one name or the other, and its new name lasts once
    // the folder's sync is done. For a caller that must not wait (the main
    // thread).
    background,
};
// Writes each file as write() does, in order, each result in its place;
// a file's folder is made and synced once for the whole batch, after its
// last rename, rather than once for each file.
QList<Result<void>> write(const QList<File> &files, Access access = Access::kept,
                          FolderSync folders = FolderSync::waited);

// "“name” couldn’t be saved: " + the error's cause + ".".
QString couldNotSave(const QString &name, const Error &error);

// Writes every byte to `fd`, again after an interruption: 0, or the errno
// value of the failure (ENOSPC for a write that takes nothing).
int writeFully(int fd, QByteArrayView bytes);

// The cause in words of a failed write with this errno value.
QString cause(int error);

// Creates `folder` (and missing parents) with permissions 0700 and makes
// `folder` itself 0700 when it is ours; false when it cannot be created.
bool makePrivateFolder(const QString &folder);

// The steps of a write, in order, for the failure seam.
enum class Step { create, write, sync, close, rename };

// For tests: called before each step with the target's path; a non-zero
// errno value returned makes that step fail with it. An empty seam (the
// default) fails nothing.
using Seam = std::function<int(Step step, const QString &target)>;
void setSeam(Seam seam);

} // namespace vesk::AtomicFile
