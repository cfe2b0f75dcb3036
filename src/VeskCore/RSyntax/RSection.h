#pragma once

#include "RSyntax/RLineRange.h"
#include "RSyntax/TextRange.h"

#include <QHashFunctions>
#include <QString>

#include <optional>
#include <ostream>

namespace vesk {

// The lines between section-marker comments: `lines` are 0-based, both
// ends included, the first being the marker line when there is one; `range`
// is their text (UTF-16).
struct RSection {
    std::optional<QString> title;
    RLineRange lines;
    TextRange range;

    friend bool operator==(const RSection &, const RSection &) = default;
};

inline size_t qHash(const RSection &s, size_t seed = 0) noexcept
{
    return qHashMulti(seed, s.title.has_value(), s.title.value_or(QString()), s.lines.lower, s.lines.upper,
                      s.range.location, s.range.length);
}

inline void PrintTo(const RSection &s, std::ostream *os)
{
    *os << "section " << (s.title ? "\"" + s.title->toStdString() + "\"" : std::string("untitled")) << " lines "
        << s.lines.lower << "..." << s.lines.upper << " range (" << s.range.location << ", " << s.range.length
        << ")";
}

} // namespace vesk
