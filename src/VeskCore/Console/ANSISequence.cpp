/*
 * Recognises a single escape sequence by the character after ESC and reports its kind and where
 * the text resumes. Each branch leaves the result at its default, incomplete with end 0, when the
 * text runs out first, so callers must check the kind before using the end.
 */
#include "Console/ANSISequence.h"

namespace vesk {

namespace {

bool inRange(char16_t c, char16_t low, char16_t high) noexcept
{
    return c >= low && c <= high;
}

} // namespace

ANSISequence ANSISequence::at(QStringView text, qsizetype start) noexcept
{
    const qsizetype n = text.size();
    ANSISequence sequence;
    if (start + 1 >= n)
        return sequence;
    const char16_t introducer = text[start + 1].unicode();
    if (introducer == u'[') {
        qsizetype j = start + 2;
        while (j < n && inRange(text[j].unicode(), 0x20, 0x3F))
            ++j;
        if (j == n)
            return sequence;
        // For ESC [ 3 1 m at 0, j stops at 4: the parameters are "31", the final byte is m and the
        // end is 5.
        sequence.kind = Kind::controlSequence;
        sequence.parameters = text.sliced(start + 2, j - start - 2);
        const char16_t final = text[j].unicode();
        if (inRange(final, 0x40, 0x7E)) {
            sequence.final = final;
            sequence.end = j + 1;
        } else {
            sequence.end = j;
        }
        return sequence;
    }
    if (introducer == u']') {
        for (qsizetype j = start + 2; j < n; ++j) {
            const char16_t c = text[j].unicode();
            if (c == 0x07)
                sequence.end = j + 1;
            else if (c == ANSISequence::escapeCharacter && j + 1 < n && text[j + 1] == u'\\')
                sequence.end = j + 2;
            else if (c == u'\n' || c == u'\r')
                sequence.end = j;
            else
                continue;
            sequence.kind = Kind::operatingSystemCommand;
            return sequence;
        }
        return sequence;
    }
    // ESC ( B skips the intermediate and ends after B; ESC before a line feed ends at once, so
    // only the ESC is consumed.
    qsizetype j = start + 1;
    while (j < n && inRange(text[j].unicode(), 0x20, 0x2F))
        ++j;
    if (j == n)
        return sequence;
    sequence.kind = Kind::escape;
    sequence.end = inRange(text[j].unicode(), 0x30, 0x7E) ? j + 1 : j;
    return sequence;
}

} // namespace vesk
