// Feeds arbitrary text to the R source analysis as a script or an R
// Markdown document opened in the editor, and checks:
// - the tokenizer over the whole text classifies every unit as the
//   tokenizer does line by line, each line alone with the state carried
//   from the line before (lines cut at LF, the break kept), and the line
//   lexer gives the tokenizer's tokens line for line;
// - re-indenting every line changes only leading blanks, keeps the lines,
//   and re-indenting its result changes nothing;
// - the completeness test and the syntax queries never fail;
// - the R Markdown scanner's chunks lie in the text in order, never
//   overlapping, each header on a line the line-by-line scanner calls one.
#include "RSyntax/ParseCheck.h"
#include "RSyntax/RIndenter.h"
#include "RSyntax/RLineIndex.h"
#include "RSyntax/RLineLexer.h"
#include "RSyntax/RMarkdownScanner.h"
#include "RSyntax/RSourceSnapshot.h"
#include "RSyntax/RSyntax.h"
#include "RSyntax/RTokenizer.h"

#include "FuzzCuts.h"

#include <vector>

using namespace vesk;

namespace {

// Re-indenting is quadratic in the lines; longer texts find nothing more.
constexpr qsizetype reindentLimit = 3000;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView withoutLeadingBlanks(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return line.sliced(i);
}

QList<QStringView> lines(const QString &text)
{
    const RLineIndex index(text);
    QList<QStringView> out;
    for (qint64 line = 0; line < index.lineCount(); ++line) {
        const TextRange range = index.rangeOfLine(line, true);
        out.append(QStringView(text).sliced(range.location, range.length));
    }
    return out;
}

// Each unit's token kind, -1 outside tokens.
std::vector<int> kinds(const QList<RToken> &tokens, qsizetype length)
{
    std::vector<int> out(size_t(length), -1);
    for (const RToken &token : tokens) {
        FUZZ_CHECK(token.location >= 0 && token.length > 0 && token.end() <= length, "a token leaves the text");
        for (qint64 i = token.location; i < token.end(); ++i)
            out[size_t(i)] = int(token.kind);
    }
    return out;
}

void checkTokenizer(const QString &text)
{
    const QList<RToken> whole = RTokenizer::tokenize(text);
    QList<RToken> byLine;
    QList<RToken> lexed;
    RTokenizer::State state = RTokenizer::State::initial();
    RLineState lineState = RLineState::initial();
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype lf = text.indexOf(u'\n', start);
        const qsizetype end = lf < 0 ? text.size() : lf + 1;
        // A copy, so that nothing can read beyond the line.
        const std::vector<char16_t> line(text.utf16() + start, text.utf16() + end);
        RTokenizer::scan(line.data(), 0, qint64(line.size()), start, state, byLine);
        const RLineLexer::Line lexedLine = RLineLexer::lex(line.data(), qint64(line.size()), start,
                                                           RSourceLanguage::r, lineState);
        lexed += lexedLine.tokens;
        lineState = lexedLine.end;
        start = end;
    }
    // A literal spanning lines is one token of the whole text and one a
    // line: the units' kinds are what must agree.
    const std::vector<int> wholeKinds = kinds(whole, text.size());
    const std::vector<int> lineKinds = kinds(byLine, text.size());
    if (lineKinds != wholeKinds) {
        size_t i = 0;
        while (lineKinds[i] == wholeKinds[i])
            ++i;
        std::fprintf(stderr, "unit %zu: whole %d, by line %d\n", i, wholeKinds[i], lineKinds[i]);
        fuzzFailure("the tokenizer line by line classifies a unit otherwise than over the whole text");
    }
    FUZZ_CHECK(lexed == byLine, "the line lexer differs from the tokenizer line by line");
    qint64 covered = 0;
    for (const RToken &token : whole) {
        FUZZ_CHECK(token.location >= covered && token.length > 0 && token.end() <= text.size(),
                   "tokens overlap, are empty or leave the text");
        covered = token.end();
    }
}

void checkReindent(const QString &text, RSourceLanguage language, qint64 tabWidth)
{
    if (text.size() > reindentLimit)
        return;
    const std::optional<RTextEdit> edit =
        RIndenter::reindentLines(text, language, TextRange{0, text.size()}, tabWidth);
    if (!edit)
        return;
    FUZZ_CHECK(edit->location >= 0 && edit->length >= 0 && edit->location + edit->length <= text.size(),
               "the re-indenting edit leaves the text");
    const QString after = edit->applied(text);
    const QList<QStringView> before = lines(text);
    const QList<QStringView> changed = lines(after);
    FUZZ_CHECK(before.size() == changed.size(), "re-indenting changes the number of lines");
    for (qsizetype i = 0; i < before.size(); ++i)
        FUZZ_CHECK(withoutLeadingBlanks(before[i]) == withoutLeadingBlanks(changed[i]),
                   "re-indenting changes more than leading blanks");
    FUZZ_CHECK(!RIndenter::reindentLines(after, language, TextRange{0, after.size()}, tabWidth),
               "re-indenting is not idempotent");
}

void checkCompleteness(const QString &text)
{
    (void)RSyntax::isLikelyComplete(text);
    const RSourceSnapshot snapshot(text, RSourceLanguage::r);
    if (const std::optional<qint64> error = RSyntax::firstSyntaxError(snapshot))
        FUZZ_CHECK(*error >= 0 && *error <= text.size(), "the syntax error lies outside the text");
    for (qint64 line = 0; line < snapshot.lineCount(); line += 1 + snapshot.lineCount() / 4)
        (void)RSyntax::statementRange(snapshot, line);
    (void)ParseCheck::request(text, RSourceLanguage::r);
}

void checkMarkdown(const QString &text)
{
    const RMarkdownOutline outline = RMarkdownScanner::scan(text);
    const RLineIndex index(text);
    // The line-by-line scanner's kind of every line.
    QList<RMarkdownScanner::LineKind> kinds;
    RMarkdownScanner::LineState state = RMarkdownScanner::LineState::documentStart();
    for (qint64 line = 0; line < index.lineCount(); ++line) {
        const TextRange range = index.rangeOfLine(line, true);
        const RMarkdownScanner::Classification c =
            RMarkdownScanner::classify(reinterpret_cast<const char16_t *>(text.utf16()), range.location, range.end(), state);
        kinds.append(c.kind);
        state = c.next;
    }
    qint64 nextLine = 0;
    qint64 nextOffset = 0;
    for (const RMarkdownChunk &chunk : outline.chunks) {
        FUZZ_CHECK(chunk.lines.lower >= nextLine && chunk.lines.upper >= chunk.lines.lower
                       && chunk.lines.upper < index.lineCount(),
                   "R Markdown chunks overlap or leave the lines");
        FUZZ_CHECK(chunk.range.location >= nextOffset && chunk.range.length >= 0
                       && chunk.range.location + chunk.range.length <= text.size(),
                   "R Markdown chunk ranges overlap or leave the text");
        FUZZ_CHECK(chunk.codeLines.isEmpty()
                       || (chunk.codeLines.lowerBound > chunk.lines.lower
                           && chunk.codeLines.upperBound <= chunk.lines.upper + 1),
                   "a chunk's code lines leave its lines");
        FUZZ_CHECK(kinds[chunk.lines.lower].kind == RMarkdownScanner::LineKind::Kind::chunkHeader,
                   "a chunk starts on a line the line-by-line scanner does not call a header");
        nextLine = chunk.lines.upper + 1;
        nextOffset = chunk.range.location + chunk.range.length;
    }
    for (const RMarkdownHeading &heading : outline.headings)
        FUZZ_CHECK(!outline.chunk(heading.line).has_value(), "a heading lies inside a chunk");
    (void)ParseCheck::request(text, RSourceLanguage::rMarkdown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks how the rest becomes text and the tab width.
    const uint8_t mode = data[0];
    ++data;
    --size;
    const QString text = (mode & 1)
        ? QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2)) // any UTF-16, lone surrogates too
        : QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qint64 tabWidth = 1 + (mode >> 1) % 8;

    checkTokenizer(text);
    checkCompleteness(text);
    checkMarkdown(text);
    checkReindent(text, (mode & 0x80) ? RSourceLanguage::rMarkdown : RSourceLanguage::r, tabWidth);
    return 0;
}
