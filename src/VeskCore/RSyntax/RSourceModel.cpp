/*
 * Keeps the line index, the per-line start states and the set of dirty lines in step while a text
 * is edited. m_states holds one entry per line of m_lines, and each change to the index must be
 * matched there. reset and replaceCharacters only mark lines dirty and leave provisional states;
 * relex then makes them true. Until it has run, the per-line queries below may answer from
 * outdated states.
 */
#include "RSyntax/RSourceModel.h"

#include "RSyntax/RSourceSnapshot.h"

#include <algorithm>

namespace vesk {

RSourceModel::RSourceModel(RSourceLanguage language)
    : m_language(language), m_states{RLineState::initial()}
{
    m_dirty.insert(0);
}

void RSourceModel::reset(QStringView text, std::optional<RSourceLanguage> language)
{
    if (language)
        m_language = *language;
    m_lines = RLineIndex(text);
    // Sized from the new index, so m_lines must be set first. Only the first line's state is
    // final; re-lexing overwrites the rest.
    m_states = QList<RLineState>(m_lines.lineCount(), RLineState::initial());
    m_dirty.clear();
    m_dirty.insert(0, m_lines.lineCount());
}

void RSourceModel::replaceCharacters(TextRange replaced, qint64 newLength, QStringView text)
{
    const RLineIndex::Change change = m_lines.replaceCharacters(replaced, newLength, text);
    // Placeholders for the new lines; re-lexing overwrites them.
    const RLineState placeholder = m_states[change.line];
    const qint64 at = change.line + 1;
    // Lines present before and after are overwritten, and only the difference is removed or
    // inserted. With 2 removed and 1 inserted, one state is refilled and one dropped. The edited
    // line keeps its own state, which depends on the text above it.
    const qint64 common = std::min(change.removedLines, change.insertedLines);
    std::fill(m_states.begin() + at, m_states.begin() + at + common, placeholder);
    if (change.removedLines > common)
        m_states.remove(at + common, change.removedLines - common);
    else if (change.insertedLines > common)
        m_states.insert(at + common, change.insertedLines - common, placeholder);
    m_dirty.renumber(change.line, change.removedLines, change.insertedLines);
    m_dirty.insert(change.line, change.line + change.insertedLines + 1);
}

void RSourceModel::recoverFromForeignText(QStringView text)
{
    qWarning("RSourceModel: the text has %lld code units, the model expects %lld; rebuilding",
             qint64(text.size()), m_lines.length());
    // Keeps the language and marks all lines dirty, so the relexFrom call in progress goes on to
    // lex the whole text.
    reset(text);
}

std::shared_ptr<RSourceSnapshot> RSourceModel::snapshot(const QString &text) const
{
    // Only the lengths are compared; a different text of equal length is not noticed.
    if (m_lines.length() != text.size()) {
        qWarning("RSourceModel: snapshot of a text the model does not describe; lexing it afresh");
        return std::make_shared<RSourceSnapshot>(text, m_language);
    }
    if (isClean())
        return std::shared_ptr<RSourceSnapshot>(new RSourceSnapshot(text, m_language, m_lines, m_states));
    // This model's dirty lines must survive, so that its next relex still reports them to its
    // visitor.
    RSourceModel copy = *this;
    copy.relex(text, [](qint64, TextRange, const QList<RToken> &) {});
    return std::shared_ptr<RSourceSnapshot>(new RSourceSnapshot(text, m_language, copy.m_lines, copy.m_states));
}

RLineState RSourceModel::startState(qint64 line) const noexcept
{
    // The clamp relies on there being at least one line, which holds even for the empty text.
    return m_states[std::clamp<qint64>(line, 0, lineCount() - 1)];
}

QList<RToken> RSourceModel::tokens(qint64 line, QStringView text) const { return lexLine(line, text).tokens; }

RSourceModel::LexedLine RSourceModel::lexLine(qint64 line, QStringView text) const
{
    // An out-of-range line or a text of another length gives an empty result instead of reading
    // outside the text.
    if (line < 0 || line >= lineCount() || m_lines.length() != text.size())
        return {};
    RLineLexer::Line lexed = RLineLexer::lex(line, m_lines, text, m_language, m_states[line]);
    return {std::move(lexed.tokens), lexed.isCode, lexed.end};
}

RSourceModel::LexedLine RSourceModel::lexLineUnits(qint64 line, QStringView lineUnits) const
{
    if (line < 0 || line >= lineCount() || m_lines.rangeOfLine(line, true).length != lineUnits.size())
        return {};
    // The units alone do not tell where the line lies in the text, so its start is passed to the
    // lexer.
    const qint64 base = m_lines.startOfLine(line);
    RLineLexer::Line lexed = RLineLexer::lex(lineUnits.utf16(), lineUnits.size(), base, m_language, m_states[line]);
    return {std::move(lexed.tokens), lexed.isCode, lexed.end};
}

bool RSourceModel::isChunkLine(qint64 line) const noexcept
{
    if (m_language != RSourceLanguage::rMarkdown || line < 0 || line >= lineCount())
        return false;
    // A header line starts outside the chunk, and only the next line's state reveals it. The
    // closing fence still starts inside.
    return m_states[line].isInsideChunk() || (line + 1 < lineCount() && m_states[line + 1].isInsideChunk());
}

} // namespace vesk
