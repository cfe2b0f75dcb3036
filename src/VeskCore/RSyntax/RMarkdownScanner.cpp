/*
 * Finds the block structure of a Markdown text in one pass, line by line. Each line is classified
 * from its own units and the LineState left by the line before, so lines must be taken in order,
 * starting from documentStart. scan drives that loop and turns the results into an outline:
 * headings are added at once, while a chunk stays open until its closing fence or the end of the
 * text gives its extent. parseHeader is separate from the classification and only extracts the
 * engine and label from a header line.
 */
#include "RSyntax/RMarkdownScanner.h"

#include "RSyntax/RLineIndex.h"
#include "RSyntax/RTokenizer.h"

namespace vesk::RMarkdownScanner {

namespace {

// Drops line breaks along with trailing blanks, which is why callers may pass a line with or
// without its terminator.
qint64 trimmedEnd(const char16_t *buf, qint64 from, qint64 to) noexcept
{
    while (to > from) {
        const char16_t c = buf[to - 1];
        if (c != u'\t' && c != u'\n' && c != u'\r' && c != u' ')
            break;
        --to;
    }
    return to;
}

// Stops after three spaces and does not skip tabs. With four spaces the result still points at a
// space, so neither a fence nor a heading is recognized there.
qint64 skipIndentation(const char16_t *buf, qint64 from, qint64 to) noexcept
{
    qint64 p = from;
    while (p < to && p - from < 3 && buf[p] == u' ')
        ++p;
    return p;
}

qint64 skipBlanks(const char16_t *buf, qint64 from, qint64 to) noexcept
{
    while (from < to && (buf[from] == u' ' || buf[from] == u'\t'))
        ++from;
    return from;
}

bool isEngineCharacter(char16_t c) noexcept
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// knitr's chunk header behind deeper indentation: backticks, blanks, then
// "{engine}" or "{engine" and a space or comma and anything up to a closing
// "}" at the line's end. `start` is past the indentation.
std::optional<Classification> indentedHeader(const char16_t *buf, qint64 start, qint64 end) noexcept
{
    qint64 p = start;
    while (p < end && buf[p] == u'`')
        ++p;
    const qint64 backticks = p - start;
    if (backticks < 3)
        return std::nullopt;
    p = skipBlanks(buf, p, end);
    // The p >= end test comes first: it ensures that end - 1 is a valid index. The closing brace
    // must be the line's last unit, trailing blanks being trimmed already.
    if (p >= end || buf[p] != u'{' || buf[end - 1] != u'}')
        return std::nullopt;
    const qint64 brace = p;
    qint64 q = brace + 1;
    while (q < end && isEngineCharacter(buf[q]))
        ++q;
    if (q == brace + 1)
        return std::nullopt;
    // The engine scan stops at the final "}" at the latest, so buf[q] is in range. "{r}" ends
    // there and "{r, echo=FALSE}" goes on with a comma, but "{r.x}" is rejected.
    if (q != end - 1 && buf[q] != u' ' && buf[q] != u',')
        return std::nullopt;
    for (qint64 i = brace; i < end; ++i) {
        if (buf[i] == u'`')
            return std::nullopt;
    }
    const bool isR = engineIsR(buf, brace + 1, end);
    // The state is marked as indented so that classify later accepts a closing fence behind any
    // run of blanks.
    return Classification{LineKind::chunkHeader(isR), LineState::chunk(backticks, isR, true)};
}

bool isExactly(const char16_t *buf, qint64 from, qint64 to, QStringView word) noexcept
{
    return QStringView(buf + from, to - from) == word;
}

// Classifies a line that is in neither front matter nor a chunk; `end` must already be trimmed. A
// fence is tried first, then a deeper indented header, then a heading, and whatever remains is
// text.
Classification classifyTrimmed(const char16_t *buf, qint64 from, qint64 end) noexcept
{
    const qint64 start = skipIndentation(buf, from, end);
    qint64 p = start;
    while (p < end && buf[p] == u'`')
        ++p;
    const qint64 backticks = p - start;
    if (backticks >= 3) {
        while (p < end && (buf[p] == u' ' || buf[p] == u'\t'))
            ++p;
        // A backtick after the opening run means inline code, as in "```x```", and must not open a
        // chunk that would swallow the lines below.
        bool hasBacktick = false;
        for (qint64 i = p; i < end; ++i)
            hasBacktick = hasBacktick || buf[i] == u'`';
        if (!hasBacktick) {
            // R needs the brace: "```r" still opens a chunk, but one whose code is not R.
            const bool isR = p < end && buf[p] == u'{' && engineIsR(buf, p + 1, end);
            return {LineKind::chunkHeader(isR), LineState::chunk(backticks, isR)};
        }
    } else if (const qint64 deeper = skipBlanks(buf, from, end); deeper > start) {
        // Reached only when blanks remain past the allowed indentation, as in a tab or four spaces
        // before "```{r}". Without braces such a line stays text.
        if (const std::optional<Classification> header = indentedHeader(buf, deeper, end))
            return *header;
    }
    if (start < end && buf[start] == u'#') {
        qint64 q = start;
        while (q < end && buf[q] == u'#')
            ++q;
        const qint64 run = q - start;
        // A heading has one to six "#" followed by a blank or the line's end, so "#tag" and a run
        // of seven are text.
        if (run <= 6 && (q == end || buf[q] == u' ' || buf[q] == u'\t'))
            return {LineKind::heading(run), LineState::text()};
    }
    return {LineKind::text(), LineState::text()};
}

} // namespace

// The letter must stand alone as a name: "r", "R" and "r, echo=FALSE" match, while "rcpp" does not
// because an identifier character follows. Only spaces are skipped before it.
bool engineIsR(const char16_t *buf, qint64 from, qint64 to) noexcept
{
    qint64 p = from;
    while (p < to && buf[p] == u' ')
        ++p;
    if (p >= to || (buf[p] != u'r' && buf[p] != u'R'))
        return false;
    return p + 1 >= to || !RTokenizer::isIdentifierPart(buf[p + 1]);
}

Classification classifyText(const char16_t *buf, qint64 from, qint64 to) noexcept
{
    return classifyTrimmed(buf, from, trimmedEnd(buf, from, to));
}

Classification classify(const char16_t *buf, qint64 from, qint64 to, LineState state) noexcept
{
    const qint64 end = trimmedEnd(buf, from, to);
    switch (state.kind) {
    // Only the first line has this state, so a later "---" is never taken for the start of front
    // matter. The comparison begins at the line's start, so an indented "---" does not count
    // either.
    case LineState::Kind::documentStart:
        if (isExactly(buf, from, end, u"---"))
            return {LineKind::frontMatter(), LineState::frontMatter()};
        return classifyTrimmed(buf, from, end);
    case LineState::Kind::frontMatter:
        // The closing line is itself front matter; only the next state, text, tells it from the
        // lines inside.
        if (isExactly(buf, from, end, u"---") || isExactly(buf, from, end, u"..."))
            return {LineKind::frontMatter(), LineState::text()};
        return {LineKind::frontMatter(), LineState::frontMatter()};
    case LineState::Kind::text:
        return classifyTrimmed(buf, from, end);
    case LineState::Kind::chunk: {
        const qint64 start = state.indented ? skipBlanks(buf, from, end) : skipIndentation(buf, from, end);
        qint64 p = start;
        while (p < end && buf[p] == u'`')
            ++p;
        // A closing fence is backticks alone, at least as many as opened the chunk. After a fence
        // of four, "```" is still code. An empty line also has p == end, but its zero backticks
        // are fewer than the minimum of three.
        if (p == end && p - start >= state.fence)
            return {LineKind::chunkFence(), LineState::text()};
        return {LineKind::code(state.isR), state};
    }
    }
    return {LineKind::text(), LineState::text()};
}

// With braces, "```{r setup, echo=FALSE}" gives engine "r" and label "setup". Without them the
// first word after the backticks is the engine, and no label is set.
ChunkHeader parseHeader(const QString &header)
{
    const auto trimBlanks = [](QStringView s) {
        qsizetype a = 0;
        qsizetype b = s.size();
        while (a < b && (s[a] == u' ' || s[a] == u'\t'))
            ++a;
        while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t'))
            --b;
        return s.mid(a, b - a);
    };
    ChunkHeader result;
    const qsizetype brace = header.indexOf(u'{');
    if (brace >= 0) {
        QStringView inner = QStringView(header).mid(brace + 1);
        // The last "}" is used, so braces inside the options do not cut the header short. If there
        // is none, everything after "{" is read.
        const qsizetype close = inner.lastIndexOf(u'}');
        if (close >= 0)
            inner = inner.left(close);
        inner = trimBlanks(inner);
        qsizetype n = 0;
        while (n < inner.size() && (inner[n].isLetterOrNumber() || inner[n] == u'_' || inner[n] == u'.'))
            ++n;
        result.engine = inner.left(n).toString();
        while (n < inner.size() && (inner[n] == u' ' || inner[n] == u','))
            ++n;
        QStringView rest = inner.mid(n);
        const qsizetype comma = rest.indexOf(u',');
        const QStringView candidate = trimBlanks(comma >= 0 ? rest.left(comma) : rest);
        // A first item holding "=" is an option, not a name: "{r, echo=FALSE}" has no label.
        if (!candidate.isEmpty() && !candidate.contains(u'='))
            result.label = candidate.toString();
        return result;
    }
    QStringView rest(header);
    qsizetype n = 0;
    while (n < rest.size() && rest[n] == u'`')
        ++n;
    rest = trimBlanks(rest.mid(n));
    qsizetype w = 0;
    while (w < rest.size() && !rest[w].isSpace())
        ++w;
    result.engine = rest.left(w).toString();
    return result;
}

RMarkdownOutline scan(QStringView text)
{
    const RLineIndex index(text);
    const char16_t *units = text.utf16();
    RMarkdownOutline outline;
    LineState state = LineState::documentStart();

    struct OpenChunk {
        qint64 line;
        QString header;
        ChunkHeader parsed;
        bool isR;
    };
    std::optional<OpenChunk> open;
    std::optional<qint64> frontMatterStart;
    bool frontMatterClosed = false;

    const auto contentRange = [&](qint64 line) { return index.rangeOfLine(line, false); };
    // Records the open chunk and needs `open` to be set. `closing` is the closing fence's line, or
    // nothing when the text ends first; `last` then gives the final line.
    const auto finish = [&](std::optional<qint64> closing, qint64 last) {
        RMarkdownChunk chunk;
        const qint64 h = open->line;
        chunk.engine = open->parsed.engine;
        chunk.label = open->parsed.label;
        chunk.header = open->header;
        chunk.isR = open->isR;
        chunk.isClosed = closing.has_value();
        const qint64 lastLine = closing ? *closing : last;
        chunk.lines = {h, lastLine};
        chunk.codeLines = {h + 1, std::max(h + 1, closing ? *closing : last + 1)};
        const TextRange headerRange = contentRange(h);
        chunk.headerRange = headerRange;
        chunk.range = {headerRange.location, contentRange(lastLine).end() - headerRange.location};
        if (chunk.codeLines.isEmpty()) {
            // With no code lines the empty range still marks where code would go: at the closing
            // fence's start, or at the end of the text.
            chunk.codeRange = {closing ? index.startOfLine(*closing) : index.length(), 0};
        } else {
            const qint64 start = index.startOfLine(chunk.codeLines.lowerBound);
            chunk.codeRange = {start, contentRange(chunk.codeLines.upperBound - 1).end() - start};
        }
        outline.chunks.append(std::move(chunk));
        // Keeps the check after the loop from recording this chunk a second time.
        open.reset();
    };

    for (qint64 line = 0; line < index.lineCount(); ++line) {
        const TextRange whole = index.rangeOfLine(line, true);
        const Classification c = classify(units, whole.location, whole.end(), state);
        state = c.next;
        switch (c.kind.kind) {
        case LineKind::Kind::heading: {
            const TextRange content = contentRange(line);
            QStringView title = text.mid(content.location, content.length);
            // Skips indentation and the marker together; trimmed() below removes a tab that
            // follows the marker.
            qsizetype n = 0;
            while (n < title.size() && (title[n] == u' ' || title[n] == u'#'))
                ++n;
            outline.headings.append({c.kind.level, title.mid(n).trimmed().toString(), line, content});
            break;
        }
        case LineKind::Kind::chunkHeader: {
            const TextRange content = contentRange(line);
            const QString header = text.mid(content.location, content.length).trimmed().toString();
            open = OpenChunk{line, header, parseHeader(header), c.kind.isR};
            break;
        }
        case LineKind::Kind::frontMatter:
            if (!frontMatterStart)
                frontMatterStart = line;
            // The opening line leads to the frontMatter state, so a next state of text occurs only
            // on the closing line.
            if (c.next.kind == LineState::Kind::text && !frontMatterClosed) {
                frontMatterClosed = true;
                const qint64 start = index.startOfLine(*frontMatterStart);
                outline.frontMatter = TextRange{start, contentRange(line).end() - start};
            }
            break;
        case LineKind::Kind::chunkFence:
            if (open)
                finish(line, line);
            break;
        case LineKind::Kind::code:
        case LineKind::Kind::text:
            break;
        }
    }
    // A chunk without a closing fence runs to the last line and is recorded with isClosed false.
    if (open)
        finish(std::nullopt, index.lineCount() - 1);
    // Unclosed front matter takes in the rest of the text; its range then ends at the text's
    // length rather than at a line's content end.
    if (frontMatterStart && !frontMatterClosed) {
        const qint64 start = index.startOfLine(*frontMatterStart);
        outline.frontMatter = TextRange{start, index.length() - start};
    }
    return outline;
}

} // namespace vesk::RMarkdownScanner
