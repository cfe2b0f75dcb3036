#include "RSyntax/TextRange.h"

#include <algorithm>

namespace vesk {

std::optional<TextRange> TextRange::adjusted(TextRange replaced, qint64 newLength) const noexcept
{
    const qint64 es = replaced.location;
    const qint64 ee = replaced.end();
    const qint64 delta = newLength - replaced.length;
    const qint64 s = location;
    const qint64 e = end();

    qint64 newStart = s;
    if (s >= ee)
        newStart = s + delta;
    else if (s >= es)
        newStart = es;

    // An end inside the replaced text moves to the end of the replacement;
    // an insertion exactly at the end leaves it (the range does not grow).
    qint64 newEnd = e;
    if (e > ee)
        newEnd = e + delta;
    else if (es < e)
        newEnd = es + newLength;

    const qint64 newLengthOfRange = std::max<qint64>(0, newEnd - newStart);
    if (length > 0 && newLengthOfRange == 0)
        return std::nullopt;
    return TextRange{newStart, newLengthOfRange};
}

} // namespace vesk
