#pragma once

#include "RSyntax/RToken.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

// A token together with the 0-based line that holds it.
struct RLineToken {
    RToken token;
    qint64 line = 0;

    friend constexpr bool operator==(const RLineToken &, const RLineToken &) = default;
};

inline size_t qHash(const RLineToken &t, size_t seed = 0) noexcept
{
    return qHashMulti(seed, t.token, t.line);
}

inline void PrintTo(const RLineToken &t, std::ostream *os)
{
    PrintTo(t.token, os);
    *os << " on line " << t.line;
}

} // namespace vesk
