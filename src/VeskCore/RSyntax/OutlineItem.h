#pragma once

#include <QHashFunctions>
#include <QString>

#include <ostream>

namespace vesk {

// One landmark of a script for the jump bar: a code section, a function
// definition, an R Markdown chunk or a Markdown heading. `line` is 1-based;
// `level` is the nesting depth, 0 at the top. A scan gives each line at most
// one item, so the line identifies an item within one outline.
struct OutlineItem {
    enum class Kind : quint8 { section, function, chunk, heading };

    Kind kind = Kind::section;
    QString title;
    qint64 line = 1;
    qint64 level = 0;

    friend bool operator==(const OutlineItem &, const OutlineItem &) = default;
};

inline size_t qHash(const OutlineItem &item, size_t seed = 0) noexcept
{
    return qHashMulti(seed, int(item.kind), item.title, item.line, item.level);
}

inline void PrintTo(const OutlineItem &item, std::ostream *os)
{
    static const char *const kinds[] = {"section", "function", "chunk", "heading"};
    *os << kinds[int(item.kind)] << " \"" << item.title.toStdString() << "\" line " << item.line << " level "
        << item.level;
}

} // namespace vesk
