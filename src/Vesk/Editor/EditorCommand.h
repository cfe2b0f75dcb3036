#pragma once

#include <QHashFunctions>

#include <ostream>

namespace vesk {

// Commands an editor emits through its command hook; the host carries them
// out.
enum class EditorCommand : quint8 {
    runLineOrSelection, // the selection, or the statement at the caret
    runSection,
    runAll,
    runToCursor, // from the start of the script up to the caret
    source,
    inlineAssist,
    submit, // the console input
};

inline size_t qHash(EditorCommand command, size_t seed = 0) noexcept
{
    return ::qHash(int(command), seed);
}
inline void PrintTo(EditorCommand command, std::ostream *os)
{
    static const char *const names[] = {"runLineOrSelection", "runSection", "runAll",  "runToCursor",
                                        "source",             "inlineAssist", "submit"};
    *os << names[int(command)];
}

} // namespace vesk
