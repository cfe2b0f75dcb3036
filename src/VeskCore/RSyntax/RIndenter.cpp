/*
 * Computes the text edits for typing and reshaping R code: line breaks with indentation, closing
 * brackets, comment toggling, operators and shifting lines. The functions read an immutable view
 * of the source and return an edit with the selection to set after it; they change nothing
 * themselves. Indentation comes from the tokens before the caret: an open bracket decides first,
 * then closers that end an earlier bracket, then whether the statement continues. Lines that start
 * inside a literal are traced back to the line where the literal begins, and whole-line edits
 * share one helper that rebuilds the lines with their own breaks.
 */
#include "RSyntax/RIndenter.h"

#include "RSyntax/RBracketBalance.h"
#include "RSyntax/RSourceSnapshot.h"
#include "RSyntax/RTokenizer.h"

#include <QList>

namespace vesk::RIndenter {

namespace {

// Passed to each search for a matching opener as its line limit; a search that finds none is
// handled by the callers as having no opener.
constexpr qint64 bracketLineLimit = 5000;
// Bounds the climb to a statement's first line. When it runs out, the line reached so far is used.
constexpr int statementStartPasses = 10000;

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString unit(qint64 tabWidth) { return tabWidth > 0 ? QString(tabWidth, u' ') : QString(); }

char16_t closerOf(char16_t opener)
{
    switch (opener) {
    case u'(': return u')';
    case u'{': return u'}';
    case u'[': return u']';
    default: return 0;
    }
}

bool isOpenerChar(char16_t c) { return c == u'(' || c == u'{' || c == u'['; }

// The previous code line's last significant token continues the statement
// and is not a comma.
bool previousLineContinues(const RSourceSnapshot &s, std::optional<qint64> previous)
{
    if (!previous)
        return false;
    const QList<RToken> tokens = s.significantTokens(*previous);
    return !tokens.isEmpty() && s.continuesStatement(tokens.last(), *previous) && !s.isComma(tokens.last());
}

// A line's content up to one unit before the next line's start.
TextRange content(const RSourceSnapshot &s, qint64 line) { return s.lineRange(line, false); }

// A trailing CR belongs to the line's content here, so it is dropped first; otherwise an empty
// line of a CR LF text would not count as blank.
bool isBlankContent(QStringView text)
{
    if (text.endsWith(u'\r'))
        text.chop(1);
    for (QChar c : text) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

qsizetype leadingBlanks(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && isBlank(text[n]))
        ++n;
    return n;
}

// The edited lines put back together with the breaks that stood between
// them, replacing the first line's start through the last line's content.
struct LineEdit {
    RLineRange lines;
    TextRange replaced;
    QString replacement;
};

// Calls the change for the lines from top to bottom and joins the results with the breaks found in
// the document, so mixed line endings survive. The text handed over may end in a CR, which a
// change has to leave in place.
template <typename Change>
LineEdit editLines(const RSourceSnapshot &s, RLineRange lines, Change &&change)
{
    LineEdit edit{lines, {}, {}};
    const qint64 start = s.lineRange(lines.lower, false).location;
    for (qint64 line = lines.lower; line <= lines.upper; ++line) {
        const TextRange range = content(s, line);
        edit.replacement += change(line, s.string(range));
        if (line < lines.upper)
            edit.replacement += s.string({range.end(), s.lineRange(line + 1, false).location - range.end()});
    }
    edit.replaced = {start, content(s, lines.upper).end() - start};
    return edit;
}

// The line where the literal that the line starts inside begins; the line
// itself when it starts outside one.
qint64 literalStart(const RSourceSnapshot &s, qint64 line)
{
    while (line > 0 && s.startsInsideLiteral(line))
        --line;
    return line;
}

} // namespace

QString lineIndentation(qint64 line, const RSourceSnapshot &s) { return s.leadingWhitespace(literalStart(s, line)); }

// A selection that ends right at the start of a line does not include that line: with lines
// starting at 0, 10 and 20, selecting 3 to 20 gives the first two. A bare caret gives its own
// line.
RLineRange selectedLines(TextRange selection, const RSourceSnapshot &snapshot)
{
    const qint64 first = snapshot.lineContaining(selection.location);
    qint64 last = snapshot.lineContaining(selection.end());
    if (selection.length > 0 && last > first && snapshot.lineRange(last, false).location == selection.end())
        --last;
    return {first, last};
}

// Climbs to the first line of the statement that the line belongs to. A pass goes up by one of
// three steps: out of a literal, from a closer to its opener's line, or to a previous line that
// continues. Each step leads to a smaller line number, so the loop ends.
qint64 statementStart(qint64 line, const RSourceSnapshot &s)
{
    for (int pass = 0; pass < statementStartPasses; ++pass) {
        if (const qint64 start = literalStart(s, line); start != line) {
            line = start;
            continue;
        }
        RBracketBalance balance;
        balance.append(line, s);
        if (!balance.unmatchedClosers.isEmpty()) {
            // The last unmatched closer is the outermost one, so its opener lies furthest up and
            // one jump covers the inner brackets too.
            const RLineToken closer = balance.unmatchedClosers.last();
            const std::optional<RLineToken> opener =
                s.matchingOpener(closer.token.location, closer.line, bracketLineLimit);
            if (opener && opener->line < line) {
                line = opener->line;
                continue;
            }
        }
        const std::optional<qint64> previous = s.previousCodeLine(line);
        if (!previous)
            return line;
        const QList<RToken> tokens = s.significantTokens(*previous);
        // A trailing comma stops the climb: the lines before it are other arguments, not the start
        // of this one.
        if (tokens.isEmpty() || s.isComma(tokens.last()) || !s.continuesStatement(tokens.last(), *previous))
            return line;
        line = *previous;
    }
    return line;
}

// The indentation for a new line broken off at the caret, judged by the tokens up to there. The
// first rule that fits wins, so their order matters.
QString indentation(qint64 line, qint64 caret, const RSourceSnapshot &s, qint64 tabWidth)
{
    // A line that starts inside a string continues the line where the
    // string began: that line's blanks and tokens decide.
    const qint64 first = literalStart(s, line);
    const QString base = s.leadingWhitespace(first);
    const QString indent = unit(tabWidth);

    // On the caret's line only tokens that start before the caret count, since the rest moves to
    // the new line. Lines above it, back to where a literal began, count in full.
    QList<RToken> considered;
    for (qint64 l = first; l <= line; ++l) {
        for (const RToken &token : s.significantTokens(l)) {
            if (l < line || token.location < caret)
                considered.append(token);
        }
    }
    // Holds positions in the considered list and not tokens, so that it is easy to tell whether
    // something follows the opener.
    QList<qsizetype> open;
    QList<RToken> unmatchedClosers;
    for (qsizetype i = 0; i < considered.size(); ++i) {
        const RToken &token = considered[i];
        if (token.kind != RTokenKind::bracket)
            continue;
        if (isOpenerChar(s.character(token.location)))
            open.append(i);
        else if (!open.isEmpty())
            open.removeLast();
        else
            unmatchedClosers.append(token);
    }

    // The innermost open bracket decides. After "{", or an opener with nothing behind it, the new
    // line goes one unit in; after "y <- c(1," it gets seven spaces and stands under the "1".
    if (!open.isEmpty()) {
        const qsizetype o = open.last();
        const RToken &opener = considered[o];
        if (s.character(opener.location) == u'{' || o == considered.size() - 1)
            return base + indent;
        // Arguments after "(" or "[" line up under the first one.
        for (qsizetype i = o + 1; i < considered.size(); ++i) {
            if (considered[i].location >= opener.end())
                return QString(s.column(considered[i].location, tabWidth), u' ');
        }
        return base + indent;
    }

    const bool continues = !considered.isEmpty() && s.continuesStatement(considered.last(), line)
        && !s.isComma(considered.last());

    // The code before the caret closes a bracket from a line above. The new line goes back to the
    // start of that whole statement, since the closer's own line may be indented by its place in
    // the call.
    if (!unmatchedClosers.isEmpty()) {
        const std::optional<RLineToken> opener =
            s.matchingOpener(unmatchedClosers.last().location, line, bracketLineLimit);
        if (opener) {
            const QString start = s.leadingWhitespace(statementStart(opener->line, s));
            return continues ? start + indent : start;
        }
    }

    const std::optional<qint64> previous = s.previousCodeLine(first);
    // Only the first continuation adds a unit. After "a +" the next line goes in by one, and after
    // "  b +" below it the indentation stays, so a long chain does not drift to the right.
    if (continues)
        return previousLineContinues(s, previous) ? base : base + indent;
    if (!considered.isEmpty() && s.isComma(considered.last()))
        return base;
    if (previous && s.significantTokens(*previous).isEmpty())
        return base;
    // A continued statement ends here: back to its first line's indentation.
    if (previousLineContinues(s, previous))
        return s.leadingWhitespace(statementStart(line, s));
    return base;
}

// Tries the special places in turn: outside code, inside a string, in a comment, on a blank line
// and between a pair of brackets. Ordinary code is left for last. The selection is replaced in
// each case but the pair, which needs a bare caret.
RTextEdit newline(const RSourceSnapshot &s, TextRange selection, qint64 tabWidth)
{
    const qint64 a = std::clamp<qint64>(selection.location, 0, s.length());
    const qint64 n = std::clamp<qint64>(selection.length, 0, s.length() - a);
    const qint64 e = a + n;
    const qint64 line = s.lineContaining(a);
    const qint64 lineStart = s.lineRange(line, false).location;
    const qint64 end = s.contentEnd(s.lineContaining(e));
    const QString br = s.lineBreak(line);
    // Just the blanks to the left of the caret count, so a break made inside the indentation
    // carries over that part of it.
    const QString lineHead = s.string({lineStart, a - lineStart});
    const QString typed = lineHead.left(leadingBlanks(lineHead));

    const auto replace = [](qint64 from, qint64 to, const QString &text) {
        return RTextEdit({from, to - from}, text, {from + text.size(), 0});
    };

    if (!s.isCode(line))
        return replace(a, e, br + typed);

    const QList<RToken> tokens = s.tokens(line);
    // Inside a string, indentation would become part of its value, so the break goes in alone. A
    // caret right before the opening quote or right after the closing one is outside.
    for (const RToken &token : tokens) {
        if (token.kind == RTokenKind::string && token.location < a && token.end() > a)
            return replace(a, e, br);
    }
    // At the very start of such a line no token begins before the caret, so the loop above cannot
    // notice the string.
    if (a == lineStart && s.startsInsideLiteral(line))
        return replace(a, e, br);

    // A caret at the end of the comment still belongs to it, while one right before the "#" does
    // not.
    for (const RToken &token : tokens) {
        if (!isComment(token.kind) || token.location >= a || token.end() < a)
            continue;
        const QString ws = lineIndentation(line, s);
        const bool roxygen = token.kind == RTokenKind::roxygen || token.kind == RTokenKind::roxygenTag;
        // The prefix is repeated once the caret is past the two characters of "#'"; further left,
        // the rest of the line brings its own.
        if (roxygen && a - (lineStart + ws.size()) >= 2)
            return replace(a, e, br + ws + QStringLiteral("#' "));
        return replace(a, e, br + ws);
    }

    // Blanks on both sides of the caret are taken into the replaced range. The old line then keeps
    // none at its end, and the text that moves down starts exactly at the new indentation.
    qint64 r = e;
    while (r < end && isBlank(s.character(r)))
        ++r;
    qint64 l = a;
    while (l > lineStart && isBlank(s.character(l - 1)))
        --l;

    // Nothing but blanks on the line: they move to the new line and the old one is left empty.
    if (l == lineStart && r == end)
        return replace(lineStart, end, br + typed);

    // The caret stands between an opener and its closer, as in "{}". Two breaks go in: with a unit
    // of two spaces and no outer indentation, the caret lands three units on with a one-unit
    // break, and "}" gets a line of its own at the opener's indentation.
    if (n == 0 && lineStart < a && a < s.length()) {
        const std::optional<RToken> before = s.token(a - 1);
        const std::optional<RToken> at = s.token(a);
        const char16_t open = s.character(a - 1);
        if (before && at && before->kind == RTokenKind::bracket && at->kind == RTokenKind::bracket
            && isOpenerChar(open) && s.character(a) == closerOf(open)) {
            const QString ind = indentation(line, a, s, tabWidth);
            return RTextEdit({a, 0}, br + ind + br + lineIndentation(line, s), {a + br.size() + ind.size(), 0});
        }
    }

    // When the text that moves down begins with a closer, it lines up with the line of its opener
    // and not with the content inside the bracket.
    std::optional<QString> ind;
    if (r < end) {
        const std::optional<RToken> closer = s.token(r);
        if (closer && closer->kind == RTokenKind::bracket && s.isCloser(*closer)) {
            if (const std::optional<RLineToken> opener =
                    s.matchingOpener(r, s.lineContaining(r), bracketLineLimit))
                ind = lineIndentation(opener->line, s);
        }
    }
    return replace(l, r, br + ind.value_or(indentation(line, a, s, tabWidth)));
}

// The edit that types the closer and moves it to the indentation of its opener's line. None means
// there is nothing to realign: other text stands before the caret, the line starts in a literal,
// no opener is found, or the blanks are already right.
std::optional<RTextEdit> closingBracket(QChar closer, const RSourceSnapshot &s, qint64 caret)
{
    const qint64 c = std::clamp<qint64>(caret, 0, s.length());
    const qint64 line = s.lineContaining(c);
    if (!s.isCode(line))
        return std::nullopt;
    const qint64 start = s.lineRange(line, false).location;
    const QString head = s.string({start, c - start});
    for (QChar ch : head) {
        if (!isBlank(ch))
            return std::nullopt;
    }
    if (s.startsInsideLiteral(line))
        return std::nullopt;
    // The closer is not in the text yet, so the search starts from the caret.
    const std::optional<RLineToken> opener = s.matchingOpener(c, line, bracketLineLimit);
    if (!opener)
        return std::nullopt;
    const QString ws = lineIndentation(opener->line, s);
    if (ws == head)
        return std::nullopt;
    // With four blanks before the caret and an opener on an unindented line, the blanks go, "}"
    // stands at the line's start and the caret follows it.
    const QString replacement = ws + closer;
    return RTextEdit({start, c - start}, replacement, {start + replacement.size(), 0});
}

// Comments are removed only if each line that isn't blank starts with "#"; a single line without
// one makes the whole selection gain them. One line outside code, or nothing but blank lines,
// gives no edit.
std::optional<RTextEdit> toggleComment(const RSourceSnapshot &s, TextRange selection)
{
    const RLineRange lines = selectedLines(selection, s);
    qsizetype smallest = -1;
    bool uncomment = true;
    for (qint64 line = lines.lower; line <= lines.upper; ++line) {
        if (!s.isCode(line))
            return std::nullopt;
        const QString text = s.string(content(s, line));
        if (isBlankContent(text))
            continue;
        const qsizetype lead = leadingBlanks(text);
        // The least indentation among the lines is where "# " goes in, so the marks stand in one
        // column: lines indented by 2 and 4 both get it at 2, and the inner indentation is kept
        // behind it.
        smallest = smallest < 0 ? lead : std::min(smallest, lead);
        if (lead >= text.size() || text[lead] != u'#')
            uncomment = false;
    }
    if (smallest < 0)
        return std::nullopt;

    // Where the first line changed and by how much.
    qint64 changedAt = 0;
    qint64 delta = 0;
    const LineEdit edit = editLines(s, lines, [&](qint64 line, QString text) {
        qint64 at = 0;
        qint64 d = 0;
        if (!isBlankContent(text)) {
            if (uncomment) {
                at = leadingBlanks(text);
                // One space after the "#" goes with it, if there is one. Further spaces are part
                // of the commented text and stay.
                d = at + 1 < text.size() && text[at + 1] == u' ' ? -2 : -1;
                text.remove(at, -d);
            } else {
                at = smallest;
                d = 2;
                text.insert(at, QStringLiteral("# "));
            }
        }
        // Only the first line's change is kept, because it is used just for a caret on a single
        // line.
        if (line == lines.lower) {
            changedAt = at;
            delta = d;
        }
        return text;
    });

    // The rebuilt lines become the selection, so a second toggle works on the same lines. A bare
    // caret is placed by hand below.
    TextRange after{edit.replaced.location, edit.replacement.size()};
    if (selection.length == 0 && lines.lower == lines.upper) {
        const qint64 r = selection.location - edit.replaced.location;
        // The caret moves with the text around it. If it stood inside the removed mark it goes to
        // where the mark began: in "  # x" a caret at 3 ends at 2, since 3 less 2 would fall into
        // the indentation.
        qint64 caret = r;
        if (delta > 0 && changedAt <= r)
            caret = r + delta;
        else if (delta < 0 && changedAt < r)
            caret = std::max(r + delta, changedAt);
        after = {edit.replaced.location + caret, 0};
    }
    return RTextEdit(edit.replaced, edit.replacement, after);
}

// Puts the operator in place of the selection with one space on either side, reusing spaces that
// are there. Comments and the inside of strings give no edit.
std::optional<RTextEdit> insertOperator(const QString &op, const RSourceSnapshot &s, TextRange selection)
{
    const qint64 a = std::clamp<qint64>(selection.location, 0, s.length());
    const qint64 n = std::clamp<qint64>(selection.length, 0, s.length() - a);
    const qint64 line = s.lineContaining(a);
    if (!s.isCode(line))
        return std::nullopt;
    // The token before the caret counts only if it is on the same line, so a comment ending the
    // line above does not block the edit.
    if (a > 0 && s.lineContaining(a - 1) == line) {
        if (const std::optional<RToken> token = s.token(a - 1)) {
            if (isComment(token->kind))
                return std::nullopt;
            // A string that ends exactly at the caret is complete, so an operator may follow it.
            if (token->kind == RTokenKind::string && token->end() > a)
                return std::nullopt;
        }
    }
    const char16_t previous = a > 0 ? s.character(a - 1) : 0;
    // At the start of the text or of a line, and after a space, no further space is put in front.
    const QString before = a == 0 || RTokenizer::isSpace(previous) || previous == u'\n' ? QString() : QStringLiteral(" ");
    const bool spaceFollows = a + n < s.length() && RTokenizer::isSpace(s.character(a + n));
    const QString after = spaceFollows ? QString() : QStringLiteral(" ");
    const QString replacement = before + op + after;
    // A space that already follows is not doubled; the caret steps over it instead. Inserting "<-"
    // after "x" in "x y" adds three characters and moves the caret by four, to just before "y".
    return RTextEdit({a, n}, replacement, {a + replacement.size() + (spaceFollows ? 1 : 0), 0});
}

// Moves the selected lines one unit in or out. The lines need not be code, as only their leading
// characters are looked at.
RTextEdit shiftLines(const RSourceSnapshot &s, TextRange selection, bool indent, qint64 tabWidth)
{
    const RLineRange lines = selectedLines(selection, s);
    const QString prefix = unit(tabWidth);
    qint64 delta = 0;
    const LineEdit edit = editLines(s, lines, [&](qint64 line, QString text) {
        const qsizetype before = text.size();
        if (indent) {
            // Empty lines get no prefix, as it would leave trailing blanks; a lone CR is an empty
            // line of a CR LF text.
            if (!text.isEmpty() && text != u"\r")
                text.prepend(prefix);
        } else if (text.startsWith(u'\t')) {
            // One leading tab is a whole step, whatever the tab width.
            text.remove(0, 1);
        } else {
            // Takes away at most one unit, and less if the line has less: a single leading space
            // at a width of 4 loses just that one.
            qsizetype spaces = 0;
            while (spaces < tabWidth && spaces < text.size() && text[spaces] == u' ')
                ++spaces;
            text.remove(0, spaces);
        }
        if (line == lines.lower)
            delta = text.size() - before;
        return text;
    });

    TextRange after{edit.replaced.location, edit.replacement.size()};
    if (selection.length == 0 && lines.lower == lines.upper) {
        const qint64 r = selection.location - edit.replaced.location;
        // The caret keeps its place in the text but does not slip to the line above: at offset 1
        // of a line that loses 2 spaces it ends at 0.
        const qint64 caret = indent ? r + delta : (r == 0 ? 0 : std::max<qint64>(r + delta, 0));
        after = {edit.replaced.location + caret, 0};
    }
    return RTextEdit(edit.replaced, edit.replacement, after);
}

} // namespace vesk::RIndenter
