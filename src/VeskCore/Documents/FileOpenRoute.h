#pragma once

#include <QHashFunctions>

#include <iosfwd>

namespace vesk {

// Where a file opens. Compared and hashed by case.
enum class FileOpenRoute : quint8 {
    editor,     // read as text into a script tab
    viewer,     // shown in the viewer pane
    importData, // loaded into R as a data set
    external,   // handed to the application the system has for it
    sniff,      // not decided by name: read the file and decide by content
};

inline size_t qHash(FileOpenRoute route, size_t seed = 0) noexcept
{
    return ::qHash(int(route), seed);
}
void PrintTo(FileOpenRoute route, std::ostream *os);

} // namespace vesk
