/*
 * Turns inline Markdown into plain text plus styled runs in one recursive descent over the source.
 * parseRange walks a stretch, asks codeSpan, closer, link or autolink where a construct ends, and
 * calls itself on the content of emphasis and links with their style added. These helpers only
 * look ahead and change nothing; text and runs are written by put alone. Positions are offsets
 * into the whole source, and a range's end is exclusive, so a nested construct cannot close
 * outside its parent.
 */
#include "Support/InlineMarkdown.h"

#include <ostream>
#include <optional>

namespace vesk::InlineMarkdown {

namespace {

// Deeper nesting than this is not prose; the text is shown as written.
constexpr int maxDepth = 24;

// Only these characters can be escaped; a backslash before anything else stays in the text.
bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
}

class Parser {
public:
    explicit Parser(QStringView source) : m_src(source) {}

    // On false, `out` may already hold part of the text, so the caller has to discard it.
    bool run(Text &out)
    {
        m_out = &out;
        return parseRange(0, m_src.size(), 0, QString(), 0);
    }

private:
    // The content is [contentStart, contentEnd); `end` lies after the closing backticks, where
    // scanning goes on.
    struct Span {
        qsizetype contentStart;
        qsizetype contentEnd;
        qsizetype end;
    };

    // `at` must be below `to`, since the character there is read first. The run is cut off at `to`
    // even if the source continues it.
    qsizetype runLength(qsizetype at, qsizetype to) const
    {
        const QChar c = m_src[at];
        qsizetype n = 0;
        while (at + n < to && m_src[at + n] == c)
            ++n;
        return n;
    }

    // The code span opened by the backtick run at `at`: closed by a run of
    // exactly as many backticks.
    std::optional<Span> codeSpan(qsizetype at, qsizetype to) const
    {
        const qsizetype n = runLength(at, to);
        qsizetype j = at + n;
        while (j < to) {
            if (m_src[j] != u'`') {
                ++j;
                continue;
            }
            // A run of another length is content and is skipped whole: in "``a`b``" the single
            // backtick at 3 is passed over and the pair at 5 closes the span.
            const qsizetype m = runLength(j, to);
            if (m == n)
                return Span{at + n, j, j + m};
            j += m;
        }
        return std::nullopt;
    }

    // Where the closing delimiter of `length` characters `mark` starts,
    // for content that starts at `from`: the first characters of a run that
    // follows text. A run that opens inside the content is matched with its
    // own closer first, so nested delimiters pair from the inside out.
    std::optional<qsizetype> closer(QChar mark, qsizetype length, qsizetype from, qsizetype to, int depth = 0) const
    {
        // Here the limit only means that no closer was found, so the delimiter stays text; in
        // parseRange the same limit fails the whole parse.
        if (depth > maxDepth)
            return std::nullopt;
        qsizetype j = from;
        while (j < to) {
            const QChar c = m_src[j];
            // Escaped characters and code spans are stepped over, so a delimiter inside them
            // cannot close anything.
            if (c == u'\\' && j + 1 < to && isAsciiPunctuation(m_src[j + 1])) {
                j += 2;
            } else if (c == u'`') {
                const std::optional<Span> span = codeSpan(j, to);
                j = span ? span->end : j + runLength(j, to);
            } else if (c == mark) {
                const qsizetype m = runLength(j, to);
                const bool afterText = j > from && !m_src[j - 1].isSpace();
                // Checked against the whole source and not `to`, so an underscore at the end of a
                // nested range still sees the letter that follows it. Underscores inside words, as
                // in "a_b_c", are not delimiters.
                const bool wordAfter = j + m < m_src.size() && m_src[j + m].isLetterOrNumber();
                // A longer run may close a shorter opener, which takes only its first characters:
                // "*a**" gives an emphasised "a" and then a plain "*".
                if (m >= length && afterText && !(mark == u'_' && wordAfter))
                    return j;
                const bool beforeText = j + m < to && !m_src[j + m].isSpace();
                const bool wordBefore = j > 0 && m_src[j - 1].isLetterOrNumber();
                qsizetype next = j + m;
                if (beforeText && !(mark == u'_' && wordBefore)) {
                    // The longest inner delimiter is tried first. For "*a **b** c*" the run at 3
                    // pairs with the one at 6, scanning resumes at 8, and the outer closer is
                    // found at 10. Without an inner closer the run is skipped as text.
                    for (qsizetype inner = std::min<qsizetype>(m, 3); inner >= 1; --inner) {
                        if (const std::optional<qsizetype> end = closer(mark, inner, j + inner, to, depth + 1)) {
                            next = *end + inner;
                            break;
                        }
                    }
                }
                j = next;
            } else {
                ++j;
            }
        }
        return std::nullopt;
    }

    struct LinkEnd {
        qsizetype textEnd; // the "]"
        qsizetype end;     // after the ")"
        QString target;
    };

    // `at` is the opening bracket. Finds the whole "[text](target "title")" form or nothing; the
    // text is not parsed here but later by parseRange, from `at` + 1 to textEnd.
    std::optional<LinkEnd> link(qsizetype at, qsizetype to) const
    {
        // The closing bracket, brackets nested, code spans and escapes skipped.
        qsizetype j = at + 1;
        int depth = 0;
        qsizetype close = -1;
        while (j < to && close < 0) {
            const QChar c = m_src[j];
            if (c == u'\\' && j + 1 < to && isAsciiPunctuation(m_src[j + 1])) {
                j += 2;
                continue;
            }
            if (c == u'`') {
                const std::optional<Span> span = codeSpan(j, to);
                j = span ? span->end : j + runLength(j, to);
                continue;
            }
            // In "[a[b]](u)" the inner pair takes the depth to 1 and back to 0, so the second "]"
            // is the one that closes.
            if (c == u'[')
                ++depth;
            else if (c == u']' && depth-- == 0)
                close = j;
            ++j;
        }
        // The parenthesis has to follow the bracket directly; with anything between them the
        // brackets are plain text.
        if (close < 0 || close + 1 >= to || m_src[close + 1] != u'(')
            return std::nullopt;
        qsizetype p = close + 2;
        auto skipSpaces = [&] {
            while (p < to && (m_src[p] == u' ' || m_src[p] == u'\t' || m_src[p] == u'\n'))
                ++p;
        };
        skipSpaces();
        QString target;
        // A target in angle brackets may contain spaces, but a line break or another "<" before
        // the ">" rejects the link.
        if (p < to && m_src[p] == u'<') {
            ++p;
            while (p < to && m_src[p] != u'>' && m_src[p] != u'\n' && m_src[p] != u'<') {
                if (m_src[p] == u'\\' && p + 1 < to && isAsciiPunctuation(m_src[p + 1]))
                    ++p;
                target += m_src[p++];
            }
            if (p >= to || m_src[p] != u'>')
                return std::nullopt;
            ++p;
        } else {
            // Balanced parentheses belong to the target: "(f(x))" gives "f(x)", and the last ")"
            // stops the loop unconsumed, for the check at the end.
            int parens = 0;
            while (p < to && !m_src[p].isSpace()) {
                const QChar c = m_src[p];
                if (c == u'\\' && p + 1 < to && isAsciiPunctuation(m_src[p + 1])) {
                    target += m_src[p + 1];
                    p += 2;
                    continue;
                }
                if (c == u'(')
                    ++parens;
                else if (c == u')' && parens-- == 0)
                    break;
                target += c;
                ++p;
            }
        }
        const qsizetype beforeTitle = p;
        skipSpaces();
        // A title counts only after white space. It is checked for its closing mark and then
        // dropped, since LinkEnd has no place for it.
        if (p < to && p > beforeTitle && (m_src[p] == u'"' || m_src[p] == u'\'' || m_src[p] == u'(')) {
            const QChar end = m_src[p] == u'(' ? QChar(u')') : m_src[p];
            ++p;
            while (p < to && m_src[p] != end) {
                if (m_src[p] == u'\\' && p + 1 < to)
                    ++p;
                ++p;
            }
            if (p >= to)
                return std::nullopt;
            ++p;
            skipSpaces();
        }
        // The target may be empty, so "[a]()" is still a link.
        if (p >= to || m_src[p] != u')')
            return std::nullopt;
        return LinkEnd{close, p + 1, target};
    }

    // "<scheme:…>" as a link to itself.
    std::optional<qsizetype> autolink(qsizetype at, qsizetype to) const
    {
        // Returns the position of the ">", not the one after it.
        qsizetype p = at + 1;
        const qsizetype schemeStart = p;
        auto schemeChar = [&](qsizetype k) {
            const char16_t u = m_src[k].unicode();
            const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
            const bool other = (u >= '0' && u <= '9') || u == '+' || u == '.' || u == '-';
            return letter || (k > schemeStart && other);
        };
        // The scheme has 2 to 32 characters and starts with a letter, so "<a:b>" stays text.
        while (p < to && p - schemeStart < 32 && schemeChar(p))
            ++p;
        if (p - schemeStart < 2 || p >= to || m_src[p] != u':')
            return std::nullopt;
        while (p < to && m_src[p] != u'>') {
            if (m_src[p].isSpace() || m_src[p] == u'<')
                return std::nullopt;
            ++p;
        }
        if (p >= to)
            return std::nullopt;
        return p;
    }

    // Appends a piece to the result and, if it is styled, to the runs. Offsets are taken from the
    // result text, where the markers are already gone.
    void put(QStringView piece, quint8 styles, const QString &target)
    {
        if (piece.isEmpty())
            return;
        Text &out = *m_out;
        const qsizetype start = out.text.size();
        out.text += piece;
        if (styles == 0)
            return;
        // The target is stored only with the Link flag.
        const QString &shownTarget = (styles & Link) ? target : QString();
        if (!out.runs.isEmpty()) {
            Run &last = out.runs.last();
            // Joins pieces that were split only by a removed backslash: "**a\*b**" arrives as "a"
            // and "*b" and becomes one strong run of length 3.
            if (last.start + last.length == start && last.styles == styles && last.target == shownTarget) {
                last.length += piece.size();
                return;
            }
        }
        out.runs.append(Run{start, piece.size(), styles, shownTarget});
    }

    // Emits the source from `from` to `to` with the styles and target inherited from the enclosing
    // constructs. What lies before `plain` has been emitted or was a marker, so each branch that
    // finds a construct flushes first and then moves `plain` past it.
    bool parseRange(qsizetype from, qsizetype to, quint8 styles, const QString &target, int depth)
    {
        if (depth > maxDepth)
            return false;
        qsizetype i = from;
        qsizetype plain = from; // start of text not yet emitted
        auto flush = [&](qsizetype upTo) {
            put(m_src.sliced(plain, upTo - plain), styles, target);
        };
        while (i < to) {
            const QChar c = m_src[i];
            if (c == u'\\' && i + 1 < to && isAsciiPunctuation(m_src[i + 1])) {
                flush(i);
                // Pending text restarts at the escaped character, which drops the backslash; `i`
                // steps over that character so it cannot act as a marker.
                plain = i + 1;
                i += 2;
                continue;
            }
            if (c == u'`') {
                const std::optional<Span> span = codeSpan(i, to);
                if (!span) {
                    // The whole run is skipped, or its tail would be tried as a shorter opener.
                    i += runLength(i, to);
                    continue;
                }
                flush(i);
                qsizetype a = span->contentStart;
                qsizetype b = span->contentEnd;
                // One space inside each end is padding, unless all is space.
                if (b - a >= 2 && m_src[a] == u' ' && m_src[b - 1] == u' ') {
                    bool allSpace = true;
                    for (qsizetype k = a; k < b && allSpace; ++k)
                        allSpace = m_src[k] == u' ';
                    if (!allSpace) {
                        ++a;
                        --b;
                    }
                }
                // Code keeps the outer styles, but its content is not parsed any further, so
                // markers and backslashes inside it stay.
                put(m_src.sliced(a, b - a), styles | Code, target);
                i = plain = span->end;
                continue;
            }
            if (c == u'*' || c == u'_') {
                const qsizetype n = runLength(i, to);
                const bool beforeText = i + n < to && !m_src[i + n].isSpace();
                const bool wordBefore = i > 0 && m_src[i - 1].isLetterOrNumber();
                bool done = false;
                if (beforeText && !(c == u'_' && wordBefore)) {
                    // Longest first, falling back to fewer characters: in "***a** b*" lengths 3
                    // and 2 find no closer but 1 does, which leaves "**a** b" to the recursion,
                    // with "a" strong and emphasised.
                    for (qsizetype length = std::min<qsizetype>(n, 3); length >= 1 && !done; --length) {
                        const std::optional<qsizetype> end = closer(c, length, i + length, to);
                        if (!end)
                            continue;
                        flush(i);
                        const quint8 added = length == 3 ? (Strong | Emphasis) : length == 2 ? Strong : Emphasis;
                        if (!parseRange(i + length, *end, styles | added, target, depth + 1))
                            return false;
                        i = plain = *end + length;
                        done = true;
                    }
                }
                if (!done)
                    i += n;
                continue;
            }
            if (c == u'[') {
                if (const std::optional<LinkEnd> found = link(i, to)) {
                    flush(i);
                    // A link within the link text replaces the target for its own stretch: in
                    // "[a[b](v)](u)" "a" leads to "u" and "b" to "v".
                    if (!parseRange(i + 1, found->textEnd, styles | Link, found->target, depth + 1))
                        return false;
                    i = plain = found->end;
                    continue;
                }
            }
            if (c == u'<') {
                if (const std::optional<qsizetype> end = autolink(i, to)) {
                    flush(i);
                    // Text and target are the same raw characters; escapes are not interpreted
                    // here.
                    const QString uri = m_src.sliced(i + 1, *end - i - 1).toString();
                    put(uri, styles | Link, uri);
                    i = plain = *end + 1;
                    continue;
                }
            }
            ++i;
        }
        flush(to);
        return true;
    }

    // A view only, so the source has to outlive the parser.
    QStringView m_src;
    Text *m_out = nullptr;
};

} // namespace

Text parse(QStringView markdown)
{
    Text out;
    if (Parser(markdown).run(out))
        return out;
    // Built afresh from the source, because `out` may be half filled.
    return Text{markdown.toString(), {}};
}

// A strong run of four characters at the start prints as "{0+4 strong }".
void PrintTo(const Run &run, std::ostream *os)
{
    *os << "{" << run.start << "+" << run.length << " ";
    if (run.styles & Code)
        *os << "code ";
    if (run.styles & Strong)
        *os << "strong ";
    if (run.styles & Emphasis)
        *os << "emphasis ";
    if (run.styles & Link)
        *os << "link(" << run.target.toStdString() << ") ";
    *os << "}";
}

void PrintTo(const Text &text, std::ostream *os)
{
    *os << '"' << text.text.toStdString() << "\" [";
    for (const Run &run : text.runs)
        PrintTo(run, os);
    *os << "]";
}

} // namespace vesk::InlineMarkdown
