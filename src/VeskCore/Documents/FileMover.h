#pragma once

#include "Result.h"

#include <QString>

#include <functional>

namespace vesk {

// Renames and moves of the user's files and folders that never take the
// place of an existing entry, whatever the file system.
class FileMover {
public:
    // The file-system calls, for tests to replace; empty ones are the
    // system's own.
    struct System {
        std::function<Result<void>(const QString &from, const QString &to)> move;
        std::function<bool(const QString &item)> ignoresCase;
    };

    explicit FileMover(System system = {});

    // Moves `from` to `to`. A change of letter case only goes by way of a
    // hidden sibling ("." and a new UUID) where the folder ignores case, and
    // the item comes back from it when the second step fails.
    Result<void> rename(const QString &from, const QString &to) const;

    // One move with renameat2's no-replace flag. Where the file system
    // refuses the flag, a file moves by a new link and unlinking the old
    // name, which cannot replace either; a folder is refused.
    static Result<void> moveWithoutReplacing(const QString &from, const QString &to);
    // Whether the folder holding the item ignores case: its name in another
    // case finds the same file (vfat, exFAT, case-folding ext4 folders).
    // False for a name without letters that have a case.
    static bool folderIgnoresCase(const QString &item);

private:
    System m_system;
};

} // namespace vesk
