#pragma once

#include "Panes/FileItem.h"

#include <ostream>

namespace vesk {

// One visible line of the file navigator.
struct FileRow {
    FileItem item;
    // The root folder's own entries are at 0.
    int depth = 0;
    // Whether its children follow it; never for files.
    bool isExpanded = false;

    friend bool operator==(const FileRow &, const FileRow &) = default;
};

inline void PrintTo(const FileRow &row, std::ostream *os)
{
    *os << std::string(size_t(row.depth) * 2, ' ') << (row.isExpanded ? "v " : "") << row.item.name().toStdString()
        << (row.item.isDirectory ? "/" : "");
}

} // namespace vesk

Q_DECLARE_TYPEINFO(vesk::FileRow, Q_RELOCATABLE_TYPE);
