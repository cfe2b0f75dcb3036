/*
 * Builds the text piece by piece, each new range starting where the text so far ends, so the
 * ranges stay in order without gaps.
 */
#include "Support/StyledText.h"

namespace vesk {

QTextCharFormat StyledText::formatAt(qsizetype offset) const
{
    for (const QTextLayout::FormatRange &range : formats) {
        if (offset >= range.start && offset < range.start + range.length)
            return range.format;
    }
    return {};
}

void StyledText::append(const QString &piece, const QTextCharFormat &format)
{
    if (piece.isEmpty())
        return;
    formats.append({int(text.size()), int(piece.size()), format});
    text += piece;
}

void StyledText::append(const StyledText &other)
{
    // Taken before the text grows: with 5 characters already here, a range at 2 in `other` moves
    // to 7.
    const int offset = int(text.size());
    for (QTextLayout::FormatRange range : other.formats) {
        range.start += offset;
        formats.append(range);
    }
    text += other.text;
}

} // namespace vesk
