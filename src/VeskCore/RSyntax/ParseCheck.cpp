/*
 * Prepares a document's R code for a syntax check by R and maps the problems R reports back onto
 * the document. The request keeps one line per document line, with empty lines where R Markdown
 * has no code to check, so line numbers need no translation. The reply is first decoded into
 * issues, dropping malformed elements, and then each issue becomes a diagnostic whose lines are
 * clamped to the text and whose column is converted to a UTF-16 offset. Problems at the end of
 * input take their own path, which looks for the bracket left open.
 */
#include "RSyntax/ParseCheck.h"

#include "R/RLiteral.h"
#include "RSyntax/RMarkdownOutline.h"
#include "RSyntax/RMarkdownScanner.h"
#include "RSyntax/RTokenizer.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace vesk::ParseCheck {

namespace {

bool isBlank(QStringView text)
{
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// A line's content without its break; the CR of a CR LF line is left out
// too, since R never sees it.
TextRange contentRange(const RLineIndex &lines, qint64 line, QStringView text)
{
    TextRange range = lines.rangeOfLine(line, false);
    if (range.length > 0 && text[range.end() - 1] == u'\r')
        --range.length;
    return range;
}

QString capitalized(const QString &message)
{
    if (message.isEmpty())
        return message;
    return message.left(1).toUpper() + message.mid(1);
}

// A JSON number as a whole number, cut toward zero: 3.9 gives 3. Infinite, NaN and huge values are
// refused before the cast, since converting a double outside the range of qint64 is undefined
// behaviour.
std::optional<qint64> integer(const JSONValue *value)
{
    if (!value)
        return std::nullopt;
    const std::optional<double> number = value->number();
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= 9.2e18)
        return std::nullopt;
    return qint64(std::trunc(*number));
}

// Points at the cause and not at the place where the parser ran out of text: the innermost open
// bracket in the region if there is one, else the last token of the region's last line that isn't
// blank.
Diagnostic endOfInput(const Issue &issue, const QString &text, const RLineIndex &lines, qint64 first,
                      qint64 last)
{
    if (const std::optional<qint64> opener = unclosedOpener(text, lines, first, last)) {
        return {lines.lineContaining(*opener) + 1,
                QStringLiteral("Unexpected end of input: \u201C") + text[*opener]
                    + QStringLiteral("\u201D is not closed"),
                TextRange{*opener, 1}};
    }
    // Trailing blank lines are skipped, but the walk stops at the region's first line even if that
    // is blank too.
    qint64 line = last;
    while (line > first && isBlank(QStringView(text).mid(contentRange(lines, line - 1, text).location,
                                                         contentRange(lines, line - 1, text).length)))
        --line;
    const TextRange content = contentRange(lines, line - 1, text);
    std::optional<TextRange> underline;
    // Each token that is not a comment overwrites the one before, so the last one stays. A line
    // with comments alone leaves the diagnostic without an underline.
    for (const RToken &token : RTokenizer::tokenize(QStringView(text).mid(content.location, content.length))) {
        if (!isComment(token.kind))
            underline = TextRange{content.location + token.location, token.length};
    }
    return {line, capitalized(issue.message), underline};
}

// True when evaluation is switched off in the chunk header (eval=FALSE or eval=F) or by an "#|
// eval: false" line at the top of the code.
bool skips(const RMarkdownChunk &chunk, QStringView text, const RLineIndex &lines)
{
    if (chunk.codeLines.isEmpty())
        return false;
    static const QRegularExpression headerOption(QStringLiteral("\\beval\\s*=\\s*(FALSE|F)\\b"));
    static const QRegularExpression optionLine(QStringLiteral("^#\\|\\s*eval:\\s*false\\b"));
    if (headerOption.match(chunk.header).hasMatch())
        return true;
    // Option lines count only while they lead the chunk: the first line that does not start with
    // "#|" after its blanks, an empty one included, ends the search.
    for (qint64 line = chunk.codeLines.lowerBound; line < chunk.codeLines.upperBound; ++line) {
        const TextRange range = contentRange(lines, line, text);
        QStringView content = text.mid(range.location, range.length);
        while (!content.isEmpty() && (content.front() == u' ' || content.front() == u'\t'))
            content = content.mid(1);
        if (!content.startsWith(u"#|"))
            break;
        if (optionLine.match(content.toString()).hasMatch())
            return true;
    }
    return false;
}

} // namespace

bool skipsEvaluation(const RMarkdownChunk &chunk, QStringView text)
{
    // The line index is built anew for this one call; a loop over many chunks should share one
    // index, as the request does.
    return skips(chunk, text, RLineIndex(text));
}

std::optional<Request> request(const QString &text, RSourceLanguage language)
{
    switch (language) {
    case RSourceLanguage::plain:
        return std::nullopt;
    case RSourceLanguage::r:
        if (isBlank(text))
            return std::nullopt;
        return Request{text, {RLineRange{1, RLineIndex(text).lineCount()}}};
    case RSourceLanguage::rMarkdown:
        break;
    }
    const RLineIndex lines(text);
    // Starts with an empty string for each document line. Lines that are not filled in below stay
    // empty, which keeps the later ones at their document numbers.
    QStringList code(lines.lineCount());
    QList<RLineRange> ranges;
    for (const RMarkdownChunk &chunk : RMarkdownScanner::scan(text).chunks) {
        if (!chunk.isR || chunk.codeLines.isEmpty() || skips(chunk, text, lines))
            continue;
        for (qint64 line = chunk.codeLines.lowerBound; line < chunk.codeLines.upperBound; ++line) {
            const TextRange range = lines.rangeOfLine(line, false);
            code[line] = text.mid(range.location, range.length);
        }
        ranges.append({chunk.codeLines.lowerBound + 1, chunk.codeLines.upperBound});
    }
    if (ranges.isEmpty())
        return std::nullopt;
    return Request{code.join(u'\n'), ranges};
}

QList<RArgument> arguments(const Request &request, const std::optional<QString> &file)
{
    QList<qint64> starts;
    QList<qint64> ends;
    for (const RLineRange &range : request.ranges) {
        starts.append(range.lower);
        ends.append(range.upper);
    }
    // The order of the arguments is fixed by position. With a file the code is sent as an empty
    // string, so the text does not travel twice.
    return {file ? QString() : request.code, starts, ends, file ? RArgument(*file) : RArgument::null()};
}

bool needsFile(const Request &request)
{
    // The limit applies to the whole rendered call, so the leading argument and the lists of line
    // numbers count along with the code. A call of exactly the limit still goes inline.
    QList<RArgument> positional{QStringLiteral("r0000000")};
    positional.append(arguments(request, std::nullopt));
    return RLiteral::call(u".vesk$parseCheck", positional).toUtf8().size() > inlineLimit;
}

// Lenient toward the reply: one that is not an array gives no issues, and an element without a
// usable line or message is passed over without losing the others.
QList<Issue> issues(const JSONValue &reply)
{
    QList<Issue> out;
    const JSONValue::Array *elements = reply.array();
    if (!elements)
        return out;
    for (const JSONValue &element : *elements) {
        if (!element.object())
            continue;
        const std::optional<qint64> line = integer(element.find(u"line"));
        const JSONValue *message = element.find(u"message");
        if (!line || !message || !message->string())
            continue;
        Issue issue;
        issue.line = *line;
        issue.message = *message->string();
        issue.column = integer(element.find(u"column")).value_or(0);
        issue.from = integer(element.find(u"from")).value_or(*line);
        issue.to = integer(element.find(u"to")).value_or(std::max(issue.from, *line));
        out.append(issue);
    }
    return out;
}

QList<Diagnostic> diagnostics(const QList<Issue> &issues, const QString &text)
{
    const RLineIndex lines(text);
    const qint64 n = lines.lineCount();
    QList<Diagnostic> out;
    for (const Issue &issue : issues) {
        // Forces the region into the document, with at least one line: in a text of 10 lines, 8 to
        // 14 becomes 8 to 10, and 12 to 14 becomes 10 to 10. The line index below relies on this.
        const qint64 first = std::clamp<qint64>(issue.from, 1, n);
        const qint64 last = std::max(first, std::min(issue.to, n));
        if (issue.message.contains(u"end of input")) {
            out.append(endOfInput(issue, text, lines, first, last));
            continue;
        }
        const qint64 line = std::clamp(issue.line, first, last);
        const TextRange content = contentRange(lines, line - 1, text);
        const QStringView lineText = QStringView(text).mid(content.location, content.length);
        const std::optional<qint64> offset = utf16Offset(lineText, issue.column);
        // With no column, or one past the end of the line, the message still goes out, just
        // without an underline.
        if (!offset) {
            out.append({line, capitalized(issue.message), std::nullopt});
            continue;
        }
        // The underline runs from the reported column to the end of the line, since the literal
        // has no end to stop at. The character there tells a backtick name from a string.
        if (issue.message.contains(u"INCOMPLETE_STRING")) {
            out.append({line,
                        lineText[*offset] == u'`' ? QStringLiteral("Backtick name is not closed")
                                                  : QStringLiteral("String is not closed"),
                        TextRange{content.location + *offset, content.length - *offset}});
            continue;
        }
        // One unit is the fallback; when a token of this line covers the offset, the underline
        // widens to the whole token.
        TextRange underline{content.location + *offset, 1};
        for (const RToken &token : RTokenizer::tokenize(lineText)) {
            if (token.range().contains(*offset)) {
                underline = {content.location + token.location, token.length};
                break;
            }
        }
        out.append({line, capitalized(issue.message), underline});
    }
    return out;
}

// Walks the line, counting columns as R does, until the wanted one is reached. A surrogate pair is
// one column but two units. A tab moves on to the next multiple of 8: in a tab followed by "x",
// columns 1 to 8 give offset 0 and column 9 gives offset 1.
std::optional<qint64> utf16Offset(QStringView line, qint64 column)
{
    if (column < 1 || line.isEmpty())
        return std::nullopt;
    qint64 c = 0;
    for (qint64 i = 0; i < line.size();) {
        const bool pair = line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate();
        c = line[i] == u'\t' ? (c / 8 + 1) * 8 : c + 1;
        if (c >= column)
            return i;
        i += pair ? 2 : 1;
    }
    return std::nullopt;
}

std::optional<qint64> unclosedOpener(QStringView text, const RLineIndex &lines, qint64 from, qint64 to)
{
    if (from < 1 || to < from || from > lines.lineCount())
        return std::nullopt;
    const qint64 start = lines.startOfLine(from - 1);
    const qint64 end = lines.rangeOfLine(std::min(to, lines.lineCount()) - 1, false).end();
    const QStringView region = text.mid(start, end - start);
    // The offset is one in the whole document, not in the region, so it can be returned as it is.
    struct Open {
        qint64 offset;
        char16_t closer;
    };
    QList<Open> stack;
    for (const RToken &token : RTokenizer::tokenize(region)) {
        if (token.kind != RTokenKind::bracket)
            continue;
        const char16_t c = region[token.location].unicode();
        if (c == u'(' || c == u'[' || c == u'{') {
            stack.append({start + token.location, c == u'(' ? u')' : c == u'[' ? u']' : u'}'});
        } else if (!stack.isEmpty() && stack.last().closer == c) {
            // A closer of another kind than the innermost opener is ignored and pops nothing: in
            // "f(x[1)" the ")" does not fit "[", so both openers stay and "[" is reported.
            stack.removeLast();
        }
    }
    if (stack.isEmpty())
        return std::nullopt;
    return stack.last().offset;
}

} // namespace vesk::ParseCheck
