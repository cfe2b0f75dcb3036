// What an editor session offers the rest of the system: revealing lines and
// matches, batched replacements, decorations and the markers that follow
// edits, screen rectangles for popups, the gutter's hit test, and hiding
// the popups.
#include "Editor/EditorSession.h"

#include "Editor/LineNumberGutter.h"
#include "Editor/VeskTextView.h"
#include "RSyntax/ParseCheck.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace vesk {

void EditorSession::reveal(qint64 line, bool flash)
{
    // Relies on the model counting at least one line, as the upper bound must not fall below zero.
    line = std::clamp<qint64>(line, 0, m_model.lineCount() - 1);
    const QTextBlock block = m_document->findBlockByNumber(int(line));
    const std::optional<QRectF> band = m_textView->lineRect(line);
    // Without a rectangle there is nothing to scroll to or flash, so the caret is brought into
    // view instead.
    if (!band || !block.isValid()) {
        m_textView->ensureCursorVisible();
        return;
    }
    const QRectF visible = m_textView->viewport()->rect();
    // A line that is only partly visible counts as hidden and is scrolled to.
    if (!visible.contains(*band)) {
        if (hasScrollView()) {
            // The editor scrolls by rows: put the line a third of the way
            // down the visible rows.
            const int rows = std::max(1, int(visible.height() / m_theme.lineHeight()));
            const int layoutLines = std::max(1, block.layout()->lineCount());
            // Counted in laid-out rows, since a wrapped line takes several. A line starting at row
            // 100 and wrapped to 4 rows has its middle at 102; with 30 rows visible the scroll bar
            // goes to 92.
            const int middle = block.firstLineNumber() + layoutLines / 2;
            m_textView->verticalScrollBar()->setValue(std::max(0, middle - rows / 3));
        } else {
            // This follows the caret, not the line asked for, so revealMatch calls it again once
            // the selection is set.
            m_textView->ensureCursorVisible();
        }
    }
    if (flash)
        m_textView->flash(line);
}

void EditorSession::revealMatch(TextRange range)
{
    const qint64 length = m_text.size();
    const qint64 location = std::clamp<qint64>(range.location, 0, length);
    // Cuts a match that runs past the text: location 95 and length 10 in a text of 100 become 95
    // and 5.
    const TextRange clamped{location, std::clamp<qint64>(range.length, 0, length - location)};
    reveal(m_model.lines().lineContaining(clamped.location), false);
    setSelection(clamped);
    m_textView->ensureCursorVisible();
    // An empty match only moves the caret; there is nothing to mark.
    if (!clamped.isEmpty())
        m_textView->showFindIndicator(clamped);
}

// Applies the edits as one undo step. Their ranges all refer to the text before the batch, so they
// must not overlap.
void EditorSession::replace(const QList<Replacement> &edits, const QString &actionName)
{
    if (m_textView->isReadOnly() || edits.isEmpty())
        return;
    QList<Replacement> ordered = edits;
    // Working from the end backwards keeps the remaining locations valid: with edits at 2 and 10,
    // the one at 10 goes first and cannot shift the one at 2.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Replacement &a, const Replacement &b) {
        return a.range.location > b.range.location;
    });
    m_pendingUndoName = actionName;
    // Stays set until after endEditBlock, since Qt reports the change there, when the loop has
    // already carried the marks.
    m_carryingMarkers = true;
    // An undo puts the caret where the block began: at the last change.
    QTextCursor cursor(m_document);
    cursor.setPosition(int(std::clamp<qint64>(ordered.first().range.location, 0, m_text.size())));
    cursor.beginEditBlock();
    for (const Replacement &edit : std::as_const(ordered)) {
        // Read again for each edit, as the one before may have changed it. The count includes the
        // document's final separator, hence the minus one.
        const qint64 length = m_document->characterCount() - 1;
        const qint64 location = std::clamp<qint64>(edit.range.location, 0, length);
        const TextRange range{location, std::clamp<qint64>(edit.range.length, 0, length - location)};
        cursor.setPosition(int(range.location));
        cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        cursor.insertText(edit.text);
        // What the document holds may differ from the text given (a CR LF
        // is one break there).
        const qint64 newLength = m_document->characterCount() - 1 - (length - range.length);
        // A CR LF pair is counted once under each character, so the pairs are taken off again:
        // "a\r\nb" gives 1 + 1 - 1 = 1.
        const qint64 lineFeeds = edit.text.count(QLatin1Char('\n')) + edit.text.count(QLatin1Char('\r')) -
                                 edit.text.count(QLatin1String("\r\n"));
        // Qt reports one change spanning the whole batch at its end, so the
        // marks are carried through each replacement here.
        carryThroughEdit(range, newLength, lineFeeds);
    }
    cursor.endEditBlock();
    m_carryingMarkers = false;
    m_pendingUndoName.reset();
    m_textView->m_separateNextUserEdit = true;
}

// Must run when the document already holds the edit. It updates the diagnostics by line, then
// drops the error decorations that touch the edited lines.
void EditorSession::adjustDiagnostics(TextRange replaced, qint64 newLength, qint64 insertedLineFeeds)
{
    // The model has not heard of the edit yet: its line index is the old
    // text's, which still holds for everything up to the edit's end.
    const RLineIndex &lines = m_model.lines();
    const qint64 first = lines.lineContaining(replaced.location);
    const qint64 last = lines.lineContaining(replaced.end());
    const qint64 delta = insertedLineFeeds - (last - first);

    const QMap<qint64, QString> markers = ParseCheck::markers(m_diagnostics, RLineRange{first, last}, delta);
    if (markers != m_diagnostics) {
        m_diagnostics = markers;
        if (m_gutter)
            m_gutter->update();
    }

    const QList<TextRange> errors = m_textView->decorations().value(DecorationStyle::error);
    if (errors.isEmpty())
        return;
    // Text before the edit does not move, so this start from the old index is also right in the
    // new document. The stretch's end does move and is taken from the document's blocks.
    const qint64 stretchStart = lines.startOfLine(first);
    const qint64 documentLength = m_document->characterCount() - 1;
    const QTextBlock endBlock =
        m_document->findBlock(int(std::clamp<qint64>(replaced.location + newLength, 0, documentLength)));
    const qint64 stretchEnd =
        endBlock.isValid() ? std::min<qint64>(endBlock.position() + endBlock.length() - 1, documentLength)
                           : documentLength;
    QList<TextRange> kept;
    for (const TextRange &range : errors) {
        // Touching counts as overlap. For a stretch from 20 to 40, a range ending at 19 or
        // starting at 41 stays, while one ending at 20 or starting at 40 goes.
        if (range.end() < stretchStart || range.location > stretchEnd)
            kept.append(range);
    }
    // Ranges are only ever left out, so equal sizes mean nothing changed.
    if (kept.size() != errors.size())
        m_textView->setDecorationRanges(DecorationStyle::error, kept);
}

void EditorSession::setDecoration(const QList<TextRange> &ranges, DecorationStyle style)
{
    if (ranges.isEmpty()) {
        if (m_textView->decorations().contains(style))
            m_textView->setDecorationRanges(style, {});
        return;
    }
    const qint64 length = m_text.size();
    QList<TextRange> kept;
    for (const TextRange &range : ranges) {
        // A range starting outside the text is dropped, not moved to its edge. One starting
        // exactly at the end is kept with length 0.
        if (range.location < 0 || range.location > length)
            continue;
        kept.append({range.location, std::clamp<qint64>(range.length, 0, length - range.location)});
    }
    m_textView->setDecorationRanges(style, kept);
}

void EditorSession::clearDecorations(DecorationStyle style)
{
    m_textView->removeDecorations(style);
}

std::optional<QRect> EditorSession::screenRect(TextRange range) const
{
    if (!m_textView->isVisible())
        return std::nullopt;
    QRectF joined;
    for (const QRectF &rect : m_textView->enclosingRects(range))
        joined = joined.isNull() ? rect : joined.united(rect);
    // An empty range may have no enclosing rectangle; the caret's rectangle at its start then
    // gives popups a place to attach.
    if (joined.isNull()) {
        QTextCursor cursor(m_document);
        cursor.setPosition(int(std::clamp<qint64>(range.location, 0, m_text.size())));
        joined = m_textView->cursorRect(cursor);
    }
    if (joined.isNull())
        return std::nullopt;
    // Rounds outward to whole pixels, so the result still covers the joined area.
    const QRect rect = joined.toAlignedRect();
    return QRect(m_textView->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

std::optional<qint64> EditorSession::line(QPointF atGutterPoint, const QWidget *in) const
{
    if (!in)
        return std::nullopt;
    // The gutter and the viewport have different origins, so the point goes through global
    // coordinates. Only its height matters afterwards.
    const QPointF global = in->mapToGlobal(atGutterPoint);
    const qreal y = m_textView->viewport()->mapFromGlobal(global).y();
    const QTextBlock block = m_textView->cursorForPosition(QPoint(0, int(y))).block();
    if (!block.isValid())
        return std::nullopt;
    const QRectF rect = m_textView->blockRect(block);
    // cursorForPosition gives the nearest position, so a point below the last line still finds a
    // block; this test turns it away. The bottom edge is excluded and belongs to the next line.
    if (y >= rect.top() && y < rect.bottom())
        return block.blockNumber();
    return std::nullopt;
}

void EditorSession::hideTransientUI()
{
    for (const auto &popup : m_popups) {
        if (popup)
            popup->hide();
    }
}

void EditorSession::textViewDidResignFocus()
{
    // The hover popup is left out here; it is told by mouseExited when the pointer leaves.
    for (EditorPopupKind kind : {EditorPopupKind::completion, EditorPopupKind::signature}) {
        if (EditorPopup *p = popup(kind))
            p->focusDidLeave();
    }
}

void EditorSession::mouseExited()
{
    if (EditorPopup *hover = popup(EditorPopupKind::hover))
        hover->pointerDidLeave();
}

// Moves the event filter from the old window to the new one, so only the current window is
// watched. Without a window no deactivation can arrive, so the popups are hidden at once.
void EditorSession::containerDidMoveToWindow(QWidget *window)
{
    if (window == m_observedWindow)
        return;
    if (m_observedWindow)
        m_observedWindow->removeEventFilter(this);
    m_observedWindow = window;
    if (window)
        window->installEventFilter(this);
    else
        hideTransientUI();
}

// Only observes: the event is passed on to the base class, so the window still handles its own
// deactivation.
bool EditorSession::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_observedWindow && event->type() == QEvent::WindowDeactivate)
        hideTransientUI();
    return QObject::eventFilter(watched, event);
}

} // namespace vesk
