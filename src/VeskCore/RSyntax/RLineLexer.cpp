/*
 * Turns one line into tokens plus the state the next line starts from, so a text is lexed by
 * feeding each result's `end` into the call for the following line. R lines go straight to the
 * tokenizer. R Markdown lines are classified first, and their kind decides between R tokens, one
 * token over the whole line, or none.
 */
#include "RSyntax/RLineLexer.h"

namespace vesk::RLineLexer {

Line lex(const char16_t *units, qint64 length, qint64 base, RSourceLanguage language, RLineState state)
{
    Line line;
    switch (language) {
    case RSourceLanguage::r:
        line.end.markdown = RMarkdownScanner::LineState::text();
        line.end.r = state.r;
        RTokenizer::scan(units, 0, length, base, line.end.r, line.tokens);
        line.isCode = true;
        return line;
    case RSourceLanguage::plain:
        line.end = {RMarkdownScanner::LineState::text(), RTokenizer::State::initial()};
        return line;
    case RSourceLanguage::rMarkdown:
        break;
    }

    using Kind = RMarkdownScanner::LineKind::Kind;
    const RMarkdownScanner::Classification c = RMarkdownScanner::classify(units, 0, length, state.markdown);
    qint64 content = length;
    // The break stays out of a whole-line token: "# A\r\n" has length 5 but content 3, and a line
    // holding only its break gets no token.
    while (content > 0 && (units[content - 1] == u'\n' || units[content - 1] == u'\r'))
        --content;
    line.markdownKind = c.kind;
    // Only a line of R code replaces this initial R state below, so a string left open in a chunk
    // ends with it.
    line.end = {c.next, RTokenizer::State::initial()};
    const auto whole = [&](RTokenKind kind) {
        if (content > 0)
            line.tokens.append(RToken{kind, base, content});
    };
    switch (c.kind.kind) {
    case Kind::code:
        if (c.kind.isR) {
            line.end.r = state.r;
            RTokenizer::scan(units, 0, length, base, line.end.r, line.tokens);
            line.isCode = true;
        }
        break;
    case Kind::heading:
        whole(RTokenKind::markdownHeading);
        break;
    case Kind::frontMatter:
        whole(RTokenKind::yamlFrontMatter);
        break;
    case Kind::chunkHeader:
    case Kind::chunkFence:
        whole(RTokenKind::chunkHeader);
        break;
    case Kind::text:
        break;
    }
    return line;
}

Line lex(qint64 line, const RLineIndex &lines, QStringView text, RSourceLanguage language, RLineState state)
{
    const TextRange range = lines.rangeOfLine(line, true);
    return lex(text.utf16() + range.location, range.length, range.location, language, state);
}

} // namespace vesk::RLineLexer
