/*
 * Splits R source, held as UTF-16 code units, into tokens in one forward pass that can stop at a
 * line end and resume later. scan first finishes a literal left open by the incoming state, then
 * passes the rest to Scanner::run, which chooses a token by its first code unit and writes back
 * the state reached. Spaces and line breaks outside literals and comments give no token, so tokens
 * may have gaps between them. Malformed input is not rejected: an unclosed literal simply becomes
 * a token up to the end, and the state records what would close it.
 */
#include "RSyntax/RTokenizer.h"

#include <algorithm>

namespace vesk::RTokenizer {

namespace {

using Kind = RTokenKind;
using ModeKind = State::Mode::Kind;

constexpr bool isDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }
constexpr bool isAsciiLetter(char16_t c) noexcept
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
constexpr bool isHexDigit(char16_t c) noexcept
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
constexpr bool isBlank(char16_t c) noexcept { return c == u' ' || c == u'\t'; }

// Positions in here are indices into `buf`, with `to` as the exclusive limit for reads. Only add()
// applies `base`: with base 100, a token at index 5 is stored at 105. The buffer and the token
// list belong to the caller.
struct Scanner {
    const char16_t *buf;
    qint64 to;
    qint64 base;
    QList<RToken> &tokens;

    void add(Kind kind, qint64 start, qint64 end)
    {
        tokens.append(RToken{kind, base + start, end - start});
    }

    // Position of the closing `quote` at or after `p`, honouring backslash
    // escapes; `to` when the literal stays open.
    qint64 findQuote(qint64 p, char16_t quote) const noexcept
    {
        while (p < to) {
            const char16_t c = buf[p];
            if (c == u'\\')
                p += 2;
            else if (c == quote)
                return p;
            else
                ++p;
        }
        return to;
    }

    // End (after the closing quote) of a raw string body from `p`, or -1.
    qint64 findRawEnd(qint64 p, char16_t quote, char16_t closer, qint64 dashes) const noexcept
    {
        // A closer without enough dashes and the quote is body text, and the search goes on at the
        // next unit. With closer ")" and two dashes, `)-"` is passed over and `)--"` ends the
        // literal. The failure value is -1 because `to` is a valid result when the literal closes
        // exactly there.
        for (; p < to; ++p) {
            if (buf[p] != closer)
                continue;
            qint64 q = p + 1;
            qint64 n = 0;
            while (n < dashes && q < to && buf[q] == u'-') {
                ++q;
                ++n;
            }
            if (n == dashes && q < to && buf[q] == quote)
                return q + 1;
        }
        return -1;
    }

    // After blanks from `q`: a single "=" (not "==") follows.
    bool singleEqualsFollows(qint64 q) const noexcept
    {
        while (q < to && isBlank(buf[q]))
            ++q;
        if (q >= to || buf[q] != u'=')
            return false;
        // An "=" that is the last unit before `to` counts as single. Since isBlank excludes line
        // breaks, an "=" on the next line is not found, which keeps line by line scans equal to a
        // whole scan.
        return q + 1 >= to || buf[q + 1] != u'=';
    }

    // Accepts a comment that ends in four or more equal "#", "-" or "=" units, as in `# Load
    // ----`, or one whose text begins with four dashes, as in `# ---- Load`. The opening hash is
    // not counted, so `####` is a plain comment and `#####` is a marker.
    bool isSectionMarker(qint64 hash, qint64 end) const noexcept
    {
        // Trimming also drops the CR of a CR LF break, which would otherwise hide the closing run.
        qint64 tEnd = end;
        while (tEnd > hash + 1 && isSpace(buf[tEnd - 1]))
            --tEnd;
        const qint64 tStart = hash + 1;
        if (tEnd - tStart >= 4) {
            const char16_t last = buf[tEnd - 1];
            if (last == u'#' || last == u'-' || last == u'=') {
                qint64 run = 0;
                for (qint64 i = tEnd - 1; i >= tStart && buf[i] == last; --i)
                    ++run;
                if (run >= 4)
                    return true;
            }
        }
        qint64 i = tStart;
        while (i < tEnd && (isBlank(buf[i]) || buf[i] == u'#'))
            ++i;
        qint64 dashes = 0;
        while (i < tEnd && buf[i] == u'-') {
            ++i;
            ++dashes;
        }
        return dashes >= 4;
    }

    // Only a comment with nothing but blanks before it on its line can become roxygen or a section
    // marker, so `x <- 1 # Load ----` stays a plain comment. The look back treats index 0 as a
    // line start, so the buffer has to hold the line from its beginning.
    void emitComment(qint64 hash, qint64 end)
    {
        bool firstOnLine = true;
        for (qint64 i = hash - 1; i >= 0 && buf[i] != u'\n'; --i) {
            if (!isBlank(buf[i])) {
                firstOnLine = false;
                break;
            }
        }
        if (!firstOnLine) {
            add(Kind::comment, hash, end);
            return;
        }
        // Roxygen lines are cut into alternating text and tag tokens without gaps. `#' @param x
        // The` gives roxygen (0, 3), roxygenTag (3, 6) and roxygen (9, 6), relative to the hash.
        if (hash + 1 < end && buf[hash + 1] == u'\'') {
            qint64 pieceStart = hash;
            qint64 i = hash + 2;
            while (i < end) {
                const char16_t prev = buf[i - 1];
                // Requiring a blank or apostrophe before "@" keeps the one in `a@b` as text, while
                // `#'@export` still yields a tag.
                if (buf[i] == u'@' && (isBlank(prev) || prev == u'\'') && i + 1 < end
                    && isAsciiLetter(buf[i + 1])) {
                    if (i > pieceStart)
                        add(Kind::roxygen, pieceStart, i);
                    qint64 tagEnd = i + 1;
                    while (tagEnd < end && (isAsciiLetter(buf[tagEnd]) || isDigit(buf[tagEnd])))
                        ++tagEnd;
                    add(Kind::roxygenTag, i, tagEnd);
                    pieceStart = tagEnd;
                    i = tagEnd;
                } else {
                    ++i;
                }
            }
            if (end > pieceStart)
                add(Kind::roxygen, pieceStart, end);
            return;
        }
        add(isSectionMarker(hash, end) ? Kind::sectionMarker : Kind::comment, hash, end);
    }

    // `at` holds "e", "E", "p" or "P"; the end of the exponent, or `at`
    // when none is taken.
    qint64 scanExponent(qint64 at) const noexcept
    {
        qint64 q = at + 1;
        if (q < to && (buf[q] == u'+' || buf[q] == u'-'))
            ++q;
        // Without a digit the sign is given back too: `1e+x` becomes the number `1`, the name `e`,
        // the operator `+` and the name `x`.
        if (q >= to || !isDigit(buf[q]))
            return at;
        while (q < to && isDigit(buf[q]))
            ++q;
        return q;
    }

    // Expects a digit at `p`, or a dot followed by a digit; for `.5` the first digit loop takes
    // nothing and the dot branch does the work. In hexadecimal "e" is a digit, so `0x1e5` is read
    // whole and only "p" starts an exponent. At most one suffix, "i" or "L", is added.
    qint64 scanNumber(qint64 p) const noexcept
    {
        qint64 q = p;
        if (buf[p] == u'0' && p + 1 < to && (buf[p + 1] == u'x' || buf[p + 1] == u'X')) {
            q = p + 2;
            while (q < to && (isHexDigit(buf[q]) || buf[q] == u'.'))
                ++q;
            if (q >= to)
                return to;
            if (buf[q] == u'p' || buf[q] == u'P')
                q = scanExponent(q);
        } else {
            while (q < to && isDigit(buf[q]))
                ++q;
            if (q < to && buf[q] == u'.') {
                ++q;
                while (q < to && isDigit(buf[q]))
                    ++q;
            }
            if (q >= to)
                return to;
            if (buf[q] == u'e' || buf[q] == u'E')
                q = scanExponent(q);
        }
        if (q < to && (buf[q] == u'i' || buf[q] == u'L'))
            ++q;
        return q;
    }

    // Returns 0 when no operator starts at `p`, which run() uses to try punctuation and names
    // next. Longer forms win, so `x<-1` contains `<-` rather than `<` and `-`. Lookahead beyond
    // `to` reads as 0, which matches no operator.
    qint64 operatorLength(qint64 p) const noexcept
    {
        const char16_t c = buf[p];
        const char16_t l1 = p + 1 < to ? buf[p + 1] : 0;
        const char16_t l2 = p + 2 < to ? buf[p + 2] : 0;
        switch (c) {
        case u'$': case u'+': case u'/': case u'?': case u'@': case u'^': case u'~':
            return 1;
        case u'!': case u'=': case u'>':
            return l1 == u'=' ? 2 : 1;
        case u'&':
            return l1 == u'&' ? 2 : 1;
        case u'*':
            return l1 == u'*' ? 2 : 1;
        case u'|':
            return (l1 == u'|' || l1 == u'>') ? 2 : 1;
        case u'-':
            if (l1 == u'>')
                return l2 == u'>' ? 3 : 2;
            return 1;
        case u':':
            if (l1 == u'=')
                return 2;
            if (l1 == u':')
                return l2 == u':' ? 3 : 2;
            return 1;
        case u'<':
            if (l1 == u'-' || l1 == u'=')
                return 2;
            if (l1 == u'<' && l2 == u'-')
                return 3;
            return 1;
        case u'%':
            // `%in%` gives length 4. The search stops at the line break, so a lone "%" is an
            // operator of length 1 and cannot swallow later lines.
            for (qint64 q = p + 1; q < to && buf[q] != u'\n'; ++q) {
                if (buf[q] == u'%')
                    return q + 1 - p;
            }
            return 1;
        default:
            return 0;
        }
    }

    // keyword, constant, or identifier when the name is not reserved.
    Kind reservedWordKind(qint64 start, qint64 length) const noexcept
    {
        // The longest reserved word, NA_character_, has 13 units, so longer names skip the
        // comparisons. Raise this limit if a longer word is added.
        if (length > 13)
            return Kind::identifier;
        const QStringView word(buf + start, length);
        switch (buf[start]) {
        case u'i':
            if (word == u"if" || word == u"in")
                return Kind::keyword;
            break;
        case u'e':
            if (word == u"else")
                return Kind::keyword;
            break;
        case u'f':
            if (word == u"for" || word == u"function")
                return Kind::keyword;
            break;
        case u'w':
            if (word == u"while")
                return Kind::keyword;
            break;
        case u'r':
            if (word == u"repeat" || word == u"return")
                return Kind::keyword;
            break;
        case u'b':
            if (word == u"break")
                return Kind::keyword;
            break;
        case u'n':
            if (word == u"next")
                return Kind::keyword;
            break;
        case u'T':
            if (word == u"TRUE" || word == u"T")
                return Kind::constant;
            break;
        case u'F':
            if (word == u"FALSE" || word == u"F")
                return Kind::constant;
            break;
        case u'I':
            if (word == u"Inf")
                return Kind::constant;
            break;
        case u'N':
            if (word == u"NULL" || word == u"NA" || word == u"NaN" || word == u"NA_integer_"
                || word == u"NA_real_" || word == u"NA_complex_" || word == u"NA_character_")
                return Kind::constant;
            break;
        default:
            break;
        }
        return Kind::identifier;
    }

    // Scans buf[p, to) in code mode; returns with `state` at `to`.
    void run(qint64 p, State &state)
    {
        // Set by "(" and ",", cleared by other tokens, and left alone by spaces, line breaks and
        // comments. That way `x` in `f( # note` followed by `x = 1` on the next line is still an
        // argument name.
        bool argument = state.argumentPosition;
        while (p < to) {
            const char16_t c = buf[p];
            switch (c) {
            case u'\t': case u'\n': case u'\f': case u'\r': case u' ':
                ++p;
                continue;
            case u'"': case u'\'': {
                const qint64 q = findQuote(p + 1, c);
                if (q >= to) {
                    add(Kind::string, p, to);
                    // The state keeps the opening quote so that the next piece looks for the same
                    // one.
                    state = {State::Mode::string(c), false};
                    return;
                }
                add(Kind::string, p, q + 1);
                argument = false;
                p = q + 1;
                continue;
            }
            case u'#': {
                qint64 e = p;
                while (e < to && buf[e] != u'\n')
                    ++e;
                emitComment(p, e);
                p = e;
                continue;
            }
            case u'`': {
                const qint64 q = findQuote(p + 1, u'`');
                if (q >= to) {
                    add(Kind::identifier, p, to);
                    state = {State::Mode::backtick(), false};
                    return;
                }
                // A name held over a line break stays an identifier: a scan
                // line by line has given its first line that kind before it
                // can see what follows the name.
                Kind kind = Kind::identifier;
                if (q + 1 < to && std::find(buf + p + 1, buf + q, u'\n') == buf + q) {
                    if (buf[q + 1] == u'(')
                        kind = Kind::functionCall;
                    else if (argument && singleEqualsFollows(q + 1))
                        kind = Kind::argumentName;
                }
                add(kind, p, q + 1);
                argument = false;
                p = q + 1;
                continue;
            }
            case u'(':
                add(Kind::bracket, p, p + 1);
                argument = true;
                ++p;
                continue;
            case u')': case u'[': case u']': case u'{': case u'}':
                add(Kind::bracket, p, p + 1);
                argument = false;
                ++p;
                continue;
            // The comma sets the flag inside square brackets too, so `drop` in `x[1, drop =
            // FALSE]` is an argument name, whereas `a` in `x[a = 1]` is not, because "[" clears
            // it.
            case u',':
                add(Kind::punctuation, p, p + 1);
                argument = true;
                ++p;
                continue;
            case u';':
                add(Kind::punctuation, p, p + 1);
                argument = false;
                ++p;
                continue;
            // A backslash before "(" is R's short form of `function`, as in `\(x) x + 1`, hence
            // the keyword kind.
            case u'\\': {
                qint64 q = p + 1;
                while (q < to && isBlank(buf[q]))
                    ++q;
                add(q < to && buf[q] == u'(' ? Kind::keyword : Kind::punctuation, p, p + 1);
                argument = false;
                ++p;
                continue;
            }
            case 0x00A0: case 0x3000: case 0xFEFF:
                ++p;
                continue;
            default:
                break;
            }
            if (isDigit(c) || (c == u'.' && p + 1 < to && isDigit(buf[p + 1]))) {
                const qint64 q = scanNumber(p);
                add(Kind::number, p, q);
                argument = false;
                p = q;
                continue;
            }
            // The name step below takes its first unit untested, so without this skip and the
            // space cases above, such a space would begin a name.
            if (c >= 0x2000 && c <= 0x200B) {
                ++p;
                continue;
            }
            // A dot not followed by a digit goes straight to the name step; the punctuation test
            // would otherwise split `...` and `.x`.
            if (c != u'.') {
                if (const qint64 n = operatorLength(p); n > 0) {
                    add(Kind::operator_, p, p + n);
                    argument = false;
                    p += n;
                    continue;
                }
                // For units from 0x80 up, these and the skipped spaces are together the set
                // isIdentifierStart rejects. Change both places together.
                const bool punctuation = c >= 0x80
                    ? (c == 0x00AB || c == 0x00BB || (c >= 0x2010 && c <= 0x205E)
                       || (c >= 0x3001 && c <= 0x3003))
                    : !(isAsciiLetter(c) || c == u'_');
                if (punctuation) {
                    add(Kind::punctuation, p, p + 1);
                    argument = false;
                    ++p;
                    continue;
                }
            }
            // A name.
            qint64 q = p + 1;
            while (q < to && isIdentifierPart(buf[q]))
                ++q;
            Kind kind = reservedWordKind(p, q - p);
            if (q < to) {
                const char16_t next = buf[q];
                // In `r"--(x)--"` the quote is at 1 and the bracket at 4, so dashes is 4 - 1 - 1 =
                // 2 and the body starts at 5. If no bracket follows, `r` becomes a name and the
                // quote opens an ordinary string on the next turn.
                if (q == p + 1 && (c == u'r' || c == u'R') && (next == u'"' || next == u'\'')) {
                    qint64 d = q + 1;
                    while (d < to && buf[d] == u'-')
                        ++d;
                    if (d < to && (buf[d] == u'(' || buf[d] == u'[' || buf[d] == u'{')) {
                        const char16_t closer = buf[d] == u'(' ? u')' : buf[d] == u'[' ? u']' : u'}';
                        const qint64 dashes = d - q - 1;
                        const qint64 end = findRawEnd(d + 1, next, closer, dashes);
                        if (end < 0) {
                            add(Kind::string, p, to);
                            state = {State::Mode::rawString(next, closer, dashes), false};
                            return;
                        }
                        add(Kind::string, p, end);
                        argument = false;
                        p = end;
                        continue;
                    }
                }
                // Reserved words keep their kind, so `if(` is no call. The "(" must touch the
                // name: `f (x)` leaves `f` an identifier.
                if (kind == Kind::identifier) {
                    if (next == u'(')
                        kind = Kind::functionCall;
                    else if (argument && singleEqualsFollows(q))
                        kind = Kind::argumentName;
                }
            }
            add(kind, p, q);
            argument = false;
            p = q;
        }
        // After `f(a,` and a line break the flag is still true, so a following `b = 2` starts with
        // an argument name.
        state = {State::Mode::code(), argument};
    }
};

} // namespace

// Line feed is left out, so callers test for line ends themselves.
bool isSpace(char16_t c) noexcept
{
    return c == 0x09 || c == 0x0C || c == 0x0D || c == 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B)
        || c == 0x3000 || c == 0xFEFF;
}

// Beyond ASCII, whatever is not listed here is accepted, including both halves of a surrogate
// pair, so a character outside the basic plane is not split between tokens.
bool isIdentifierStart(char16_t c) noexcept
{
    if (c < 0x80)
        return isAsciiLetter(c) || c == u'.' || c == u'_';
    return !(c == 0xA0 || c == 0xAB || c == 0xBB || (c >= 0x2000 && c <= 0x200B)
             || (c >= 0x2010 && c <= 0x205E) || (c >= 0x3000 && c <= 0x3003) || c == 0xFEFF);
}

bool isIdentifierPart(char16_t c) noexcept { return isDigit(c) || isIdentifierStart(c); }

void scan(const char16_t *buffer, qint64 from, qint64 to, qint64 base, State &state,
          QList<RToken> &tokens)
{
    // An empty piece leaves the state and the tokens as they were.
    if (from >= to)
        return;
    Scanner scanner{buffer, to, base, tokens};
    qint64 p = from;
    switch (state.mode.kind) {
    case ModeKind::code:
        break;
    case ModeKind::string:
    case ModeKind::backtick: {
        // Backtick mode stores 0 as its quote, so the real one is supplied here.
        const char16_t quote = state.mode.kind == ModeKind::string ? state.mode.quote : u'`';
        const qint64 q = scanner.findQuote(from, quote);
        const Kind kind = state.mode.kind == ModeKind::string ? Kind::string : Kind::identifier;
        // Still open: the whole piece is one token and the state stays unchanged for the next
        // piece.
        if (q >= to) {
            scanner.add(kind, from, to);
            return;
        }
        scanner.add(kind, from, q + 1);
        state = State::initial();
        p = q + 1;
        break;
    }
    case ModeKind::rawString: {
        const qint64 end =
            scanner.findRawEnd(from, state.mode.quote, state.mode.closer, state.mode.dashes);
        if (end < 0) {
            scanner.add(Kind::string, from, to);
            return;
        }
        scanner.add(Kind::string, from, end);
        state = State::initial();
        p = end;
        break;
    }
    }
    // Also needed when `p` equals `to`, where it adds no token and just writes the code state.
    scanner.run(p, state);
}

QList<RToken> tokenize(QStringView text)
{
    QList<RToken> tokens;
    if (text.isEmpty())
        return tokens;
    // A guess of one token per three units, so 300 units reserve room for 100; the list still
    // grows if there are more.
    tokens.reserve(text.size() / 3);
    State state = State::initial();
    scan(text.utf16(), 0, text.size(), 0, state, tokens);
    return tokens;
}

} // namespace vesk::RTokenizer
