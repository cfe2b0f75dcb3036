// The re-indent command of RIndenter.
#include "RSyntax/RIndenter.h"

#include "RSyntax/RSourceModel.h"
#include "RSyntax/RSourceSnapshot.h"

namespace vesk::RIndenter {

namespace {

// Passed to matchingOpener as its search limit. When no opener is returned, the closing bracket is
// indented like any other line, from the previous code line.
constexpr qint64 reindentBracketLineLimit = 5000;

// Only the line states are wanted here, so the tokens handed to the visitor are dropped.
void relex(RSourceModel &model, const QString &text)
{
    model.relex(text, [](qint64, TextRange, const QList<RToken> &) {});
}

// Where a run of code lines starts: a chunk's code keeps the indentation of
// its header, the fence of a chunk under a list item; a script starts at 0.
QString regionIndentation(qint64 line, const RSourceSnapshot &s)
{
    // Climbs past the code lines above to the line that bounds the run. If the climb passes the
    // top, l is -1 and the result is empty.
    qint64 l = line - 1;
    while (l >= 0 && s.isCode(l))
        --l;
    const std::optional<RMarkdownScanner::LineKind> kind = s.markdownKind(l);
    if (l >= 0 && kind && kind->kind == RMarkdownScanner::LineKind::Kind::chunkHeader)
        return s.leadingWhitespace(l);
    return QString();
}

} // namespace

// No result means the line is to be left as it is. That covers lines starting inside a literal,
// where changing the leading blanks would change the literal's value, and lines without tokens.
std::optional<QString> targetIndentation(qint64 line, const RSourceSnapshot &s, qint64 tabWidth)
{
    if (line < 0 || line >= s.lineCount() || !s.isCode(line) || s.startsInsideLiteral(line))
        return std::nullopt;
    const QList<RToken> tokens = s.tokens(line);
    if (tokens.isEmpty())
        return std::nullopt;
    const RToken &first = tokens.first();
    // A line that begins with a closing bracket lines up with the line holding its opener,
    // whatever the indentation of the code between them.
    if (first.kind == RTokenKind::bracket && s.isCloser(first)) {
        if (const std::optional<RLineToken> opener = s.matchingOpener(first.location, line, reindentBracketLineLimit))
            return lineIndentation(opener->line, s);
    }
    const std::optional<qint64> previous = s.previousCodeLine(line);
    if (!previous)
        return regionIndentation(line, s);
    return indentation(*previous, s.contentEnd(*previous), s, tabWidth);
}

// Works from top to bottom on a copy of the text, because each line's target depends on the lines
// above as already re-indented. All changes are returned as one edit over the selected lines, or
// nothing when each already fits.
std::optional<RTextEdit> reindentLines(const QString &text, RSourceLanguage language, TextRange selection,
                                       qint64 tabWidth)
{
    const RSourceSnapshot original(text, language);
    const RLineRange lines = selectedLines(selection, original);

    QString working = text;
    RSourceModel model(language);
    model.reset(working);
    // Lexing up front leaves the model clean; with dirty lines, each snapshot would have to re-lex
    // a copy of it.
    relex(model, working);

    bool changed = false;
    std::optional<std::pair<qint64, qint64>> firstLengths;
    for (qint64 line = lines.lower; line <= lines.upper; ++line) {
        if (!model.isClean())
            relex(model, working);
        const std::shared_ptr<RSourceSnapshot> snapshot = model.snapshot(working);
        const std::optional<QString> target = targetIndentation(line, *snapshot, tabWidth);
        if (!target)
            continue;
        const QString current = snapshot->leadingWhitespace(line);
        // Noted before the equality test, for placing the caret at the end.
        if (line == lines.lower)
            firstLengths = {current.size(), target->size()};
        if (*target == current)
            continue;
        // The range is in offsets from before this change, so it is taken from the snapshot first.
        // The text is then altered before the model is told, since replaceCharacters expects the
        // text after the edit.
        const TextRange replaced{snapshot->lineRange(line, false).location, current.size()};
        working.replace(replaced.location, replaced.length, *target);
        model.replaceCharacters(replaced, target->size(), working);
        relex(model, working);
        changed = true;
    }
    if (!changed)
        return std::nullopt;

    const qint64 start = original.lineRange(lines.lower, false).location;
    const qint64 end = original.lineRange(lines.upper, false).end();
    // Text before the first selected line is untouched, so `start` holds for both versions, and
    // the whole growth falls within the span: 20 units in a text growing from 100 to 104 become
    // 24.
    const qint64 length = end - start + (working.size() - text.size());
    const QString replacement = working.mid(start, length);

    TextRange after{start, length};
    // A lone caret keeps its place in the code. With the indentation going from 2 to 4, a caret at
    // 5 in the line moves to 7, and one at 2 or less moves to 4. Otherwise the re-indented lines
    // end up selected.
    if (selection.length == 0 && lines.lower == lines.upper && firstLengths) {
        const auto [oldLength, newLength] = *firstLengths;
        const qint64 r = selection.location - start;
        after = {start + (r > oldLength ? r - oldLength + newLength : newLength), 0};
    }
    return RTextEdit({start, end - start}, replacement, after);
}

} // namespace vesk::RIndenter
