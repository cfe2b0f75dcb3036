/*
 * Turns source text into tokens per line and answers questions about brackets, neighbouring code
 * and how far a statement reaches. A line can be lexed only from the state the line above ended
 * in, so the states at line starts are settled at construction and a single line can later be
 * lexed alone from its own. Token queries go through one lazily filled cache, and the bracket
 * walks and code-line searches build on them. On top sit two growth steps, up and down, which a
 * caller repeats, keeping the bracket balance in step with the range, until neither finds more.
 */
#include "RSyntax/RSourceSnapshot.h"

#include <algorithm>
#include <limits>

namespace vesk {

namespace {

// Passed as the line limit by the growth steps, so their bracket walks end at a match, at a line
// that is not code or at the edge of the text.
constexpr qint64 noLimit = std::numeric_limits<qint64>::max();

constexpr QStringView continuationKeywords[] = {u"if", u"else", u"for", u"while", u"repeat", u"function", u"in"};
constexpr QStringView trailingKeywords[] = {u"else", u"repeat", u"function", u"if", u"for", u"while"};
// The ")" that closes the header of one of these still waits for a body.
constexpr QStringView controlHeaderKeywords[] = {u"if", u"for", u"while", u"function"};
constexpr QStringView elseKeyword[] = {u"else"};

} // namespace

RSourceSnapshot::RSourceSnapshot(const QString &text, RSourceLanguage language)
    : m_text(text), m_language(language), m_lines(text)
{
    const qint64 count = m_lines.lineCount();
    m_states.reserve(count);
    m_cache.resize(count);
    RLineState state = RLineState::initial();
    for (qint64 line = 0; line < count; ++line) {
        // Stored before lexing, so the entry is the state the line starts in; the end state of the
        // line then seeds the next one.
        m_states.append(state);
        auto lexedLine = std::make_unique<RLineLexer::Line>(RLineLexer::lex(line, m_lines, m_text, m_language, state));
        state = lexedLine->end;
        m_cache[line] = std::move(lexedLine);
    }
}

RSourceSnapshot::RSourceSnapshot(const QString &text, RSourceLanguage language, const RLineIndex &lines,
                                 const QList<RLineState> &states)
    : m_text(text), m_language(language), m_lines(lines), m_states(states)
{
    // The slots start out null; lexed() fills one when its line is first asked for.
    m_cache.resize(m_lines.lineCount());
}

const RLineLexer::Line &RSourceSnapshot::lexed(qint64 line) const
{
    // The returned reference survives later fills: each Line is its own heap object, and the
    // vector keeps its size after construction.
    auto &slot = m_cache[line];
    if (!slot)
        slot = std::make_unique<const RLineLexer::Line>(
            RLineLexer::lex(line, m_lines, m_text, m_language, m_states[line]));
    return *slot;
}

QString RSourceSnapshot::lineText(qint64 line) const { return string(m_lines.rangeOfLine(line, false)); }

qint64 RSourceSnapshot::contentEnd(qint64 line) const noexcept
{
    line = std::clamp<qint64>(line, 0, lineCount() - 1);
    const qint64 start = m_lines.startOfLine(line);
    const qint64 end = line + 1 < lineCount() ? m_lines.startOfLine(line + 1) - 1 : length();
    if (end - start >= 1 && character(end - 1) == u'\r')
        return end - 1;
    return end;
}

QString RSourceSnapshot::lineBreak(qint64 nearLine) const
{
    // The last line has no break of its own, so the one above it is used. A text of one line gives
    // a negative index and falls back to "\n".
    const qint64 l = std::min(nearLine, lineCount() - 2);
    if (l < 0)
        return QStringLiteral("\n");
    // The final unit of the break. A CR here stands alone, since CR LF would end in LF; otherwise
    // contentEnd() lying before it shows that a CR precedes the LF.
    const qint64 last = m_lines.startOfLine(l + 1) - 1;
    if (character(last) == u'\r')
        return QStringLiteral("\r");
    return contentEnd(l) < last ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

QString RSourceSnapshot::string(TextRange range) const
{
    const qint64 start = std::clamp<qint64>(range.location, 0, length());
    // Clamped from start rather than 0, so a range wholly outside the text or with a negative
    // length gives an empty string.
    const qint64 end = std::clamp<qint64>(range.end(), start, length());
    return m_text.mid(start, end - start);
}

char16_t RSourceSnapshot::character(qint64 offset) const noexcept
{
    if (offset < 0 || offset >= length())
        return 0;
    return m_text.at(offset).unicode();
}

QList<RToken> RSourceSnapshot::tokens(qint64 line) const
{
    return isValidLine(line) ? lexed(line).tokens : QList<RToken>();
}

bool RSourceSnapshot::isCode(qint64 line) const { return isValidLine(line) && lexed(line).isCode; }

QList<RToken> RSourceSnapshot::significantTokens(qint64 line) const
{
    QList<RToken> result;
    if (!isValidLine(line))
        return result;
    const RLineLexer::Line &l = lexed(line);
    if (!l.isCode)
        return result;
    for (const RToken &t : l.tokens) {
        if (!isComment(t.kind))
            result.append(t);
    }
    return result;
}

std::optional<RToken> RSourceSnapshot::token(qint64 at) const
{
    if (at < 0 || at >= length())
        return std::nullopt;
    for (const RToken &t : lexed(lineContaining(at)).tokens) {
        if (t.location <= at && at < t.end())
            return t;
    }
    return std::nullopt;
}

std::optional<RMarkdownScanner::LineKind> RSourceSnapshot::markdownKind(qint64 line) const
{
    return isValidLine(line) ? lexed(line).markdownKind : std::nullopt;
}

RLineState RSourceSnapshot::startState(qint64 line) const noexcept
{
    return m_states[std::clamp<qint64>(line, 0, lineCount() - 1)];
}

// The stored states cover line starts only, so the final one comes from lexing the last line.
RLineState RSourceSnapshot::endState() const { return lexed(lineCount() - 1).end; }

bool RSourceSnapshot::isOpener(const RToken &token) const noexcept
{
    if (token.kind != RTokenKind::bracket)
        return false;
    const char16_t c = character(token.location);
    return c == u'(' || c == u'[' || c == u'{';
}

bool RSourceSnapshot::isCloser(const RToken &token) const noexcept
{
    if (token.kind != RTokenKind::bracket)
        return false;
    const char16_t c = character(token.location);
    return c == u')' || c == u']' || c == u'}';
}

// Reads tokens right to left, raising depth at a closer and lowering it at an opener; the opener
// met at depth 0 is the answer. In "f(a, g(b))" with before = 9, the ")" at 8 makes depth 1, the
// "(" at 6 brings it back to 0 and the "(" at 1 is returned.
std::optional<RLineToken> RSourceSnapshot::matchingOpener(qint64 before, qint64 line, qint64 lineLimit) const
{
    if (line < 0 || lineLimit < 1)
        return std::nullopt;
    qint64 depth = 0;
    qint64 walked = 0;
    for (qint64 current = line;; --current) {
        // A line that is not code ends the search, so a bracket is not paired across the text
        // between two code regions.
        if (current >= lineCount() || !isCode(current))
            return std::nullopt;
        const QList<RToken> &tokens = lexed(current).tokens;
        for (auto it = tokens.crbegin(); it != tokens.crend(); ++it) {
            if (it->kind != RTokenKind::bracket || it->location >= before)
                continue;
            if (isCloser(*it))
                ++depth;
            else if (depth == 0)
                return RLineToken{*it, current};
            else
                --depth;
        }
        // Blank and comment-only code lines count towards the limit too.
        ++walked;
        if (current == 0 || walked >= lineLimit)
            return std::nullopt;
    }
}

// The mirror of matchingOpener(). Callers pass the end of an opener, not its location, so that the
// opener itself does not raise depth. In "(a[1])" with after = 1, the "[" at 2 and "]" at 4 cancel
// out and the ")" at 5 is returned.
std::optional<RLineToken> RSourceSnapshot::matchingCloser(qint64 after, qint64 line, qint64 lineLimit) const
{
    if (!isValidLine(line) || lineLimit < 1)
        return std::nullopt;
    qint64 depth = 0;
    qint64 walked = 0;
    for (qint64 current = line;; ++current) {
        if (!isCode(current))
            return std::nullopt;
        for (const RToken &t : lexed(current).tokens) {
            if (t.kind != RTokenKind::bracket || t.location < after)
                continue;
            if (isOpener(t))
                ++depth;
            else if (depth == 0)
                return RLineToken{t, current};
            else
                --depth;
        }
        ++walked;
        if (current + 1 >= lineCount() || walked >= lineLimit)
            return std::nullopt;
    }
}

QString RSourceSnapshot::leadingWhitespace(qint64 line) const
{
    line = std::clamp<qint64>(line, 0, lineCount() - 1);
    const qint64 start = m_lines.startOfLine(line);
    const qint64 end = line + 1 < lineCount() ? m_lines.startOfLine(line + 1) - 1 : length();
    qint64 p = start;
    while (p < end && (m_text.at(p) == u' ' || m_text.at(p) == u'\t'))
        ++p;
    return m_text.mid(start, p - start);
}

qint64 RSourceSnapshot::column(qint64 of, qint64 tabWidth) const noexcept
{
    // A width below 1 would divide by zero in the tab step.
    const qint64 width = tabWidth < 1 ? 1 : tabWidth;
    const qint64 start = m_lines.startOfLine(lineContaining(of));
    qint64 col = 0;
    for (qint64 p = start; p < of; ++p)
        col = character(p) == u'\t' ? (col / width + 1) * width : col + 1;
    return col;
}

RTextSpan RSourceSnapshot::span(RLineRange lines) const noexcept
{
    const qint64 first = std::clamp<qint64>(lines.lower, 0, lineCount() - 1);
    const qint64 last = std::clamp<qint64>(lines.upper, 0, lineCount() - 1);
    const qint64 start = m_lines.startOfLine(first);
    const qint64 end = last + 1 < lineCount() ? m_lines.startOfLine(last + 1) - 1 : length();
    // The lines are handed back as given; only the text range comes from the clamped numbers.
    return {lines, {start, std::max<qint64>(0, end - start)}};
}

bool RSourceSnapshot::isKeyword(const RToken &token, std::span<const QStringView> words) const
{
    // The kind is tested first, so a string or name spelled like a keyword does not count. The
    // bounds test keeps the view below inside the text.
    if (token.kind != RTokenKind::keyword || token.location < 0 || token.end() > length())
        return false;
    const QStringView text = QStringView(m_text).mid(token.location, token.length);
    return std::find(words.begin(), words.end(), text) != words.end();
}

bool RSourceSnapshot::isComma(const RToken &token) const noexcept
{
    return token.kind == RTokenKind::punctuation && character(token.location) == u',';
}

bool RSourceSnapshot::isBackslash(const RToken &token) const
{
    return (token.kind == RTokenKind::keyword || token.kind == RTokenKind::punctuation)
        && character(token.location) == u'\\';
}

bool RSourceSnapshot::continuesStatement(const RToken &token, qint64 line) const
{
    if (token.kind == RTokenKind::operator_ || isComma(token))
        return true;
    if (isBackslash(token))
        return true;
    // The header test comes last because it may walk up through many lines.
    return isKeyword(token, continuationKeywords) || isControlHeaderEnd(token, line);
}

bool RSourceSnapshot::isControlHeaderEnd(const RToken &token, qint64 line) const
{
    if (token.kind != RTokenKind::bracket || character(token.location) != u')')
        return false;
    // The walk is capped at 500 lines; a header longer than that is treated as an ordinary
    // parenthesis.
    const std::optional<RLineToken> opener = matchingOpener(token.location, line, 500);
    if (!opener)
        return false;
    // The token before "(" decides: "while (x)" ends a header, "f(x)" does not. It may stand on a
    // line above, so "function" and its "(" can be split by a line break.
    const std::optional<RLineToken> before = significantToken(opener->token, opener->line);
    if (!before)
        return false;
    return isKeyword(before->token, controlHeaderKeywords)
        || isBackslash(before->token);
}

// The nearest non-comment token that ends at or before the given one, on its line or else the last
// of the closest code line above.
std::optional<RLineToken> RSourceSnapshot::significantToken(const RToken &before, qint64 line) const
{
    const QList<RToken> tokens = significantTokens(line);
    for (auto it = tokens.crbegin(); it != tokens.crend(); ++it) {
        if (it->end() <= before.location)
            return RLineToken{*it, line};
    }
    const std::optional<qint64> previous = previousCodeLine(line);
    if (!previous)
        return std::nullopt;
    const QList<RToken> above = significantTokens(*previous);
    if (above.isEmpty())
        return std::nullopt;
    return RLineToken{above.last(), *previous};
}

// Skips blank and comment-only lines but gives up at the first line that is not code. A returned
// line has at least one significant token, which callers rely on when they take its first() or
// last().
std::optional<qint64> RSourceSnapshot::previousCodeLine(qint64 before) const
{
    for (qint64 l = before - 1; l >= 0; --l) {
        if (l >= lineCount() || !isCode(l))
            return std::nullopt;
        if (!significantTokens(l).isEmpty())
            return l;
    }
    return std::nullopt;
}

std::optional<qint64> RSourceSnapshot::nextCodeLine(qint64 after) const
{
    for (qint64 l = std::max<qint64>(after + 1, 0); l < lineCount(); ++l) {
        if (!isCode(l))
            return std::nullopt;
        if (!significantTokens(l).isEmpty())
            return l;
    }
    return std::nullopt;
}

qint64 RSourceSnapshot::lastLineOfRegion(qint64 from) const
{
    qint64 l = from;
    while (l + 1 < lineCount() && isCode(l + 1))
        ++l;
    return l;
}

bool RSourceSnapshot::startsInsideLiteral(qint64 line) const
{
    // isCode() also rejects an invalid line, so it must come before the index into the states.
    return isCode(line) && m_states[line].r.isInsideLiteral();
}

// One step of upward growth: a line above start that belongs to the same statement, or none. The
// balance must cover the lines from start to the current end, and the caller adds the new lines
// before asking again.
std::optional<qint64> RSourceSnapshot::extendUp(qint64 start, const RBracketBalance &balance) const
{
    if (startsInsideLiteral(start) && start > 0 && isCode(start - 1))
        return start - 1;

    if (!balance.unmatchedClosers.isEmpty()) {
        const RLineToken &closer = balance.unmatchedClosers.last();
        // The walk counts closers it passes. For "))" started at the second one, the first raises
        // depth, its opener lowers it again, and the next opener up is the partner, so one jump
        // takes in both pairs.
        const std::optional<RLineToken> opener = matchingOpener(closer.token.location, closer.line, noLimit);
        if (opener && opener->line < start)
            return opener->line;
    }

    const std::optional<qint64> previous = previousCodeLine(start);
    if (!previous)
        return std::nullopt;
    const RToken last = significantTokens(*previous).last();
    const char16_t c = character(last.location);
    if (isComma(last) || (last.kind == RTokenKind::bracket && (c == u'(' || c == u'['))) {
        // The text before start lies inside an open list, so jump to the line of its opener.
        // Brackets on the start line are at or after the given offset and are ignored. When the
        // innermost opener is "{" or none is found, growth is one code line instead.
        const std::optional<RLineToken> opener = matchingOpener(m_lines.startOfLine(start), start, noLimit);
        if (opener && opener->line < start && character(opener->token.location) != u'{')
            return opener->line;
        return previous;
    }
    if (last.kind == RTokenKind::operator_ || isBackslash(last))
        return previous;
    if (isKeyword(last, trailingKeywords) || isControlHeaderEnd(last, *previous))
        return previous;
    // A leading "else" belongs to the "if" above, even though the line above looks finished, as
    // after "}".
    const QList<RToken> own = significantTokens(start);
    if (!own.isEmpty() && isKeyword(own.first(), elseKeyword))
        return previous;
    return std::nullopt;
}

// One step of downward growth. The result may equal end, or be no further than it;
// statementRange() treats that as no growth.
std::optional<qint64> RSourceSnapshot::extendDown(qint64 start, qint64 end, const RBracketBalance &balance) const
{
    if (isCode(end) && lexed(end).end.r.isInsideLiteral() && end + 1 < lineCount() && isCode(end + 1))
        return end + 1;

    if (!balance.unclosedOpeners.isEmpty()) {
        const RLineToken &opener = balance.unclosedOpeners.first();
        // The closer of the first unclosed opener lies beyond any pairs nested inside it. Without
        // one, the statement takes the rest of the code region.
        const std::optional<RLineToken> closer = matchingCloser(opener.token.end(), opener.line, noLimit);
        if (closer)
            return closer->line;
        return lastLineOfRegion(end);
    }

    if (end < start)
        return std::nullopt;
    // Trailing blank and comment lines say nothing about continuation, so the last line in the
    // range with a significant token decides.
    for (qint64 l = end; l >= start; --l) {
        const QList<RToken> tokens = significantTokens(l);
        if (tokens.isEmpty())
            continue;
        const std::optional<qint64> next = nextCodeLine(end);
        // The next line may be none, as for "x +" at the end of the text; growth then stops there.
        if (continuesStatement(tokens.last(), l))
            return next;
        if (next && isKeyword(significantTokens(*next).first(), elseKeyword))
            return next;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vesk
