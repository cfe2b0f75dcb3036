#pragma once

#include "RSyntax/TextRange.h"

#include <QHashFunctions>
#include <QString>

#include <ostream>

namespace vesk {

// One replacement: `range` (UTF-16 units of the text the edit was computed
// from) becomes `replacement`, templates already expanded.
struct SearchEdit {
    TextRange range;
    QString replacement;

    friend bool operator==(const SearchEdit &, const SearchEdit &) = default;
};

inline size_t qHash(const SearchEdit &edit, size_t seed = 0) noexcept
{
    return qHashMulti(seed, edit.range, edit.replacement);
}

inline void PrintTo(const SearchEdit &edit, std::ostream *os)
{
    *os << "SearchEdit((" << edit.range.location << ", " << edit.range.length << ") -> \""
        << edit.replacement.toStdString() << "\")";
}

} // namespace vesk
