/*
 * Answers requests about one editor by passing them to whichever session is attached, held in a
 * weak pointer that has to be checked before use. Requests for code take the session's snapshot,
 * turn the caret's offset into a 0-based line and let the R or R Markdown scanner pick the range;
 * 1 is added to the line on the way out. Editing commands focus the editor first, then hand over
 * to the session's keys or text view. A reveal asked for without a session is stored until it is
 * taken.
 */
#include "Editor/CodeEditorController.h"

#include "Editor/EditorBuffer.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "RSyntax/RMarkdownEditing.h"
#include "RSyntax/RMarkdownScanner.h"
#include "RSyntax/RSourceSnapshot.h"
#include "RSyntax/RSyntax.h"

#include <QApplication>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace vesk {

CodeEditorController::CodeEditorController(QObject *parent) : QObject(parent) {}

CodeEditorController::~CodeEditorController() = default;

// A session has to detach while it still exists: once it is destroyed the weak pointer is already
// null, and setSession(nullptr) would return without the signal.
void CodeEditorController::setSession(EditorSession *session)
{
    if (m_session == session)
        return;
    m_session = session;
    emit sessionChanged();
}

// Null until keepBuffer() has been called. The buffer is a child of the controller, which
// therefore deletes it.
EditorBuffer *CodeEditorController::buffer()
{
    if (!m_buffer && m_keepsBuffer)
        m_buffer = new EditorBuffer(this);
    return m_buffer;
}

QString CodeEditorController::currentText()
{
    if (m_session)
        return m_session->text();
    // Reads m_buffer itself rather than buffer(), so asking for the text never creates one.
    return m_buffer ? m_buffer->text() : QString();
}

qint64 CodeEditorController::currentTextLength()
{
    // QTextDocument also counts a final paragraph separator, hence the 1 taken off below: "ab" has
    // a characterCount of 3 and a length of 2.
    if (m_session)
        return m_session->textLength();
    // The document counts each break as one unit, as the text does.
    return m_buffer ? std::max(0, m_buffer->document()->characterCount() - 1) : 0;
}

std::optional<CodeEditorController::PendingReveal> CodeEditorController::takePendingReveal()
{
    return std::exchange(m_pendingReveal, std::nullopt);
}

CodeEditorController::Statement CodeEditorController::currentStatement()
{
    EditorSession *session = m_session;
    if (!session)
        return {QString(), 1, {0, 0}};
    const std::shared_ptr<RSourceSnapshot> snapshot = session->snapshot();
    const qint64 caret = session->selection().location;
    const qint64 line = snapshot->lineContaining(caret);
    if (session->language() == CodeLanguage::plain) {
        const TextRange range = snapshot->lineRange(line, false);
        return {snapshot->string(range), line + 1, range};
    }
    // On prose the range is empty but still sits at the caret, so the caller gets a valid place
    // along with the empty text.
    if (!snapshot->isCode(line))
        return {QString(), line + 1, {caret, 0}};
    const RTextSpan span = RSyntax::statementRange(*snapshot, line);
    return {snapshot->string(span.range), span.lines.lower + 1, span.range};
}

void CodeEditorController::moveCursorToNextStatement()
{
    EditorSession *session = m_session;
    if (!session)
        return;
    const std::shared_ptr<RSourceSnapshot> snapshot = session->snapshot();
    qint64 line = snapshot->lineContaining(session->selection().location);
    // Skips the rest of a statement that spans several lines; from a prose line the search simply
    // starts on the line below.
    if (snapshot->isCode(line))
        line = RSyntax::statementRange(*snapshot, line).lines.upper;
    // Stays the target when no later line has code with significant tokens.
    qint64 target = snapshot->length();
    for (qint64 next = line + 1; next < snapshot->lineCount(); ++next) {
        if (snapshot->isCode(next) && !snapshot->significantTokens(next).isEmpty()) {
            target = snapshot->lineRange(next, false).location + snapshot->leadingWhitespace(next).size();
            break;
        }
    }
    session->setSelection({target, 0});
    session->textView()->ensureCursorVisible();
}

CodeEditorController::Code CodeEditorController::currentSection()
{
    EditorSession *session = m_session;
    if (!session)
        return {};
    const std::shared_ptr<RSourceSnapshot> snapshot = session->snapshot();
    const qint64 line = snapshot->lineContaining(session->selection().location);
    switch (session->language()) {
    case CodeLanguage::r: {
        const RSection section = RSyntax::currentSection(*snapshot, line);
        return {snapshot->string(section.range), section.lines.lower + 1};
    }
    case CodeLanguage::rMarkdown: {
        const RMarkdownOutline outline = RMarkdownScanner::scan(snapshot->text());
        const std::optional<RMarkdownChunk> chunk = outline.chunk(line);
        // Prose and chunks in other languages give empty text with the caret's own line.
        if (chunk && chunk->isR)
            return {snapshot->string(chunk->codeRange), chunk->codeLines.lowerBound + 1};
        return {QString(), line + 1};
    }
    case CodeLanguage::plain: return {snapshot->text(), 1};
    }
    return {};
}

CodeEditorController::Code CodeEditorController::textUpToCursor()
{
    EditorSession *session = m_session;
    if (!session)
        return {};
    const std::shared_ptr<RSourceSnapshot> snapshot = session->snapshot();
    const qint64 line = snapshot->lineContaining(session->selection().location);
    const qint64 lineEnd = snapshot->lineRange(line, false).end();
    if (session->language() != CodeLanguage::rMarkdown)
        return {snapshot->string({0, lineEnd}), 1};

    QStringList pieces;
    std::optional<qint64> startLine;
    for (const RMarkdownChunk &chunk : RMarkdownScanner::scan(snapshot->text()).chunks) {
        // A chunk must begin above the caret's line to count: with the caret on line index 5, one
        // beginning at 4 is taken and one beginning at 5 is not.
        if (!chunk.isR || chunk.lines.lower >= line)
            continue;
        // Only the first piece sets the start line. The prose between chunks is dropped, so the
        // lines of later pieces cannot be counted on from it.
        if (!startLine)
            startLine = chunk.codeLines.lowerBound + 1;
        // The caret's own chunk is cut at the end of the caret's line: code from offset 40 with
        // the line ending at 65 gives 25 units. Chunks that end above go in whole.
        if (chunk.codeLines.contains(line))
            pieces.append(snapshot->string({chunk.codeRange.location, lineEnd - chunk.codeRange.location}));
        else
            pieces.append(snapshot->string(chunk.codeRange));
    }
    return {pieces.join(QLatin1Char('\n')), startLine.value_or(line + 1)};
}

void CodeEditorController::toggleComment()
{
    focus();
    if (EditorSession *session = m_session)
        session->keys().toggleComment();
}

void CodeEditorController::shiftLines(bool indent)
{
    focus();
    if (EditorSession *session = m_session)
        session->keys().shiftLines(indent);
}

void CodeEditorController::reindentLines()
{
    focus();
    if (EditorSession *session = m_session)
        session->keys().reindentLines();
}

void CodeEditorController::insertChunk()
{
    focus();
    EditorSession *session = m_session;
    if (!session)
        return;
    if (session->textView()->isReadOnly() || session->language() != CodeLanguage::rMarkdown) {
        QApplication::beep();
        return;
    }
    // Comes before the text and selection are read, as the edit is computed from both and then
    // applied to the text view.
    session->flushPendingChanges();
    const RTextEdit edit =
        RMarkdownEditing::insertChunk(session->text(), session->selection(), QStringLiteral("```{r}"));
    session->textView()->applyEdit(edit, QStringLiteral("Insert Chunk"));
}

void CodeEditorController::focus()
{
    if (EditorSession *session = m_session)
        session->textView()->setFocus(Qt::OtherFocusReason);
}

void CodeEditorController::performFind(TextFinderAction action)
{
    EditorSession *session = m_session;
    if (!session) {
        QApplication::beep();
        return;
    }
    focus();
    if (session->hasScrollView())
        session->textView()->performTextFinderAction(action);
}

void CodeEditorController::goTo(qint64 line, std::optional<qint64> column)
{
    EditorSession *session = m_session;
    if (!session)
        return;
    const RLineIndex &lines = session->mirror().model().lines();
    const qint64 index = std::max<qint64>(std::min(line, lines.lineCount()) - 1, 0);
    const TextRange range = lines.rangeOfLine(index, false);
    // The column may reach just past the last unit: on a line of 5 units, column 9 gives offset 5,
    // the line's end, and column 0 gives offset 0.
    if (column)
        session->setSelection({range.location + std::clamp<qint64>(*column - 1, 0, range.length), 0});
    else
        session->setSelection(range);
    session->reveal(index, false);
    focus();
}

// Reaches only an attached session; without one the lasting buffer keeps its text.
void CodeEditorController::reloadText(const QString &text)
{
    if (EditorSession *session = m_session)
        session->reloadText(text);
}

void CodeEditorController::updateCursor(int line, int column)
{
    // Each coordinate signals for itself: a move from 3:5 to 4:5 emits only cursorLineChanged.
    if (line != m_cursorLine) {
        m_cursorLine = line;
        emit cursorLineChanged(line);
    }
    if (column != m_cursorColumn) {
        m_cursorColumn = column;
        emit cursorColumnChanged(column);
    }
}

void CodeEditorController::reveal(TextRange range, bool focus)
{
    // Twenty retries 50 ms apart give the editor about a second to become visible. Without a
    // session the new request overwrites the stored one.
    if (m_session)
        revealWhenVisible(range, focus, 20);
    else
        m_pendingReveal = PendingReveal{range, focus};
}

void CodeEditorController::revealWhenVisible(TextRange range, bool focus, int attempts)
{
    // Looked up anew on each attempt, so a retry acts on the session attached by then, and the
    // retries end when there is none.
    EditorSession *session = m_session;
    if (!session)
        return;
    VeskTextView *textView = session->textView();
    // isVisible() alone can hold for a widget with no exposed area, so the visible region is
    // checked too.
    const bool visible = textView->isVisible() && !textView->visibleRegion().isEmpty();
    if (visible || attempts <= 0) {
        if (focus)
            textView->setFocus(Qt::OtherFocusReason);
        session->revealMatch(range);
        return;
    }
    // With the controller as context object, a pending retry is dropped when the controller is
    // destroyed.
    QTimer::singleShot(50, this, [this, range, focus, attempts] { revealWhenVisible(range, focus, attempts - 1); });
}

} // namespace vesk
