/*
 * Works out statements, input completeness, bracket partners and sections from the tokens and line
 * queries of a snapshot. Nothing is kept between calls: overloads that take text build a snapshot,
 * which lexes every line, and pass it on. Statement lookup alternates the snapshot's upward and
 * downward steps until the range is stable. Completeness first looks for a definite error and only
 * then for something left open, and that order matters because the later checks assume brackets
 * that pair up. Chunk lookup bypasses snapshots and scans the text itself.
 */
#include "RSyntax/RSyntax.h"

#include "RSyntax/RMarkdownScanner.h"

#include <algorithm>

namespace vesk::RSyntax {

RTextSpan statementRange(const RSourceSnapshot &snapshot, qint64 cursorLine)
{
    const qint64 line = std::clamp<qint64>(cursorLine, 0, snapshot.lineCount() - 1);
    // A line that is not code is its own range.
    if (!snapshot.isCode(line))
        return snapshot.span({line, line});
    // Kept equal to the brackets of lines start to end. New lines must go in from the nearest
    // outwards, one by one, or the pairing would be wrong.
    RBracketBalance balance;
    balance.append(line, snapshot);
    qint64 start = line;
    qint64 end = line;
    // A pass that does not return adds at least one line, so 10 lines allow 9 growing passes, well
    // under the limit of 22; it is a backstop against an endless loop.
    const qint64 passLimit = 2 * snapshot.lineCount() + 2;
    for (qint64 pass = 0;; ++pass) {
        bool grewUp = false;
        if (const std::optional<qint64> up = snapshot.extendUp(start, balance); up && *up < start) {
            for (qint64 l = start - 1; l >= *up; --l)
                balance.prepend(l, snapshot);
            start = *up;
            grewUp = true;
        }
        if (const std::optional<qint64> down = snapshot.extendDown(start, end, balance); down && *down > end) {
            for (qint64 l = end + 1; l <= *down; ++l)
                balance.append(l, snapshot);
            end = *down;
        } else if (!grewUp) {
            return snapshot.span({start, end});
        }
        if (pass == passLimit)
            return snapshot.span({start, end});
    }
}

RTextSpan statementRange(const QString &text, qint64 cursorLine)
{
    return statementRange(RSourceSnapshot(text, RSourceLanguage::r), cursorLine);
}

namespace {

constexpr QStringView headerKeywords[] = {u"if", u"for", u"while", u"function"};
// "else" and "in" are left out because they may rightly follow an operand, as in "if (a) b else
// c".
constexpr QStringView operandKeywords[] = {u"function", u"if", u"for", u"while", u"repeat", u"return", u"break",
                                           u"next"};
// These count as a finished operand, so "break x" is rejected at "x".
constexpr QStringView valueKeywords[] = {u"return", u"break", u"next"};

bool isValue(RTokenKind kind)
{
    switch (kind) {
    case RTokenKind::string:
    case RTokenKind::number:
    case RTokenKind::constant:
    case RTokenKind::identifier:
    case RTokenKind::functionCall:
    case RTokenKind::argumentName:
        return true;
    default:
        return false;
    }
}

// A token R reads as the start of an operand: after a finished operand with
// nothing between, R stops with "unexpected …".
bool startsOperand(const RSourceSnapshot &s, const RToken &t)
{
    if (isValue(t.kind) || s.isKeyword(t, operandKeywords) || s.isBackslash(t))
        return true;
    // Of the brackets only "{" qualifies: "(" or "[" after an operand is a call or an index.
    return t.kind == RTokenKind::bracket && s.character(t.location) == u'{';
}

char16_t partnerOf(char16_t closer)
{
    // Whatever is not ")" or "]" is taken for "}", so pass closers only.
    return closer == u')' ? u'(' : closer == u']' ? u'[' : u'{';
}

} // namespace

// Walks the significant tokens with a stack of open brackets and a flag for whether the last token
// finished an operand. "x y" returns 2: "x" sets the flag and "y" starts another operand on the
// same line. "if (a) b" passes, because the ")" of a header clears the flag, while "f(a) b"
// returns 5.
std::optional<qint64> firstSyntaxError(const RSourceSnapshot &s)
{
    struct Open {
        char16_t bracket;
        // "(" of if, for, while, function or "\": its ")" ends a header,
        // not an operand.
        bool header;
    };
    QList<Open> open;
    // The last significant token finished an operand, and on which line.
    bool operandEnded = false;
    qint64 operandLine = -1;
    std::optional<RToken> previous;
    for (qint64 line = 0; line < s.lineCount(); ++line) {
        const QList<RToken> tokens = s.significantTokens(line);
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const RToken &t = tokens[i];
            // The rest of a string or name begun on a line above.
            if (i == 0 && s.startsInsideLiteral(line)) {
                previous = t;
                operandLine = line;
                continue;
            }
            // Inside "(" or "[" a line break does not end the statement, so "f(a" / "b)" is
            // rejected at "b", while the same two names inside braces are accepted.
            const bool nested = !open.isEmpty() && open.last().bracket != u'{';
            // A line break ends a statement at the top and in braces.
            if (operandEnded && (line == operandLine || nested) && startsOperand(s, t))
                return t.location;
            const char16_t c = s.character(t.location);
            bool ends = isValue(t.kind) || s.isKeyword(t, valueKeywords);
            if (t.kind == RTokenKind::bracket) {
                if (c == u'(' || c == u'[' || c == u'{') {
                    const bool header = c == u'(' && previous
                        && (s.isKeyword(*previous, headerKeywords) || s.isBackslash(*previous));
                    open.append({c, header});
                } else {
                    // "(a]" returns 2, the offset of the "]".
                    if (open.isEmpty() || open.last().bracket != partnerOf(c))
                        return t.location;
                    // Read the header flag before the entry is removed.
                    ends = !open.last().header;
                    open.removeLast();
                }
            } else if (s.isComma(t) && !nested) {
                return t.location;
            }
            operandEnded = ends;
            operandLine = line;
            previous = t;
        }
    }
    return std::nullopt;
}

InputState inputState(const QString &text)
{
    const RSourceSnapshot snapshot(text, RSourceLanguage::r);
    // Nothing typed after it mends the input: R's own error shows at once.
    if (firstSyntaxError(snapshot))
        return InputState::rejected;
    if (snapshot.endState().r.isInsideLiteral())
        return InputState::incomplete;
    // A closer without a partner has already been rejected above, so a plain count is enough to
    // find an unclosed opener.
    qint64 open = 0;
    std::optional<RLineToken> last;
    for (qint64 line = 0; line < snapshot.lineCount(); ++line) {
        for (const RToken &t : snapshot.significantTokens(line)) {
            last = RLineToken{t, line};
            if (t.kind != RTokenKind::bracket)
                continue;
            if (snapshot.isOpener(t))
                ++open;
            else
                --open;
        }
    }
    if (open > 0)
        return InputState::incomplete;
    // Catches "x <-" and "if (x)", whose brackets balance but which still need more. Text with no
    // significant token leaves last empty and counts as complete.
    if (last && snapshot.continuesStatement(last->token, last->line))
        return InputState::incomplete;
    return InputState::complete;
}

bool isLikelyComplete(const QString &text) { return inputState(text) != InputState::incomplete; }

std::optional<qint64> matchingBracket(qint64 at, const RSourceSnapshot &snapshot, qint64 lineLimit)
{
    const std::optional<RToken> token = snapshot.token(at);
    if (!token || token->kind != RTokenKind::bracket)
        return std::nullopt;
    const qint64 line = snapshot.lineContaining(at);
    // Both searches begin just beyond the bracket itself, so it is not counted as nested.
    const std::optional<RLineToken> partner = snapshot.isOpener(*token)
        ? snapshot.matchingCloser(token->end(), line, lineLimit)
        : snapshot.matchingOpener(token->location, line, lineLimit);
    if (!partner)
        return std::nullopt;
    return partner->token.location;
}

namespace {

// The marker token of a marker line.
std::optional<RToken> markerToken(const RSourceSnapshot &snapshot, qint64 line)
{
    if (!snapshot.isCode(line))
        return std::nullopt;
    for (const RToken &t : snapshot.tokens(line)) {
        if (t.kind == RTokenKind::sectionMarker)
            return t;
    }
    return std::nullopt;
}

} // namespace

// Strips from both ends in three steps. "# ---- Load data ----" becomes "---- Load data ----",
// then "---- Load data", then "Load data". A marker made of nothing but "#" and dashes has no
// title.
std::optional<QString> sectionTitle(const QString &marker)
{
    QStringView s(marker);
    // Only the view is narrowed; the text is copied once, when the title is built.
    const auto dropLeading = [&s](auto pred) {
        qsizetype n = 0;
        while (n < s.size() && pred(s[n]))
            ++n;
        s = s.mid(n);
    };
    dropLeading([](QChar c) { return c == u'#' || c == u' ' || c == u'\t'; });
    qsizetype end = s.size();
    while (end > 0) {
        const QChar c = s[end - 1];
        if (c != u'-' && c != u'=' && c != u'#' && c != u' ' && c != u'\t' && c != u'\r')
            break;
        --end;
    }
    s = s.left(end);
    if (!s.isEmpty())
        dropLeading([](QChar c) { return c == u'-' || c == u' '; });
    const QString title = s.trimmed().toString();
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

QList<SectionMarker> sections(const RSourceSnapshot &snapshot)
{
    QList<SectionMarker> markers;
    for (qint64 line = 0; line < snapshot.lineCount(); ++line) {
        // A marker without a title is still listed, since it starts a section all the same.
        if (const std::optional<RToken> marker = markerToken(snapshot, line))
            markers.append({line, sectionTitle(snapshot.textOf(*marker))});
    }
    return markers;
}

RSection currentSection(const RSourceSnapshot &snapshot, qint64 lineIndex)
{
    const qint64 c = std::clamp<qint64>(lineIndex, 0, snapshot.lineCount() - 1);
    RSection section;
    qint64 first = 0;
    for (qint64 l = c; l >= 0; --l) {
        if (const std::optional<RToken> marker = markerToken(snapshot, l)) {
            first = l;
            section.title = sectionTitle(snapshot.textOf(*marker));
            break;
        }
    }
    qint64 next = snapshot.lineCount();
    for (qint64 l = c + 1; l < snapshot.lineCount(); ++l) {
        if (markerToken(snapshot, l)) {
            next = l;
            break;
        }
    }
    section.lines = {first, std::max(first, next - 1)};
    section.range = snapshot.span(section.lines).range;
    return section;
}

RSection currentSection(const QString &text, qint64 lineIndex)
{
    return currentSection(RSourceSnapshot(text, RSourceLanguage::r), lineIndex);
}

std::optional<RMarkdownChunk> chunk(qint64 at, QStringView text)
{
    // The whole text is scanned on each call.
    return RMarkdownScanner::scan(text).chunk(at);
}

} // namespace vesk::RSyntax
