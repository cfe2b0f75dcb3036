/*
 * Decides from raw bytes whether a file could match a literal query, so that decoding can be
 * skipped. make() reduces the query to a needle, and mayMatch() looks for it, on lower-cased
 * blocks when case is ignored. Wherever the bytes cannot settle the question, the answer leans
 * towards searching.
 */
#include "Search/LiteralPrefilter.h"

#include <cstring>
#include <string.h>

namespace vesk {

namespace {

char lowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// Eight bytes at a time: a byte gets bit 5 set when it is an ASCII capital.
void lowerASCII(const char *source, char *target, qsizetype count)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highBits = 0x8080808080808080ULL;
    qsizetype i = 0;
    for (; i + 8 <= count; i += 8) {
        quint64 word;
        std::memcpy(&word, source + i, 8);
        const quint64 low7 = word & ~highBits;
        const quint64 atLeastA = low7 + (0x80 - 'A') * ones;
        const quint64 aboveZ = low7 + (0x7F - 'Z') * ones;
        const quint64 capital = (atLeastA ^ aboveZ) & ~word & highBits;
        // Adding 0x3F sets the high bit from 'A' up, adding 0x25 sets it above 'Z', so they differ
        // only for capitals. 'M' (0x4D) gives 0x8C and 0x72, leaving 0x80; shifted by two that is
        // 0x20, which makes 'm'. No sum exceeds 0xBE, so nothing carries into the next byte.
        word |= capital >> 2;
        std::memcpy(target + i, &word, 8);
    }
    for (; i < count; ++i)
        target[i] = lowerASCII(source[i]);
}

bool hasUTF16Mark(QByteArrayView data)
{
    // UTF-16 puts a zero byte beside each ASCII one, so the needle would be missed in a text that
    // holds it.
    return data.size() >= 2
           && ((data[0] == '\xFF' && data[1] == '\xFE') || (data[0] == '\xFE' && data[1] == '\xFF'));
}

bool contains(QByteArrayView haystack, QByteArrayView needle)
{
    return ::memmem(haystack.data(), size_t(haystack.size()), needle.data(), size_t(needle.size()))
           != nullptr;
}

} // namespace

bool LiteralPrefilter::hasWideCaseFolding(char letter) noexcept
{
    const char lower = lowerASCII(letter);
    return lower == 'k' || lower == 's';
}

std::optional<LiteralPrefilter> LiteralPrefilter::make(const SearchOptions &options)
{
    if (options.regularExpression || options.query.isEmpty())
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve(options.query.size());
    for (const QChar c : options.query) {
        if (c.unicode() >= 0x80 || c == u'\n' || c == u'\r')
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    if (options.matchCase)
        return LiteralPrefilter(ascii, false);

    QByteArray best;
    qsizetype runStart = 0;
    // The extra turn at the end closes the last run. "task list" splits into "ta", " li" and "t",
    // and " li" is kept; on equal lengths the first run wins.
    for (qsizetype i = 0; i <= ascii.size(); ++i) {
        if (i == ascii.size() || hasWideCaseFolding(ascii[i])) {
            if (i - runStart > best.size())
                best = ascii.mid(runStart, i - runStart);
            runStart = i + 1;
        }
    }
    if (best.isEmpty())
        return std::nullopt;
    for (char &c : best)
        c = lowerASCII(c);
    return LiteralPrefilter(best, true);
}

bool LiteralPrefilter::mayMatch(QByteArrayView data) const
{
    if (hasUTF16Mark(data))
        return true;
    if (!m_caseless)
        return contains(data, m_needle);

    // Lower-case a copy a block at a time; a block overlaps the one before
    // by the needle's length, so no occurrence is cut in two.
    constexpr qsizetype block = 64 * 1024;
    if (m_needle.size() > block / 4)
        return true;
    // One byte less than the needle is enough: with 5 bytes the next block starts at 65532, the
    // first place where an occurrence no longer fits.
    const qsizetype overlap = m_needle.size() - 1;
    char buffer[block];
    for (qsizetype from = 0; from < data.size();) {
        const qsizetype count = std::min(block, data.size() - from);
        lowerASCII(data.data() + from, buffer, count);
        if (contains(QByteArrayView(buffer, count), m_needle))
            return true;
        if (from + count >= data.size())
            break;
        from += std::max<qsizetype>(count - overlap, 1);
    }
    return false;
}

} // namespace vesk
