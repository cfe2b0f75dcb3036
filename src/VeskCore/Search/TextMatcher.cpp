#include "Search/TextMatcher.h"

#include "Search/TextSearch.h"

#include <QChar>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace vesk {

namespace {

const QString leadingGuard = QStringLiteral(R"((?<![\p{L}\p{N}_.]))");
const QString trailingGuard = QStringLiteral(R"((?![\p{L}\p{N}_])(?!\.[\p{L}\p{N}_]))");
// ICU's line terminators for ^, $ and the dot; PCRE2 would know LF only.
const QString lineBreaks = QStringLiteral("(*ANY)");

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool hexRunAt(QStringView text, qsizetype at, qsizetype count)
{
    if (at + count > text.size())
        return false;
    for (qsizetype i = at; i < at + count; ++i) {
        if (!isHexDigit(text[i]))
            return false;
    }
    return true;
}

// ICU spells a code point \uhhhh or \Uhhhhhhhh; PCRE2 wants \x{…}. Text
// quoted by \Q … \E is left alone, as is every other escape.
QString bridgedPattern(const QString &pattern)
{
    if (!pattern.contains(u'\\'))
        return pattern;
    QString out;
    out.reserve(pattern.size() + 8);
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c != u'\\' || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar next = pattern[i + 1];
        if (next == u'Q') {
            const qsizetype close = pattern.indexOf(QStringLiteral("\\E"), i + 2);
            const qsizetype end = close < 0 ? n : close + 2;
            out += QStringView(pattern).mid(i, end - i);
            i = end - 1;
        } else if (next == u'u' && hexRunAt(pattern, i + 2, 4)) {
            out += QStringLiteral("\\x{");
            out += QStringView(pattern).mid(i + 2, 4);
            out += u'}';
            i += 5;
        } else if (next == u'U' && hexRunAt(pattern, i + 2, 8)) {
            out += QStringLiteral("\\x{");
            out += QStringView(pattern).mid(i + 2, 8);
            out += u'}';
            i += 9;
        } else {
            out += c;
            out += next;
            ++i;
        }
    }
    return out;
}

char32_t firstScalar(const QString &text)
{
    return QStringView(text).toUcs4().value(0);
}

char32_t lastScalar(const QString &text)
{
    const QList<uint> scalars = QStringView(text).toUcs4();
    return scalars.isEmpty() ? 0 : scalars.last();
}

// ICU's replacement rules: a backslash makes the next character literal
// (\uhhhh and \Uhhhhhhhh give that code point); $ with digits is a group,
// taking digits while the number stays a group of the pattern; any other $
// is itself. A group that does not exist or did not take part inserts
// nothing.
QString expandTemplate(QStringView tmpl, const QRegularExpressionMatch &match, int groupCount)
{
    QString out;
    const qsizetype n = tmpl.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = tmpl[i];
        if (c == u'\\') {
            if (i + 1 >= n) {
                out += c;
                break;
            }
            const QChar next = tmpl[i + 1];
            const qsizetype digits = next == u'u' ? 4 : next == u'U' ? 8 : 0;
            bool ok = false;
            const uint code = digits && hexRunAt(tmpl, i + 2, digits)
                                  ? tmpl.mid(i + 2, digits).toUInt(&ok, 16)
                                  : 0;
            if (ok && code <= 0x10FFFF && !QChar::isSurrogate(code)) {
                const char32_t scalar = code;
                out += QString::fromUcs4(&scalar, 1);
                i += 1 + digits;
            } else {
                out += next;
                ++i;
            }
            continue;
        }
        if (c == u'$' && i + 1 < n && tmpl[i + 1] >= u'0' && tmpl[i + 1] <= u'9') {
            int group = tmpl[i + 1].unicode() - u'0';
            qsizetype j = i + 2;
            while (j < n && tmpl[j] >= u'0' && tmpl[j] <= u'9') {
                const int longer = group * 10 + (tmpl[j].unicode() - u'0');
                if (longer > groupCount)
                    break;
                group = longer;
                ++j;
            }
            if (group <= groupCount)
                out += match.capturedView(group);
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// Line numbers and line ranges of offsets given in ascending order, with
// RLineIndex's rules: a line ends at LF, at CR LF (whose CR stays in the
// line's range) and at a lone CR, also one that ends the text.
class ForwardLines {
public:
    explicit ForwardLines(QStringView text) : m_units(text.utf16()), m_length(text.size()) {}

    // The range of the line holding `offset`, without its break.
    TextRange advance(qint64 offset)
    {
        offset = std::clamp<qint64>(offset, 0, m_length);
        for (; m_scanned < offset; ++m_scanned) {
            const char16_t c = m_units[m_scanned];
            if (c == u'\n' || (c == u'\r' && (m_scanned + 1 >= m_length || m_units[m_scanned + 1] != u'\n'))) {
                ++m_line;
                m_start = m_scanned + 1;
                m_end = -1;
            }
        }
        if (m_end < 0) {
            qint64 end = m_start;
            for (; end < m_length; ++end) {
                const char16_t c = m_units[end];
                if (c == u'\n')
                    break;
                if (c == u'\r') {
                    if (end + 1 < m_length && m_units[end + 1] == u'\n')
                        ++end;
                    break;
                }
            }
            m_end = end;
        }
        return TextRange{m_start, m_end - m_start};
    }
    qint64 line() const { return m_line; }

private:
    const char16_t *m_units;
    qint64 m_length;
    qint64 m_scanned = 0;
    qint64 m_line = 0;
    qint64 m_start = 0;
    qint64 m_end = -1; // the current line's end, once looked for
};

} // namespace

std::variant<TextMatcher, TextMatcher::Problem> TextMatcher::make(const SearchOptions &options)
{
    if (options.query.isEmpty())
        return Problem::emptyQuery;

    QRegularExpression::PatternOptions flags = QRegularExpression::MultilineOption
                                               | QRegularExpression::UseUnicodePropertiesOption;
    if (!options.matchCase)
        flags |= QRegularExpression::CaseInsensitiveOption;

    QString pattern;
    if (options.regularExpression) {
        pattern = bridgedPattern(options.query);
        if (options.wholeWords) {
            // The query must stand on its own: wrapped, an unclosed class
            // such as "a[" would swallow the guards and compile.
            if (!QRegularExpression(lineBreaks + pattern, flags).isValid())
                return Problem::invalidPattern;
            pattern = leadingGuard + QStringLiteral("(?:") + pattern + u')' + trailingGuard;
        }
    } else {
        pattern = QRegularExpression::escape(options.query);
        if (options.wholeWords) {
            if (isWordScalar(firstScalar(options.query)))
                pattern.prepend(leadingGuard);
            if (isWordScalar(lastScalar(options.query)))
                pattern.append(trailingGuard);
        }
    }

    QRegularExpression expression(lineBreaks + pattern, flags);
    if (!expression.isValid())
        return Problem::invalidPattern;
    return TextMatcher(options, std::move(expression));
}

namespace {

bool isBreak(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

// The end of the line holding `at`, before its break.
qsizetype lineEnd(QStringView text, qsizetype at)
{
    while (at < text.size() && !isBreak(text[at].unicode()))
        ++at;
    return at;
}

qsizetype lineStart(QStringView text, qsizetype at)
{
    while (at > 0 && !isBreak(text[at - 1].unicode()))
        --at;
    return at;
}

// The start of the line after the one ending at `end`; past the text's
// size after its last line.
qsizetype nextLineStart(QStringView text, qsizetype end)
{
    if (end >= text.size())
        return text.size() + 1;
    if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
        return end + 2;
    return end + 1;
}

} // namespace

template <typename Visit>
qint64 TextMatcher::forEachMatch(QStringView text, Visit &&visit) const
{
    qint64 givenUp = 0;
    qsizetype from = 0;
    while (from <= text.size()) {
        QRegularExpressionMatchIterator it = m_expression.globalMatch(text, from);
        qsizetype reached = from;
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            reached = match.capturedEnd();
            if (match.capturedLength() < 1)
                continue;
            if (!visit(match))
                return givenUp;
        }
        // An iterator that ends invalid ended on an engine error, not after
        // the last match.
        if (it.isValid())
            return givenUp;

        // The engine gave up somewhere from `reached` on. Each line from
        // there is tried on its own, so that only the line it gives up on
        // is lost; the whole text is searched again after that line.
        bool culpritFound = false;
        for (qsizetype start = reached; start <= text.size();) {
            const qsizetype end = lineEnd(text, start);
            QRegularExpressionMatchIterator line = m_expression.globalMatch(text.first(end), start);
            while (line.hasNext()) {
                const QRegularExpressionMatch match = line.next();
                if (match.capturedLength() < 1)
                    continue;
                if (!visit(match))
                    return givenUp;
            }
            const qsizetype next = nextLineStart(text, end);
            if (!line.isValid()) {
                // Text that is not valid UTF-16 cannot be matched at all;
                // that is no pattern's fault.
                const qsizetype begin = lineStart(text, start);
                if (text.mid(begin, end - begin).isValidUtf16())
                    ++givenUp;
                culpritFound = true;
                from = next;
                break;
            }
            start = next;
        }
        if (!culpritFound)
            // It gave up only on an attempt across lines: the line where
            // that began is what went unsearched.
            return givenUp + 1;
    }
    return givenUp;
}

TextMatcher::Ranges TextMatcher::find(QStringView text, qint64 limit) const
{
    Ranges found;
    if (limit < 1)
        return found;
    found.tooComplexLines = forEachMatch(text, [&](const QRegularExpressionMatch &match) {
        found.ranges.append(TextRange{match.capturedStart(), match.capturedLength()});
        return found.ranges.size() < limit;
    });
    return found;
}

TextMatcher::Matches TextMatcher::matches(const QString &text, qint64 limit,
                                          const std::function<bool()> &isCancelled) const
{
    Matches result;
    const qint64 cap = limit == std::numeric_limits<qint64>::max() ? limit : limit + 1;
    if (cap < 1)
        return result;

    QList<TextRange> found;
    result.tooComplexLines = forEachMatch(text, [&](const QRegularExpressionMatch &match) {
        found.append(TextRange{match.capturedStart(), match.capturedLength()});
        return found.size() < cap && !(isCancelled && isCancelled());
    });
    if (found.isEmpty())
        return result;

    result.truncated = found.size() > limit;
    if (result.truncated)
        found.resize(limit);

    // Lines are counted only as far as the last match reaches, rather than
    // indexed over the whole text: the matches come in text order.
    ForwardLines lines(text);
    result.matches.reserve(found.size());
    for (const TextRange &range : found) {
        const TextRange lineRange = lines.advance(range.location);
        const qint64 line = lines.line();
        const qint64 column = range.location - lineRange.location;
        const auto [preview, previewRange] = TextSearch::preview(
            QStringView(text).mid(lineRange.location, lineRange.length),
            TextRange{column, range.length});
        result.matches.append(SearchMatch{range, line + 1, column + 1, preview, previewRange});
    }
    return result;
}

QList<SearchEdit> TextMatcher::edits(const QString &text, const QString &replacement,
                                     const std::optional<QSet<TextRange>> &only) const
{
    QList<SearchEdit> edits;
    if (only && only->isEmpty())
        return edits;
    const QString tmpl =
        m_options.regularExpression ? TextSearch::replacementTemplate(replacement) : QString();
    const int groupCount = m_expression.captureCount();
    forEachMatch(text, [&](const QRegularExpressionMatch &match) {
        const TextRange range{match.capturedStart(), match.capturedLength()};
        if (only && !only->contains(range))
            return true;
        edits.append(SearchEdit{range, m_options.regularExpression
                                           ? expandTemplate(tmpl, match, groupCount)
                                           : replacement});
        return true;
    });
    return edits;
}

bool TextMatcher::isMatch(TextRange range, const QString &text) const
{
    if (range.length < 1 || range.location < 0 || range.end() > text.size())
        return false;
    bool found = false;
    forEachMatch(text, [&](const QRegularExpressionMatch &match) {
        found = match.capturedStart() == range.location && match.capturedLength() == range.length;
        return !found && match.capturedStart() < range.location;
    });
    return found;
}

QString TextMatcher::tooComplexNotice(qint64 lines)
{
    return QStringLiteral("The pattern was too complex for ") + QLocale().toString(lines)
           + (lines == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

bool TextMatcher::isWordScalar(char32_t scalar) noexcept
{
    return scalar == U'_' || QChar::isLetter(scalar) || QChar::isNumber(scalar);
}

} // namespace vesk
