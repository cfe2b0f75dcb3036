#pragma once

#include <QHashFunctions>

#include <array>
#include <ostream>

namespace vesk {

// The kinds of marked ranges an editor draws: an agent's proposal awaiting
// review, syntax-error underlines, search matches.
enum class DecorationStyle : quint8 { proposal, error, searchMatch };

inline constexpr std::array<DecorationStyle, 3> allDecorationStyles{
    DecorationStyle::proposal, DecorationStyle::error, DecorationStyle::searchMatch};

inline size_t qHash(DecorationStyle style, size_t seed = 0) noexcept
{
    return ::qHash(int(style), seed);
}
inline void PrintTo(DecorationStyle style, std::ostream *os)
{
    static const char *const names[] = {"proposal", "error", "searchMatch"};
    *os << names[int(style)];
}

} // namespace vesk
