#pragma once

#include "RSyntax/RLineIndex.h"
#include "RSyntax/RLineLexer.h"
#include "RSyntax/RLineSet.h"
#include "RSyntax/RLineState.h"
#include "RSyntax/RSourceLanguage.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vesk {

class RSourceSnapshot;

// The incrementally maintained lexing state of one editor buffer: its line
// index, the lexer state at the start of every line and the lines still to
// re-lex. Tokens are not stored; they are computed per line when asked for.
// A plain value: copying it copies its state. Every operation taking `text`
// expects the current text, after every edit reported so far.
class RSourceModel {
public:
    struct LexedLine {
        QList<RToken> tokens;
        bool isCode = false;
        // The state the line ends in: the next line's start state.
        RLineState end;
    };

    // The empty text: one dirty line.
    explicit RSourceModel(RSourceLanguage language = RSourceLanguage::r);

    RSourceLanguage language() const noexcept { return m_language; }
    const RLineIndex &lines() const noexcept { return m_lines; }
    const QList<RLineState> &states() const noexcept { return m_states; }
    const RLineSet &dirty() const noexcept { return m_dirty; }
    qint64 lineCount() const noexcept { return m_lines.lineCount(); }
    bool isClean() const noexcept { return m_dirty.isEmpty(); }

    // Every line becomes dirty; the language changes only when given.
    void reset(QStringView text, std::optional<RSourceLanguage> language = std::nullopt);
    // One edit: the replaced range of the old text, the replacement's length
    // and the text after the edit.
    void replaceCharacters(TextRange replaced, qint64 newLength, QStringView text);

    // Lexes the dirty lines and, below each, the lines whose start state
    // changed; `visit(line, rangeWithBreak, tokens)` is called for every line
    // lexed, in increasing order.
    template <typename Visit>
    void relex(QStringView text, Visit &&visit);
    // The same for a text not held in one piece: `units(range)` gives the
    // range's units as a QStringView, valid until its next call.
    template <typename Units, typename Visit>
    void relexFrom(qint64 textLength, Units &&units, Visit &&visit);

    // A snapshot of the current text; when lines are dirty a copy of the
    // model is re-lexed for it and this model keeps its dirty lines.
    std::shared_ptr<RSourceSnapshot> snapshot(const QString &text) const;

    // The line number is clamped into range.
    RLineState startState(qint64 line) const noexcept;
    // Lex one line from its stored start state; nothing outside the model.
    QList<RToken> tokens(qint64 line, QStringView text) const;
    LexedLine lexLine(qint64 line, QStringView text) const;
    // The same from the line's own units, its break included.
    LexedLine lexLineUnits(qint64 line, QStringView lineUnits) const;
    // R Markdown only: the line starts inside a chunk or the next one does
    // (a chunk's header, code and closing fence lines).
    bool isChunkLine(qint64 line) const noexcept;

    friend bool operator==(const RSourceModel &, const RSourceModel &) = default;

private:
    // An edit went unreported: start over on this text rather than read
    // past its end.
    void recoverFromForeignText(QStringView text);

    RSourceLanguage m_language;
    RLineIndex m_lines;
    QList<RLineState> m_states;
    RLineSet m_dirty;
};

template <typename Visit>
void RSourceModel::relex(QStringView text, Visit &&visit)
{
    relexFrom(
        text.size(), [text](TextRange range) { return text.mid(range.location, range.length); },
        std::forward<Visit>(visit));
}

template <typename Units, typename Visit>
void RSourceModel::relexFrom(qint64 textLength, Units &&units, Visit &&visit)
{
    if (m_lines.length() != textLength)
        recoverFromForeignText(units(TextRange{0, textLength}));
    const qint64 count = lineCount();
    while (!m_dirty.isEmpty()) {
        qint64 line = m_dirty.first();
        while (true) {
            const TextRange range = m_lines.rangeOfLine(line, true);
            const QStringView lineUnits = units(range);
            RLineLexer::Line lexed =
                RLineLexer::lex(lineUnits.utf16(), range.length, range.location, m_language, m_states[line]);
            visit(line, range, std::as_const(lexed.tokens));
            m_dirty.remove(line);
            if (line + 1 >= count)
                break;
            // The change has stopped propagating.
            if (!m_dirty.contains(line + 1) && m_states[line + 1] == lexed.end)
                break;
            m_states[line + 1] = lexed.end;
            ++line;
        }
    }
}

} // namespace vesk
