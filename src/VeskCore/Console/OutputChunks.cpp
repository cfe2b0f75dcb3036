#include "Console/OutputChunks.h"

#include "Console/ANSIStyle.h"
#include "Console/ANSIText.h"

#include <algorithm>
#include <cstring>

namespace vesk::OutputChunks {

qsizetype lineBreaks(QByteArrayView text) noexcept
{
    return std::count(text.begin(), text.end(), '\n');
}

qsizetype lineCount(QByteArrayView text) noexcept
{
    if (text.isEmpty())
        return 0;
    return lineBreaks(text) + (text.back() == '\n' ? 0 : 1);
}

qsizetype scalarBoundary(QByteArrayView text, qsizetype position) noexcept
{
    qsizetype at = std::max<qsizetype>(position, 0);
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return std::min(at, text.size());
}

// A loop the compiler turns into vector instructions: a line of millions
// of characters is counted at the speed of memory.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize")))
#endif
qsizetype lineBreaks(QStringView text) noexcept
{
    const char16_t *units = text.utf16();
    const qsizetype n = text.size();
    qsizetype total = 0;
    // Blocks whose count fits the narrow sum that vector lanes keep.
    for (qsizetype at = 0; at < n;) {
        const qsizetype end = std::min(n, at + 0xFFFF);
        quint16 block = 0;
        for (; at < end; ++at)
            block += units[at] == u'\n';
        total += block;
    }
    return total;
}

qsizetype scalarBoundary(QStringView text, qsizetype position) noexcept
{
    qsizetype at = std::max<qsizetype>(position, 0);
    if (at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
        ++at;
    return std::min(at, text.size());
}

namespace {

// UTF-8 bytes of one UTF-16 unit; each half of a surrogate pair counts 2.
constexpr qsizetype unitBytes(char16_t unit) noexcept
{
    return unit < 0x80 ? 1 : unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF) ? 2 : 3;
}

} // namespace

qsizetype utf8Size(QStringView text) noexcept
{
    // Most output is ASCII, which this answers at the speed of a scan.
    if (QtPrivate::isAscii(text))
        return text.size();
    qsizetype bytes = 0;
    for (const QChar c : text)
        bytes += unitBytes(c.unicode());
    return bytes;
}

Split split(const QString &text, qsizetype maxBytes, qsizetype maxLines, qsizetype maxLineBytes)
{
    maxBytes = std::max<qsizetype>(maxBytes, 16);
    maxLines = std::max<qsizetype>(maxLines, 1);
    maxLineBytes = maxLineBytes < 0 ? maxBytes : std::clamp<qsizetype>(maxLineBytes, 16, maxBytes);
    const qsizetype n = text.size();
    // A UTF-16 unit never takes more than 3 bytes, so short texts need no
    // count. maxLineBytes is at most maxBytes: a text within it is within both.
    const bool withinLine = n <= maxLineBytes / 3 || utf8Size(text) <= maxLineBytes;
    if (withinLine && lineBreaks(text) <= maxLines)
        return Split{{}, text};

    Split result;
    ANSIStyle carried;
    qsizetype start = 0;
    const auto prefixed = [&](QStringView piece) {
        QString out = carried.isPlain() ? QString() : ANSIText::sequence(carried);
        out += piece;
        return out;
    };
    for (;;) {
        qsizetype bytes = 0;
        qsizetype lineBytes = 0;
        qsizetype lines = 0;
        qsizetype lastLineFeed = -1;
        qsizetype p = start;
        while (p < n && bytes < maxBytes && lines < maxLines && lineBytes < maxLineBytes) {
            const char16_t unit = text[p].unicode();
            bytes += unitBytes(unit);
            lineBytes += unitBytes(unit);
            if (unit == u'\n') {
                ++lines;
                lastLineFeed = p;
                lineBytes = 0;
            }
            ++p;
        }
        if (p == n)
            break;
        qsizetype cut;
        if (lastLineFeed >= 0) {
            cut = lastLineFeed + 1;
        } else {
            cut = scalarBoundary(text, p);
            // Start the next piece with an escape sequence the byte limit
            // would cut through.
            qsizetype behind = 0;
            for (qsizetype k = cut - 1; k > start; --k) {
                behind += unitBytes(text[k].unicode());
                if (behind > 32)
                    break;
                if (text[k] == u'\x1b') {
                    cut = k;
                    break;
                }
            }
        }
        if (cut <= start || cut >= n)
            break;
        const QString piece = prefixed(QStringView(text).sliced(start, cut - start));
        carried = ANSIText::endStyle(piece);
        result.frozen.append(piece);
        start = cut;
    }
    if (result.frozen.isEmpty())
        return Split{{}, text};
    result.live = prefixed(QStringView(text).sliced(start));
    return result;
}

} // namespace vesk::OutputChunks
