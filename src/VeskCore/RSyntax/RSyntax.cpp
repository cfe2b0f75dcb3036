#include "RSyntax/RSyntax.h"

#include "RSyntax/RMarkdownScanner.h"

#include <algorithm>

namespace vesk::RSyntax {

RTextSpan statementRange(const RSourceSnapshot &snapshot, qint64 cursorLine)
{
    const qint64 line = std::clamp<qint64>(cursorLine, 0, snapshot.lineCount() - 1);
    if (!snapshot.isCode(line))
        return snapshot.span({line, line});
    RBracketBalance balance;
    balance.append(line, snapshot);
    qint64 start = line;
    qint64 end = line;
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

bool isLikelyComplete(const QString &text)
{
    const RSourceSnapshot snapshot(text, RSourceLanguage::r);
    if (snapshot.endState().r.isInsideLiteral())
        return false;
    qint64 open = 0;
    std::optional<RLineToken> last;
    for (qint64 line = 0; line < snapshot.lineCount(); ++line) {
        for (const RToken &t : snapshot.significantTokens(line)) {
            last = RLineToken{t, line};
            if (t.kind != RTokenKind::bracket)
                continue;
            const char16_t c = snapshot.character(t.location);
            if (c == u'(' || c == u'{' || c == u'[') {
                ++open;
            } else if (open == 0) {
                // A stray closer: R will report the error, so send it.
                return true;
            } else {
                --open;
            }
        }
    }
    if (open > 0)
        return false;
    if (!last)
        return true;
    return !snapshot.continuesStatement(last->token, last->line);
}

std::optional<qint64> matchingBracket(qint64 at, const RSourceSnapshot &snapshot, qint64 lineLimit)
{
    const std::optional<RToken> token = snapshot.token(at);
    if (!token || token->kind != RTokenKind::bracket)
        return std::nullopt;
    const qint64 line = snapshot.lineContaining(at);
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

std::optional<QString> sectionTitle(const QString &marker)
{
    QStringView s(marker);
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
    return RMarkdownScanner::scan(text).chunk(at);
}

} // namespace vesk::RSyntax
