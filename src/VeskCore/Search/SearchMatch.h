#pragma once

#include "RSyntax/TextRange.h"

#include <QHashFunctions>
#include <QString>

#include <ostream>

namespace vesk {

// One match in one text. `range` is in UTF-16 units of the whole text;
// `line` and `column` are 1-based, the column counting UTF-16 units from the
// line's start (a tab is one). `previewRange` locates the match inside
// `preview`, a one-line excerpt of its line.
struct SearchMatch {
    TextRange range;
    qint64 line = 1;
    qint64 column = 1;
    QString preview;
    TextRange previewRange;

    friend bool operator==(const SearchMatch &, const SearchMatch &) = default;
};

inline size_t qHash(const SearchMatch &match, size_t seed = 0) noexcept
{
    return qHashMulti(seed, match.range, match.line, match.column, match.preview, match.previewRange);
}

inline void PrintTo(const SearchMatch &match, std::ostream *os)
{
    *os << "SearchMatch((" << match.range.location << ", " << match.range.length << ") at "
        << match.line << ":" << match.column << ", \"" << match.preview.toStdString() << "\" ("
        << match.previewRange.location << ", " << match.previewRange.length << "))";
}

} // namespace vesk
