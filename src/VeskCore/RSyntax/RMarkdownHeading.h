#pragma once

#include "RSyntax/TextRange.h"

#include <QHashFunctions>
#include <QString>

#include <ostream>

namespace vesk {

// An ATX heading of an R Markdown document: `line` is 0-based, `range` the
// line's content range (UTF-16, from the line start to one unit before the
// next line's start).
struct RMarkdownHeading {
    qint64 level = 1;
    QString title;
    qint64 line = 0;
    TextRange range;

    friend bool operator==(const RMarkdownHeading &, const RMarkdownHeading &) = default;
};

inline size_t qHash(const RMarkdownHeading &h, size_t seed = 0) noexcept
{
    return qHashMulti(seed, h.level, h.title, h.line, h.range);
}

inline void PrintTo(const RMarkdownHeading &h, std::ostream *os)
{
    *os << "heading " << h.level << " \"" << h.title.toStdString() << "\" line " << h.line;
}

} // namespace vesk
