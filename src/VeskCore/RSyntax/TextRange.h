#pragma once

#include <QHashFunctions>
#include <QtGlobal>

#include <optional>
#include <ostream>

namespace vesk {

// A range of a text: `location` and `length` in UTF-16 code units (QString
// indices), location 0-based.
struct TextRange {
    qint64 location = 0;
    qint64 length = 0;

    constexpr qint64 end() const noexcept { return location + length; }
    constexpr bool isEmpty() const noexcept { return length == 0; }
    constexpr bool contains(qint64 offset) const noexcept
    {
        return offset >= location && offset < location + length;
    }

    // This range's place in the text after (editLocation, editLength) was
    // replaced by `newLength` units; nothing when the edit swallowed a
    // non-empty range. A caret always survives, moved.
    std::optional<TextRange> adjusted(TextRange replaced, qint64 newLength) const noexcept;

    friend constexpr bool operator==(const TextRange &, const TextRange &) = default;
};

inline size_t qHash(const TextRange &range, size_t seed = 0) noexcept
{
    return qHashMulti(seed, range.location, range.length);
}

inline void PrintTo(const TextRange &range, std::ostream *os)
{
    *os << "(" << range.location << ", " << range.length << ")";
}

} // namespace vesk
