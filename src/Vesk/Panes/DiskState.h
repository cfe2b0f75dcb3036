#pragma once

#include <QHashFunctions>

#include <ostream>

namespace vesk {

// How an open script relates to its file: in step (or without a file); the
// file changed under unsaved edits, which were kept; or the file is gone.
// Never stored: a restored script gets its state from the restore.
enum class DiskState : quint8 { current, changed, deleted };

inline size_t qHash(DiskState state, size_t seed = 0) noexcept
{
    return ::qHash(int(state), seed);
}
inline void PrintTo(DiskState state, std::ostream *os)
{
    static const char *const names[] = {"current", "changed", "deleted"};
    *os << names[int(state)];
}

} // namespace vesk
