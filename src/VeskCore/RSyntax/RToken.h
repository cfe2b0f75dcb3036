#pragma once

#include "RSyntax/RTokenKind.h"
#include "RSyntax/TextRange.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

// One lexed token: `location` is the UTF-16 offset of its first code unit in
// the whole text, `length` its number of UTF-16 code units.
struct RToken {
    RTokenKind kind = RTokenKind::identifier;
    qint64 location = 0;
    qint64 length = 0;

    constexpr TextRange range() const noexcept { return {location, length}; }
    constexpr qint64 end() const noexcept { return location + length; }

    friend constexpr bool operator==(const RToken &, const RToken &) = default;
};

inline size_t qHash(const RToken &token, size_t seed = 0) noexcept
{
    return qHashMulti(seed, rawValue(token.kind), token.location, token.length);
}

inline void PrintTo(const RToken &token, std::ostream *os)
{
    *os << rTokenKindName(token.kind) << "(" << token.location << ", " << token.length << ")";
}

} // namespace vesk
