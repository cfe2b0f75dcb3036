#pragma once

#include "RSyntax/RBracketBalance.h"
#include "RSyntax/RLineIndex.h"
#include "RSyntax/RLineLexer.h"
#include "RSyntax/RLineState.h"
#include "RSyntax/RLineToken.h"
#include "RSyntax/RSourceLanguage.h"
#include "RSyntax/RTextSpan.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vesk {

// A read-only view of one version of a script: its text, language, line
// index and the lexer state at every line start, with lines lexed on demand
// and cached. Lines are 0-based, offsets UTF-16. Queries fill the cache, so
// one snapshot is used by one thread at a time.
class RSourceSnapshot {
public:
    // Lexes every line once, carrying states from RLineState::initial().
    RSourceSnapshot(const QString &text, RSourceLanguage language);
    // Over the line index and the line-start states the source model keeps
    // for `text`, so nothing is lexed again; they must be the text's.
    RSourceSnapshot(const QString &text, RSourceLanguage language, const RLineIndex &lines,
                    const QList<RLineState> &states);
    RSourceSnapshot(const RSourceSnapshot &) = delete;
    RSourceSnapshot &operator=(const RSourceSnapshot &) = delete;

    const QString &text() const noexcept { return m_text; }
    RSourceLanguage language() const noexcept { return m_language; }
    const RLineIndex &lines() const noexcept { return m_lines; }
    const QList<RLineState> &states() const noexcept { return m_states; }
    qint64 lineCount() const noexcept { return m_lines.lineCount(); }
    qint64 length() const noexcept { return m_lines.length(); }

    // Line numbers are clamped into range by the queries below unless said.
    qint64 lineContaining(qint64 offset) const noexcept { return m_lines.lineContaining(offset); }
    TextRange lineRange(qint64 line, bool includingNewline) const noexcept
    {
        return m_lines.rangeOfLine(line, includingNewline);
    }
    // Up to one unit before the next line's start (a CR LF line keeps its CR).
    QString lineText(qint64 line) const;
    // Where the line's content ends, before its LF, CR LF or lone CR.
    qint64 contentEnd(qint64 line) const noexcept;
    // "\n", "\r\n" or "\r": the break in use near the line.
    QString lineBreak(qint64 nearLine) const;
    // The text in the range, cut to the text's bounds.
    QString string(TextRange range) const;
    QString textOf(const RToken &token) const { return string(token.range()); }
    // 0 outside the text.
    char16_t character(qint64 offset) const noexcept;

    // Outside 0 … lineCount − 1: none, false or nothing.
    QList<RToken> tokens(qint64 line) const;
    bool isCode(qint64 line) const;
    // The tokens that are not comment kinds; none for a line that is not code.
    QList<RToken> significantTokens(qint64 line) const;
    // The first token of the containing line whose range holds the offset.
    std::optional<RToken> token(qint64 at) const;
    std::optional<RMarkdownScanner::LineKind> markdownKind(qint64 line) const;
    RLineState startState(qint64 line) const noexcept;
    // The state at the end of the last line.
    RLineState endState() const;

    // Brackets, by token only; any closer pairs with any opener.
    bool isOpener(const RToken &token) const noexcept;
    bool isCloser(const RToken &token) const noexcept;
    // The innermost opener still open at `before` (brackets at or after it
    // ignored), walking up from `line` over at most `lineLimit` code lines.
    std::optional<RLineToken> matchingOpener(qint64 before, qint64 line, qint64 lineLimit) const;
    // The closer of the innermost bracket open at `after` (a bracket at
    // `after` counts), walking down from `line`.
    std::optional<RLineToken> matchingCloser(qint64 after, qint64 line, qint64 lineLimit) const;
    // The spaces and tabs that start the line.
    QString leadingWhitespace(qint64 line) const;
    // Visual column of the offset in its line, tabs to multiples of tabWidth.
    qint64 column(qint64 of, qint64 tabWidth) const noexcept;

    // Statement growth.
    RTextSpan span(RLineRange lines) const noexcept;
    bool continuesStatement(const RToken &token, qint64 line) const;
    // The function shorthand's backslash. R waits for its parameter list
    // even on a later line, but the lexer sees "(" only on the same line:
    // a backslash ending a line lexes as punctuation.
    bool isBackslash(const RToken &token) const;
    bool isControlHeaderEnd(const RToken &token, qint64 line) const;
    bool isKeyword(const RToken &token, std::span<const QStringView> words) const;
    bool isComma(const RToken &token) const noexcept;
    std::optional<RLineToken> significantToken(const RToken &before, qint64 line) const;
    std::optional<qint64> previousCodeLine(qint64 before) const;
    std::optional<qint64> nextCodeLine(qint64 after) const;
    qint64 lastLineOfRegion(qint64 from) const;
    bool startsInsideLiteral(qint64 line) const;
    std::optional<qint64> extendUp(qint64 start, const RBracketBalance &balance) const;
    std::optional<qint64> extendDown(qint64 start, qint64 end, const RBracketBalance &balance) const;

private:
    // The line must be valid.
    const RLineLexer::Line &lexed(qint64 line) const;
    bool isValidLine(qint64 line) const noexcept { return line >= 0 && line < lineCount(); }

    QString m_text;
    RSourceLanguage m_language;
    RLineIndex m_lines;
    QList<RLineState> m_states;
    // Indexed by line; an entry, once made, is never replaced.
    mutable std::vector<std::unique_ptr<const RLineLexer::Line>> m_cache;
};

} // namespace vesk
