/*
 * Builds the single text edit that adds a fenced code chunk, picking its place from the line on
 * which the selection starts. insertChunk clamps the selection, indexes the lines and scans the
 * whole text for a chunk holding that line. Outside a chunk, the selection's length decides
 * between an empty chunk and wrapping the selected lines; inside one, the line's role decides and
 * the length is ignored. The edit also carries the selection to set, in offsets of the edited
 * text.
 */
#include "RSyntax/RMarkdownEditing.h"

#include "RSyntax/RLineIndex.h"
#include "RSyntax/RMarkdownOutline.h"
#include "RSyntax/RMarkdownScanner.h"

namespace vesk::RMarkdownEditing {

namespace {

// True for an empty view too, so a caret right at a line's start or end counts as having only
// blanks on that side.
bool isWhitespace(QStringView text)
{
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

const QString fence = QStringLiteral("```");

} // namespace

RTextEdit insertChunk(const QString &text, TextRange selection, const QString &header)
{
    const qint64 a = std::clamp<qint64>(selection.location, 0, text.size());
    const qint64 n = std::clamp<qint64>(selection.length, 0, text.size() - a);
    const RLineIndex lines(text);
    const qint64 line = lines.lineContaining(a);
    const qint64 lineStart = lines.startOfLine(line);
    const auto contentEnd = [&](qint64 l) { return lines.rangeOfLine(l, false).end(); };
    const qint64 h = header.size();
    const QString emptyChunk = header + QStringLiteral("\n\n") + fence;
    const std::optional<RMarkdownChunk> chunk = RMarkdownScanner::scan(text).chunk(line);

    if (!chunk && n == 0) {
        const bool onlyBlanksBefore = isWhitespace(QStringView(text).mid(lineStart, a - lineStart));
        const qint64 location = onlyBlanksBefore ? lineStart : a;
        const QString start = onlyBlanksBefore ? QString() : QStringLiteral("\n");
        const QString end =
            isWhitespace(QStringView(text).mid(a, contentEnd(line) - a)) ? QString() : QStringLiteral("\n");
        // The caret lands on the empty line under the header. With "abc", the caret at 3 and the
        // header "```{r}" (h = 6), a break goes in first and the caret becomes 3 + 1 + 6 + 1 = 11.
        return RTextEdit({location, a - location}, start + emptyChunk + end, {location + start.size() + h + 1, 0});
    }
    if (!chunk) {
        // A selection that ends exactly at a line's start does not take in that line.
        qint64 last = lines.lineContaining(a + n);
        if (last > line && lines.startOfLine(last) == a + n)
            --last;
        const TextRange replaced{lineStart, contentEnd(last) - lineStart};
        const QString wrapped = text.mid(replaced.location, replaced.length);
        return RTextEdit(replaced, header + u'\n' + wrapped + u'\n' + fence,
                         {lineStart + h + 1, wrapped.size()});
    }
    if (line == chunk->lines.lower)
        return RTextEdit({lineStart, 0}, emptyChunk + QStringLiteral("\n\n"), {lineStart + h + 1, 0});
    if (chunk->isR && chunk->codeLines.contains(line)) {
        // With only blanks before the caret the split goes above this line, otherwise below it, so
        // a line of code is never cut in two.
        const bool atLineStart = isWhitespace(QStringView(text).mid(lineStart, a - lineStart));
        const qint64 split = std::min(atLineStart ? line : line + 1, chunk->codeLines.upperBound);
        const bool pastEnd = split >= lines.lineCount();
        const qint64 point = pastEnd ? text.size() : lines.startOfLine(split);
        QString inserted = (pastEnd ? QStringLiteral("\n") : QString()) + fence + QStringLiteral("\n\n") + header
            + u'\n';
        // Taken before the extra break below is added, so the caret stays on the new chunk's first
        // code line.
        const qint64 caret = point + inserted.size();
        // Splitting after the last code line: the new chunk gets an empty
        // code line before the old closing fence.
        if (split == chunk->codeLines.upperBound)
            inserted += u'\n';
        return RTextEdit({point, 0}, inserted, {caret, 0});
    }
    const qint64 point = contentEnd(chunk->lines.upper);
    return RTextEdit({point, 0}, QStringLiteral("\n\n") + emptyChunk, {point + 2 + h + 1, 0});
}

} // namespace vesk::RMarkdownEditing
