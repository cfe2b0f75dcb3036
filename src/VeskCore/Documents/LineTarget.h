#pragma once

#include <QString>

#include <iosfwd>
#include <optional>

namespace vesk {

// A go-to-line target, 1-based. The caller clamps it to the document.
struct LineTarget {
    qint64 line = 1;
    std::optional<qint64> column;

    // "12", "12:4", " 12 : 4 ", "12:" (no column), "+3"; none for anything
    // it cannot take whole, and for a line or column below 1.
    static std::optional<LineTarget> parse(const QString &text);

    friend bool operator==(const LineTarget &, const LineTarget &) = default;
};

void PrintTo(const LineTarget &target, std::ostream *os);

} // namespace vesk
