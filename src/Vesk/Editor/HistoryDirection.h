#pragma once

#include <ostream>

namespace vesk {

// A step through the console history: an older entry (Up) or a newer one
// (Down).
enum class HistoryDirection { previous, next };

inline void PrintTo(HistoryDirection direction, std::ostream *os)
{
    *os << (direction == HistoryDirection::previous ? "previous" : "next");
}

} // namespace vesk
