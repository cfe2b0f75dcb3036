#include "Search/LiteralPrefilter.h"

#include <cstring>
#include <string.h>

namespace vesk {

namespace {

char lowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool hasUTF16Mark(QByteArrayView data)
{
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
    const qsizetype overlap = m_needle.size() - 1;
    char buffer[block];
    for (qsizetype from = 0; from < data.size();) {
        const qsizetype count = std::min(block, data.size() - from);
        const char *source = data.data() + from;
        for (qsizetype i = 0; i < count; ++i) {
            const unsigned char c = static_cast<unsigned char>(source[i]);
            buffer[i] = char(c + ((unsigned(c) - 'A' < 26u) ? 32 : 0));
        }
        if (contains(QByteArrayView(buffer, count), m_needle))
            return true;
        if (from + count >= data.size())
            break;
        from += std::max<qsizetype>(count - overlap, 1);
    }
    return false;
}

} // namespace vesk
