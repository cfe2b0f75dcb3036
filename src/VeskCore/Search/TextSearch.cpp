#include "Search/TextSearch.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace vesk::TextSearch {

namespace {

constexpr qsizetype leadingCutThreshold = 17;
constexpr qsizetype contextBefore = 15;
constexpr qsizetype minimumSpan = 180;
constexpr qsizetype contextAfter = 24;
const QString ellipsis = QStringLiteral("\u2026");

// The first unit of the user-perceived character that holds unit `at`.
// Looks at a window around it, widened when the character might begin
// before the window, so a long line costs no more than a short one.
qsizetype characterStart(QStringView line, qsizetype at)
{
    if (at <= 0)
        return 0;
    if (at >= line.size())
        return line.size();
    for (qsizetype window = 32;; window *= 4) {
        const qsizetype from = std::max<qsizetype>(0, at - window);
        const qsizetype to = std::min(line.size(), at + window);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.constData() + from, to - from);
        finder.setPosition(at - from);
        const qsizetype start = finder.isAtBoundary() ? at - from : finder.toPreviousBoundary();
        if (start > 0 || from == 0)
            return from + std::max<qsizetype>(start, 0);
    }
}

} // namespace

Preview preview(QStringView line, TextRange match)
{
    const qsizetype length = line.size();
    const qsizetype m = std::clamp<qsizetype>(match.location, 0, length);
    const qsizetype n = std::max<qsizetype>(match.length, 0);

    qsizetype blanks = 0;
    if (length >= 1 && m >= 1) {
        while (blanks < length && blanks < m && (line[blanks] == u' ' || line[blanks] == u'\t'))
            ++blanks;
    }

    qsizetype start = blanks;
    QString prefix;
    if (m - blanks >= leadingCutThreshold) {
        start = characterStart(line, m - contextBefore);
        prefix = ellipsis;
    }

    const qsizetype matchEnd = std::min(length, m + n);
    const qsizetype target = std::max(start + minimumSpan, matchEnd + contextAfter);
    qsizetype end = length;
    QString suffix;
    if (target < length) {
        end = std::max(start, characterStart(line, target));
        suffix = ellipsis;
    }

    Preview result;
    result.text.reserve(prefix.size() + (end - start) + suffix.size());
    result.text += prefix;
    result.text += line.mid(start, end - start);
    result.text += suffix;
    result.range = TextRange{prefix.size() + m - start, std::max<qint64>(std::min(end, matchEnd) - m, 0)};
    return result;
}

QString replacementTemplate(const QString &typed)
{
    QString out;
    out.reserve(typed.size());
    bool pendingBackslash = false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, typed);
    qsizetype from = 0;
    while (from < typed.size()) {
        qsizetype to = finder.toNextBoundary();
        if (to <= from)
            to = typed.size();
        const QStringView character = QStringView(typed).mid(from, to - from);
        if (!pendingBackslash) {
            if (character == u"\\")
                pendingBackslash = true;
            else
                out += character;
        } else {
            if (character == u"n")
                out += u'\n';
            else if (character == u"t")
                out += u'\t';
            else
                out += u'\\' + character.toString();
            pendingBackslash = false;
        }
        from = to;
    }
    if (pendingBackslash)
        out += QStringLiteral("\\\\");
    return out;
}

QString apply(const QList<SearchEdit> &edits, const QString &text)
{
    QList<const SearchEdit *> order;
    order.reserve(edits.size());
    for (const SearchEdit &edit : edits)
        order.append(&edit);
    std::stable_sort(order.begin(), order.end(), [](const SearchEdit *a, const SearchEdit *b) {
        return a->range.location > b->range.location;
    });

    QString result = text;
    qint64 floor = text.size();
    for (const SearchEdit *edit : order) {
        const TextRange range = edit->range;
        if (range.location < 0 || range.length < 0 || range.end() > floor)
            continue;
        result.replace(range.location, range.length, edit->replacement);
        floor = range.location;
    }
    return result;
}

std::optional<QString> applyKeepingBreaks(const QList<SearchEdit> &edits, const QString &text, const QString &raw,
                                          LineEnding ending)
{
    // Where each unit of `text` starts in `raw`: a CR LF pair is one LF.
    std::vector<qint64> at;
    at.reserve(size_t(text.size()) + 1);
    qint64 i = 0;
    while (i < raw.size()) {
        const qint64 j = qint64(at.size());
        if (j >= text.size())
            return std::nullopt;
        const QChar c = raw.at(i);
        const bool isBreak = c == u'\r' || c == u'\n';
        if (isBreak ? text.at(j) != u'\n' : text.at(j) != c && text.at(j) != QChar::ReplacementCharacter)
            return std::nullopt;
        at.push_back(i);
        i += c == u'\r' && i + 1 < raw.size() && raw.at(i + 1) == u'\n' ? 2 : 1;
    }
    if (qint64(at.size()) != text.size())
        return std::nullopt;
    at.push_back(raw.size());
    QList<SearchEdit> mapped;
    mapped.reserve(edits.size());
    for (const SearchEdit &edit : edits) {
        const TextRange range = edit.range;
        if (range.location < 0 || range.length < 0 || range.end() > text.size())
            continue;
        const qint64 start = at[size_t(range.location)];
        mapped.append({TextRange{start, at[size_t(range.end())] - start}, ending.apply(edit.replacement)});
    }
    return apply(mapped, raw);
}

} // namespace vesk::TextSearch
