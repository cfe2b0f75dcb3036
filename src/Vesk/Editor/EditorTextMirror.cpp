/*
 * Keeps a line-feed copy of a document's text in a gap buffer and a source model beside it that
 * knows where lines start and how they lex. follow() carries each reported change into the buffer
 * first and the model second, while load() and adopt() refill the buffer alone, so resetModel()
 * has to come after them before line queries fit the new text. The queries find a line through the
 * model, lex it afresh from the buffer's units and work on its tokens.
 */
#include "Editor/EditorTextMirror.h"

#include "RSyntax/RSyntax.h"
#include "RSyntax/RTokenizer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace vesk {

namespace {

// The document's text for a range, with its block separators as line feeds.
QString documentText(const QTextDocument &document, int position, int length)
{
    if (length <= 0)
        return {};
    // The cursor is built from a block because its document constructor takes a non-const pointer.
    // Selected text separates blocks with U+2029, which is swapped one unit for one, so offsets
    // here stay equal to document positions.
    QTextCursor cursor(document.findBlock(position));
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QString wholeDocumentText(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

EditorTextMirror::EditorTextMirror(CodeLanguage language)
    : m_language(language), m_model(toSourceLanguage(language))
{
}

const QString &EditorTextMirror::text() const
{
    if (!m_flatValid) {
        m_flat = m_units.toString();
        m_flatValid = true;
    }
    return m_flat;
}

// The range comes from the model's line index and the units from the buffer, so both must describe
// the same text. Inside follow()'s `beforeModel` callback they do not yet.
QStringView EditorTextMirror::lineView(qint64 line, bool includingBreak) const
{
    return m_units.view(m_model.lines().rangeOfLine(line, includingBreak));
}

void EditorTextMirror::setWhole(QString text)
{
    // The buffer is filled before the move, which leaves `text` with unspecified contents.
    m_units.assign(text);
    m_flat = std::move(text);
    m_flatValid = true;
}

void EditorTextMirror::load(QTextDocument &document, const QString &text)
{
    // While this is set, follow() counts a report placed within the text as an edit but leaves
    // buffer and model alone, since the whole text is read back below.
    m_loading = true;
    document.setPlainText(text);
    m_loading = false;
    // The document keeps its own breaks, so the mirror is read back rather
    // than copied.
    setWhole(wholeDocumentText(document));
    m_needsSync = false;
    // Marks the edits counted during the load as handled, so takeFinishedChange() does not
    // announce them.
    m_handledGeneration = m_editGeneration;
}

void EditorTextMirror::adopt(const QTextDocument &document)
{
    setWhole(wholeDocumentText(document));
    m_needsSync = false;
    m_handledGeneration = m_editGeneration;
}

void EditorTextMirror::clear()
{
    setWhole(QString());
    m_model.reset(m_flat);
}

EditorTextMirror::Change EditorTextMirror::follow(const QTextDocument &document, int position, int removed, int added,
                                                  const std::function<void(TextRange, qint64, qint64)> &beforeModel)
{
    // A change of the whole document counts its final block separator,
    // which the text does not hold.
    const qint64 newLength = document.characterCount() - 1;
    const qint64 oldLength = m_units.size();
    // A position outside the old or the new text cannot be applied as a replacement. Everything is
    // read again and the model reset, and `beforeModel` is not called on this path.
    if (position < 0 || position > oldLength || position > newLength) {
        setWhole(wholeDocumentText(document));
        m_model.reset(m_flat);
        ++m_editGeneration;
        m_needsSync = true;
        return Change::whole;
    }
    // Cuts both counts to what the texts hold. For a document now holding "abc", characterCount()
    // is 4 and newLength 3, so a report of 4 units added at 0 becomes 3.
    removed = int(std::clamp<qint64>(removed, 0, oldLength - position));
    added = int(std::clamp<qint64>(added, 0, newLength - position));
    if (m_loading) {
        ++m_editGeneration;
        return Change::none;
    }
    const QString piece = documentText(document, position, added);
    // Formatting alone reports the range unchanged: not an edit.
    if (removed == added && m_units.view(position, removed) == piece)
        return Change::none;

    const TextRange replaced{position, removed};
    m_units.replace(position, removed, piece);
    // Let go of the old whole text: whoever holds it keeps it.
    m_flat = QString();
    m_flatValid = false;
    ++m_editGeneration;
    beforeModel(replaced, added, piece.count(QLatin1Char('\n')));
    // The line index reads the breaks of the new text up to one unit past
    // the replacement.
    const qint64 reach = std::min<qint64>(m_units.size(), position + added + 1);
    // The view starts at 0 so that its indexes are the text's own offsets. With 5 units put in at
    // 10 and the text then 22 long, reach is 16 and the model sees units 0 to 15.
    m_model.replaceCharacters(replaced, added, m_units.view(0, reach));
    m_needsSync = true;
    return Change::edit;
}

// Several edits between two calls give one true, since only the latest generation is compared and
// remembered.
bool EditorTextMirror::takeFinishedChange()
{
    if (m_loading || m_handledGeneration == m_editGeneration)
        return false;
    m_handledGeneration = m_editGeneration;
    return true;
}

bool EditorTextMirror::takeUnsynced()
{
    return std::exchange(m_needsSync, false);
}

void EditorTextMirror::resetModel(CodeLanguage language)
{
    m_language = language;
    m_model.reset(m_units.whole(), toSourceLanguage(language));
}

// ---- queries ----

RSourceModel::LexedLine EditorTextMirror::lexLine(qint64 line) const
{
    // A line outside the model gives an empty result, so tokens() yields an empty list for it.
    if (line < 0 || line >= m_model.lineCount())
        return {};
    return m_model.lexLineUnits(line, lineView(line, true));
}

TextContext EditorTextMirror::context(qint64 at) const
{
    if (m_language == CodeLanguage::plain)
        return TextContext::prose;
    const qint64 line = m_model.lines().lineContaining(at);
    const RSourceModel::LexedLine lexed = lexLine(line);
    if (!lexed.isCode)
        return TextContext::prose;
    const qint64 lineStart = m_model.lines().startOfLine(line);
    const qint64 lineEnd = m_model.lines().rangeOfLine(line, false).end();
    for (const RToken &token : lexed.tokens) {
        if (token.kind == RTokenKind::string) {
            // A literal carried over from the line above has its opening quote there, so even the
            // offset at this line's start is inside it.
            const bool continuesLiteral = token.location == lineStart && at == lineStart &&
                                          m_model.startState(line).r.isInsideLiteral();
            // A string still open at the line's end has no closing quote to
            // stand after: its end is inside it.
            const bool open = token.end() == lineEnd && lexed.end.r.isInsideLiteral();
            // For a closed string at 4 to 9, offsets 5 to 8 are inside; 4 stands before the
            // opening quote and 9 after the closing one. If the string is still open at the line's
            // end, 9 counts as inside too.
            if (continuesLiteral || (at > token.location && (at < token.end() || (open && at == token.end()))))
                return TextContext::string;
        } else if (isComment(token.kind)) {
            // Unlike a closed string, a comment includes its end offset: what is typed there still
            // belongs to it.
            if (at > token.location && at <= token.end())
                return TextContext::comment;
        }
    }
    return TextContext::code;
}

std::optional<RToken> EditorTextMirror::token(qint64 at) const
{
    // The offset after the last unit has no token, which also rules out every offset of an empty
    // text.
    if (at < 0 || at > m_units.size() - 1)
        return std::nullopt;
    const qint64 line = m_model.lines().lineContaining(at);
    for (const RToken &token : tokens(line)) {
        if (token.location <= at && at < token.end())
            return token;
    }
    return std::nullopt;
}

// Scans back from the caret and stops at the line's start. In "x <- foo" with the caret at 8 it
// returns "foo" and start 5; with no identifier character before the caret, the text is empty and
// start is the caret.
EditorTextMirror::Word EditorTextMirror::wordBefore(qint64 caret) const
{
    caret = std::clamp<qint64>(caret, 0, m_units.size());
    const qint64 lineStart = m_model.lines().startOfLine(m_model.lines().lineContaining(caret));
    qint64 start = caret;
    while (start > lineStart && RTokenizer::isIdentifierPart(m_units.at(start - 1).unicode()))
        --start;
    return {m_units.mid(start, caret - start), start};
}

HoverRequest EditorTextMirror::hoverRequest(const RToken &token) const
{
    const qint64 line = m_model.lines().lineContaining(token.location);
    QList<RToken> significant;
    for (const RToken &t : tokens(line)) {
        if (!isComment(t.kind))
            significant.append(t);
    }
    auto textOf = [this](const RToken &t) { return m_units.mid(t.location, t.length); };
    auto isName = [](const RToken &t) {
        return t.kind == RTokenKind::identifier || t.kind == RTokenKind::functionCall;
    };
    auto isMember = [&](const RToken &t) {
        const QString op = textOf(t);
        return op == QLatin1String("$") || op == QLatin1String("@");
    };

    // Backticks are dropped from the name alone; the range handed on below still covers the whole
    // token.
    QString text = textOf(token);
    if (text.size() > 1 && text.startsWith(QLatin1Char('`')) && text.endsWith(QLatin1Char('`')))
        text = text.mid(1, text.size() - 2);

    std::optional<QString> qualifier;
    // A token not in the list, such as a comment, gives -1 and so gets no qualifier, as do the
    // line's first two tokens.
    const qsizetype index = significant.indexOf(token);
    if (index >= 2) {
        const RToken &op = significant[index - 1];
        const RToken &owner = significant[index - 2];
        const QString opText = textOf(op);
        if ((opText == QLatin1String("::") || opText == QLatin1String(":::")) &&
            owner.kind == RTokenKind::identifier) {
            // Spaces around `::` do not matter here, whereas a member chain must have its tokens
            // touching.
            qualifier = textOf(owner);
        } else if (isMember(op) && isName(owner) && owner.end() == op.location && op.end() == token.location) {
            qsizetype start = index - 2;
            // Steps back two tokens at a time over an unbroken chain. For `b` in `df$a$b`, start
            // goes from the index of `a` to that of `df`, and the qualifier is the text from there
            // up to the last operator, `df$a`.
            while (start >= 2 && isMember(significant[start - 1]) && isName(significant[start - 2]) &&
                   significant[start - 2].end() == significant[start - 1].location &&
                   significant[start - 1].end() == significant[start].location)
                start -= 2;
            qualifier = m_units.mid(significant[start].location, op.location - significant[start].location);
        }
    }
    const TextRange lineRange = m_model.lines().rangeOfLine(line, false);
    return {text, token.kind, m_units.mid(lineRange.location, lineRange.length), token.range(),
            token.kind == RTokenKind::functionCall, qualifier};
}

} // namespace vesk
