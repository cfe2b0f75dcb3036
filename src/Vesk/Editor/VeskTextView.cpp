/*
 * Turns Qt's plain text edit into an R editor view: it routes keys, names undo steps, draws marks
 * around the text and keeps popups and the gutter in step. Input goes first to the session's key
 * handler and, where that declines, to Qt's own handling inside a named undo step. Painting styles
 * the blocks in view, draws the marks beneath the text, then the text, then a fading flash on top.
 * Shared geometry helpers turn lines and ranges into viewport rectangles for painting, repaint
 * requests and hit tests. Once the session is detached, events fall back to the base class.
 */
#include "Editor/VeskTextView.h"

#include "Preferences/AppAppearance.h"
#include "Keys/KeyBindings.h"
#include "Editor/EditorSession.h"
#include "Editor/EditorTheme.h"
#include "Editor/LineNumberGutter.h"
#include "RSyntax/RTokenizer.h"
#include "Support/SystemColors.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vesk {

VeskTextView::VeskTextView(EditorSession *session, QTextDocument *document, QWidget *parent)
    : QPlainTextEdit(parent), m_session(session)
{
    setDocument(document);
    // Without tracking, Qt reports moves only while a button is held, and the hover popup could
    // not follow the pointer.
    viewport()->setMouseTracking(true);
}

VeskTextView::~VeskTextView()
{
    // The animation is a child object, deleted only with the QObject base, after this class's
    // members are gone. Stopping it here keeps its callbacks from running in between.
    if (m_flashAnimation)
        m_flashAnimation->stop();
}

// Clears the pointer and nothing else. Handlers test it on entry, and some test it again after an
// edit, since code run by the edit may have detached the session.
void VeskTextView::detachSession()
{
    m_session = nullptr;
}

// Reads and clears in one step, so a typed character is reported once. Key and input-method
// handling set it before the edit, which lets code running during the edit ask what was typed.
std::optional<char16_t> VeskTextView::takeLastTypedCharacter()
{
    return std::exchange(m_lastTypedCharacter, std::nullopt);
}

// ---- edits ----

void VeskTextView::applyEdit(TextRange range, const QString &replacement, std::optional<TextRange> selection,
                             const std::optional<QString> &actionName)
{
    if (!m_session || isReadOnly())
        return;
    // characterCount() includes the final paragraph separator, which is not text: "ab" counts 3
    // and has length 2. A range {1, 10} there is cut to the one unit after offset 1.
    const qint64 length = document()->characterCount() - 1;
    const qint64 location = std::clamp<qint64>(range.location, 0, length);
    const qint64 replaced = std::clamp<qint64>(range.length, 0, length - location);

    // A character left over here would make this edit look like typing to whoever takes it.
    m_lastTypedCharacter.reset();
    EditorUndoNames &undoNames = m_session->undoNames();
    undoNames.beginNaming(actionName.value_or(QString()));
    // An edit block of its own keeps the edit apart from typing before it;
    // the block opens at the edit, so an undo puts the caret there.
    QTextCursor cursor(document());
    cursor.setPosition(int(location));
    cursor.beginEditBlock();
    cursor.setPosition(int(location + replaced), QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    cursor.endEditBlock();
    undoNames.endNaming();
    // Qt would merge typing right after the block into it.
    undoNames.setSeparatesNextUserEdit(true);

    // The selection is in offsets of the text after the edit, so it is clamped to the new length.
    // If 10 units shrink to 7, {9, 2} becomes {7, 0}.
    if (selection) {
        const qint64 newLength = document()->characterCount() - 1;
        const qint64 at = std::clamp<qint64>(selection->location, 0, newLength);
        m_session->setSelection({at, std::clamp<qint64>(selection->length, 0, newLength - at)});
    }
}

void VeskTextView::applyEdit(const RTextEdit &edit, const std::optional<QString> &actionName)
{
    applyEdit(edit.range(), edit.replacement, edit.selection(), actionName);
}

// Runs one of Qt's own edits under an undo name. Normally Qt may merge it with the typing before
// it; when an edit made by applyEdit() asked for separation, it gets an edit block of its own
// instead. Without a session the edit simply runs.
template <typename Edit>
void VeskTextView::runUserEdit(const QString &actionName, Edit &&edit)
{
    if (!m_session) {
        edit();
        return;
    }
    m_session->undoNames().beginNaming(actionName);
    if (m_session->undoNames().separatesNextUserEdit() && !isReadOnly()) {
        const quint64 generation = m_session->mirror().editGeneration();
        // Opened at the caret, so undoing the step leaves the caret at it.
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        edit();
        cursor.endEditBlock();
        // Keys that change no text, such as arrows, pass through here too. The separation is used
        // up only when the edit generation moved, so it still holds for the first real change.
        if (m_session && m_session->mirror().editGeneration() != generation)
            m_session->undoNames().setSeparatesNextUserEdit(false);
    } else {
        edit();
    }
    if (m_session)
        m_session->undoNames().endNaming();
}

void VeskTextView::runTypingEdit(const std::function<void()> &edit)
{
    runUserEdit(QStringLiteral("Typing"), edit);
}

// Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes the key
// arrive as an ordinary key press, where routeKey() handles it; leaving it ignored lets the
// shortcut run. During a composition the base class alone decides.
bool VeskTextView::event(QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !m_session || m_hasMarkedText)
        return QPlainTextEdit::event(event);
    auto *key = static_cast<QKeyEvent *>(event);
    const KeyBinding::Scope scope = keyScope();
    // The editor's own keys win over the window's shortcuts.
    if (m_session->keys().takesKeyEquivalent(*key) ||
        (key->key() == Qt::Key_Escape && m_session->keys().takesEscape()) ||
        (!isReadOnly() && (KeyBindings::matches(*key, KeyCommand::complete, scope) ||
                           KeyBindings::matches(*key, KeyCommand::insertAssignment, scope)))) {
        event->accept();
        return true;
    }
    const bool result = QPlainTextEdit::event(event);
    // The window's shortcuts win over the text edit's built-in keys.
    if (event->isAccepted() && KeyBindings::isGivenBackByTextFields(*key))
        event->ignore();
    return result;
}

// Without a session the document scope applies.
KeyBinding::Scope VeskTextView::keyScope() const
{
    return m_session && m_session->mode() == EditorMode::console ? KeyBinding::Scope::console
                                                                  : KeyBinding::Scope::document;
}

// Returns true when the key is finished with, which includes keys ignored on purpose so that they
// reach the window. False sends keyPressEvent() on to typing and Qt's handling. The caller must
// have checked m_session. The order matters: Ctrl combinations are offered first, or the Return
// branch below would give Ctrl+Return away before the editor could take it.
bool VeskTextView::routeKey(QKeyEvent *event)
{
    EditorKeyHandler &keys = m_session->keys();
    // Other flags are masked out. Qt marks numeric pad keys with a keypad modifier, which would
    // defeat the comparisons with NoModifier below.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    const bool editable = !isReadOnly();
    const KeyBinding::Scope scope = keyScope();
    auto taken = [event] {
        event->accept();
        return true;
    };

    if ((modifiers & Qt::ControlModifier) && keys.handleKeyEquivalent(*event))
        return taken();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Return with Ctrl, Alt or Meta that the editor does not take is
        // left to the window.
        if (modifiers & ~Qt::ShiftModifier) {
            event->ignore();
            return true;
        }
        // Shift+Return is told apart by the argument. When the handler declines, the result is
        // false and Qt inserts the line break.
        return keys.handleReturn(modifiers == Qt::ShiftModifier) && taken();
    }
    if (editable && KeyBindings::matches(*event, KeyCommand::complete, scope)) {
        keys.requestCompletion(true, false);
        return taken();
    }
    // Escape closes a popup or does nothing.
    if (key == Qt::Key_Escape) {
        keys.handleEscape();
        return taken();
    }
    // A declined arrow moves the caret as usual. With any modifier, such as Shift to extend the
    // selection, the handler is not asked.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && modifiers == Qt::NoModifier)
        return keys.handleVerticalArrow(key == Qt::Key_Up) && taken();
    if (KeyBindings::matches(*event, KeyCommand::insertAssignment, scope) &&
        keys.insertOperator(QStringLiteral("<-")))
        return taken();
    // The keys below change the text, so a read-only view leaves them to the base class.
    if (!editable)
        return false;
    if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        keys.handleTab(false);
        return taken();
    }
    // Qt reports Shift+Tab as this key of its own, not as Key_Tab with a modifier.
    if (key == Qt::Key_Backtab) {
        keys.handleTab(true);
        return taken();
    }
    if (key == Qt::Key_Backspace && !(modifiers & ~Qt::ShiftModifier)) {
        // Selected, the empty pair or soft tab goes with the ordinary
        // backward deletion.
        if (const std::optional<TextRange> range = keys.backwardDeletionRange())
            m_session->setSelection(*range);
    }
    return false;
}

void VeskTextView::keyPressEvent(QKeyEvent *event)
{
    if (!m_session) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // While a composition is open the input method needs the keys, so none are routed.
    if (!m_hasMarkedText && routeKey(event))
        return;
    const QString text = event->text();
    // One printable UTF-16 unit counts as typed: "a" (0x61) does, the carriage return (0x0D) and
    // delete (0x7F) do not. Alt is allowed, because a keyboard layout may produce characters with
    // it.
    const bool typed = text.size() == 1 && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    m_lastTypedCharacter = typed ? std::optional<char16_t>(text.at(0).unicode()) : std::nullopt;
    // When the handler returns true the base class does not see the key, so the handler must have
    // made the whole edit itself. The remembered character is already set while it runs.
    if (typed && !isReadOnly() && !m_hasMarkedText && m_session->keys().handleTypedCharacter(text.at(0).unicode())) {
        m_lastTypedCharacter.reset();
        event->accept();
        return;
    }
    const QString name = event->matches(QKeySequence::Cut) ? QStringLiteral("Cut") : QStringLiteral("Typing");
    // Navigation keys come this way as well; under the name "Typing" they do no harm, as they
    // change no text.
    runUserEdit(name, [&] { QPlainTextEdit::keyPressEvent(event); });
    m_lastTypedCharacter.reset();
}

void VeskTextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_session) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    const QString commit = event->commitString();
    m_lastTypedCharacter = commit.size() == 1 ? std::optional<char16_t>(commit.at(0).unicode()) : std::nullopt;
    // Kept because m_hasMarkedText is updated only after the base class has handled the event.
    // When a preedit text is committed, the old value is true and the new one false, which is how
    // the end of a composition is recognised below.
    const bool wasComposing = m_hasMarkedText;
    // A character committed on its own, outside a composition, is typing.
    if (m_lastTypedCharacter && !wasComposing && event->preeditString().isEmpty() &&
        event->replacementLength() == 0 && !isReadOnly() &&
        m_session->keys().handleTypedCharacter(*m_lastTypedCharacter)) {
        m_lastTypedCharacter.reset();
        event->accept();
        return;
    }
    // Preedit updates and commits share this path. m_hasMarkedText still has its old value while
    // the edit runs.
    runUserEdit(QStringLiteral("Typing"), [&] { QPlainTextEdit::inputMethodEvent(event); });
    m_lastTypedCharacter.reset();
    m_hasMarkedText = !event->preeditString().isEmpty();
    // Styling waited for the composition to end.
    if (wasComposing && !m_hasMarkedText && m_session) {
        m_session->styler().restyleDirtyLines();
        viewport()->update();
    }
}

// Qt calls this for a drop as well as for a paste, so both get the same undo name.
void VeskTextView::insertFromMimeData(const QMimeData *source)
{
    m_lastTypedCharacter.reset();
    runUserEdit(QStringLiteral("Paste"), [&] { QPlainTextEdit::insertFromMimeData(source); });
}

// ---- decorations ----

void VeskTextView::setDecorationRanges(DecorationStyle style, const QList<TextRange> &ranges)
{
    // Replaces the ranges of this style and leaves the other styles alone.
    m_decorations.insert(style, ranges);
    viewport()->update();
}

// Tells whether the style had an entry, even one with an empty list.
bool VeskTextView::removeDecorations(DecorationStyle style)
{
    const bool had = m_decorations.remove(style) > 0;
    viewport()->update();
    return had;
}

void VeskTextView::removeAllDecorations()
{
    m_decorations.clear();
    viewport()->update();
}

// Carries the marks along with an edit: `replaced` is the old range and `newLength` the length of
// what took its place. A range for which adjusted() gives nothing is dropped. No repaint is
// requested here.
void VeskTextView::adjustDecorations(TextRange replaced, qint64 newLength)
{
    for (auto it = m_decorations.begin(); it != m_decorations.end(); ++it) {
        QList<TextRange> moved;
        moved.reserve(it->size());
        for (const TextRange &range : std::as_const(*it)) {
            if (const std::optional<TextRange> adjusted = range.adjusted(replaced, newLength))
                moved.append(*adjusted);
        }
        *it = moved;
    }
}

void VeskTextView::setDebugLineIndex(std::optional<qint64> line)
{
    if (line == m_debugLineIndex)
        return;
    // Both the old and the new band need a repaint, one to lose the tint and one to gain it. A
    // line outside the document has no rectangle and is passed over.
    for (const std::optional<qint64> &l : {m_debugLineIndex, line}) {
        if (l) {
            if (const std::optional<QRectF> band = lineRect(*l))
                redrawGrown(*band, 0);
        }
    }
    m_debugLineIndex = line;
}

void VeskTextView::setHoverRange(std::optional<TextRange> range)
{
    if (range == m_hoverRange)
        return;
    for (const std::optional<TextRange> &r : {m_hoverRange, range}) {
        if (r) {
            // The hover fill reaches 1.5 past the token on either side, so a margin of 3 also
            // covers its smoothed edge.
            for (const QRectF &rect : enclosingRects(*r))
                redrawGrown(rect, 3);
        }
    }
    m_hoverRange = range;
}

// Recomputes the marks that follow the caret. The old rectangles are saved before they are
// overwritten, so that the places the marks leave are repainted along with the places they move
// to. Both marks vanish while text is selected.
void VeskTextView::refreshSelectionDecorations(qint64 caretLine)
{
    if (!m_session)
        return;
    const QRectF oldLine = m_currentLineRect;
    const QList<QRectF> oldBrackets = m_bracketRects;
    const QTextCursor cursor = textCursor();
    const bool empty = !cursor.hasSelection();
    m_currentLineRect = QRectF();
    if (m_session->mode() == EditorMode::document && m_session->configuration().highlightCurrentLine && empty)
        m_currentLineRect = lineRect(caretLine).value_or(QRectF());
    // Holds offsets, not rectangles; drawLayers() works out their places afresh at each paint.
    m_bracketPair = empty && m_session->mode() != EditorMode::display
                        ? m_session->matchingBracketPair(cursor.position())
                        : QList<qint64>();
    m_bracketRects.clear();
    for (qint64 offset : std::as_const(m_bracketPair))
        m_bracketRects += enclosingRects({offset, 1});
    for (const QRectF &rect : {oldLine, m_currentLineRect})
        redrawGrown(rect, 2);
    for (const QRectF &rect : oldBrackets + m_bracketRects)
        redrawGrown(rect, 2);
}

void VeskTextView::redrawGrown(const QRectF &rect, qreal by)
{
    if (rect.isEmpty())
        return;
    // Every mark stays within its row, so only the sides grow: a taller
    // area would repaint the rows above and below as well.
    viewport()->update(rect.adjusted(-by, 0, by, 0).toAlignedRect());
}

// An empty text stands for none, so setting an empty placeholder reads back as no value.
std::optional<QString> VeskTextView::placeholder() const
{
    const QString text = placeholderText();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void VeskTextView::setPlaceholder(const std::optional<QString> &placeholder)
{
    const QString text = placeholder.value_or(QString());
    if (text == placeholderText())
        return;
    setPlaceholderText(text);
    // Qt repaints only when it thinks the placeholder shows; the whole
    // viewport is drawn again so that an empty field never keeps the old
    // text.
    viewport()->update();
}

// ---- geometry ----

QTextBlock VeskTextView::blockOfLine(qint64 line) const
{
    // Lines count from 0 here. An invalid block answers for anything outside the document, which
    // callers must test before using its geometry.
    if (line < 0 || line >= document()->blockCount())
        return {};
    return document()->findBlockByNumber(int(line));
}

// Gives the block's band in viewport coordinates, across the full width whatever the length of its
// text.
QRectF VeskTextView::blockRect(const QTextBlock &block) const
{
    const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
    const QTextLayout *layout = block.layout();
    // The block's rows without the document margin that the last block's
    // geometry carries.
    const qreal height = layout && layout->lineCount() > 0 ? layout->boundingRect().height() : geometry.height();
    return {0, geometry.top(), qreal(viewport()->width()), height};
}

std::pair<QTextBlock, QTextBlock> VeskTextView::visibleBlocks() const
{
    return blocksIn(0, viewport()->height());
}

std::pair<QTextBlock, QTextBlock> VeskTextView::blocksIn(qreal top, qreal bottom) const
{
    const QList<BlockRect> blocks = blockRectsIn(top, bottom);
    // With no block in the span, the first visible block stands in for both ends.
    if (blocks.isEmpty())
        return {firstVisibleBlock(), firstVisibleBlock()};
    return {blocks.first().block, blocks.last().block};
}

QList<VeskTextView::BlockRect> VeskTextView::blockRectsIn(qreal top, qreal bottom) const
{
    // Each block's geometry would be found by walking down from the top
    // block again; one walk that adds up the heights serves them all.
    QList<BlockRect> out;
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        return out;
    qreal y = blockBoundingGeometry(block).translated(contentOffset()).top();
    const qreal width = viewport()->width();
    for (; block.isValid() && y <= bottom; block = block.next()) {
        if (!block.isVisible())
            continue;
        // The walk steps down by the full height, while the rectangle covers only the rows. Blocks
        // that just touch the span count: with rows 20 high from 0 and a span of 40 to 50, the
        // block at 20 is in because it ends at 40, the one at 40 is in, and the walk stops at 60.
        const qreal height = blockBoundingRect(block).height();
        const QTextLayout *layout = block.layout();
        const qreal rows = layout && layout->lineCount() > 0 ? layout->boundingRect().height() : height;
        if (y + rows >= top)
            out.append({block, QRectF(0, y, width, rows)});
        y += height;
    }
    return out;
}

std::optional<QRectF> VeskTextView::lineRect(qint64 line) const
{
    const QTextBlock block = blockOfLine(line);
    if (!block.isValid())
        return std::nullopt;
    return blockRect(block);
}

// Gives one rectangle for each laid-out row the range touches, so a wrapped line can yield
// several. They are in viewport coordinates and include rows scrolled out of view. An empty range,
// or one past the end of the text, gives none.
QList<QRectF> VeskTextView::enclosingRects(TextRange range) const
{
    const qint64 length = document()->characterCount() - 1;
    const qint64 start = std::clamp<qint64>(range.location, 0, length);
    const qint64 end = std::clamp<qint64>(range.end(), start, length);
    QList<QRectF> rects;
    if (end <= start)
        return rects;
    const QPointF offset = contentOffset();
    for (QTextBlock block = document()->findBlock(int(start)); block.isValid() && block.position() < end;
         block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        const qreal top = blockBoundingGeometry(block).translated(offset).top();
        const int blockStart = block.position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qint64 lineStart = blockStart + line.textStart();
            const qint64 lineEnd = lineStart + line.textLength();
            // In "abc" and "def" on two lines, the range 1 to 6 meets the first row (0 to 3) from
            // 1 to 3 and the second (4 to 7) from 4 to 6. Since 6 lies beyond 3, the first
            // rectangle runs to the end of that row's text. A range holding just the line feed
            // gets a rectangle of zero width there.
            const qint64 from = std::max(start, lineStart);
            const qint64 to = std::min(end, lineEnd);
            // A range that runs on past the row covers it to its end.
            if (from > to || (from == to && !(end > lineEnd && from == lineEnd)))
                continue;
            const qreal x1 = line.cursorToX(int(from - blockStart));
            const qreal x2 = end > lineEnd ? line.x() + line.naturalTextWidth() : line.cursorToX(int(to - blockStart));
            rects.append(QRectF(x1 + offset.x(), top + line.y(), std::max<qreal>(x2 - x1, 0), line.height()));
        }
    }
    return rects;
}

// Finds the character actually under the point, and none for a point beside or below the text,
// where cursorForPosition() would still give the nearest caret position.
std::optional<qint64> VeskTextView::characterIndex(QPointF point) const
{
    const qint64 length = document()->characterCount() - 1;
    if (length <= 0)
        return std::nullopt;
    // The nearest caret position may lie on either side of the character. On the right half of "b"
    // in "abc" it is 2; the rectangle of "c" misses the point, so the candidate before it, 1, is
    // the answer.
    const int near = cursorForPosition(point.toPoint()).position();
    for (const qint64 candidate : {qint64(near), qint64(near) - 1}) {
        if (candidate < 0 || candidate >= length)
            continue;
        for (const QRectF &rect : enclosingRects({candidate, 1})) {
            if (rect.contains(point))
                return candidate;
        }
    }
    return std::nullopt;
}

// The top of the caret's own row, which in a wrapped line may lie well below the top of the block.
// No contentOffset() is added, so unlike lineRect() the result is not in viewport coordinates.
std::optional<qreal> VeskTextView::fragmentMinY(qint64 caret) const
{
    const QTextBlock block = document()->findBlock(int(std::clamp<qint64>(caret, 0, document()->characterCount() - 1)));
    if (!block.isValid() || !block.layout())
        return std::nullopt;
    const QTextLine line = block.layout()->lineForTextPosition(int(caret - block.position()));
    const qreal top = blockBoundingGeometry(block).top();
    return line.isValid() ? top + line.y() : top;
}

// ---- flash ----

void VeskTextView::flash(qint64 line)
{
    // A line that does not exist leaves a flash already running untouched. Line and range exclude
    // each other, so setting one clears the other.
    if (!lineRect(line))
        return;
    m_flashRange.reset();
    m_flashLine = line;
    startFlash();
}

void VeskTextView::showFindIndicator(TextRange range)
{
    // A range with nothing to show must not start a flash or end the one running.
    if (enclosingRects(range).isEmpty())
        return;
    m_flashLine.reset();
    m_flashRange = range;
    startFlash();
}

// Works from the stored line or range at each paint, so the flash stays on its text while the view
// scrolls.
QList<QRectF> VeskTextView::flashRects() const
{
    if (m_flashLine) {
        if (const std::optional<QRectF> band = lineRect(*m_flashLine))
            return {*band};
        return {};
    }
    return m_flashRange ? enclosingRects(*m_flashRange) : QList<QRectF>();
}

// Callers set the target first. Stopping the old animation early emits no finished signal, so its
// handler does not clear the new target, and two animations do not compete for the same alpha.
void VeskTextView::startFlash()
{
    if (m_flashAnimation)
        m_flashAnimation->stop();
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(900);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    // The fade starts slowly: after 450 of the 900 ms a quarter of the way is done, so the alpha
    // is 0.75 and the paint uses 0.45 * 0.75, about 0.34.
    animation->setEasingCurve(QEasingCurve::InQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_flashAlpha = value.toReal();
        viewport()->update();
    });
    // Clearing the target and the alpha ends the overlay in paintEvent(), and the last update
    // wipes it from the screen.
    connect(animation, &QVariantAnimation::finished, this, [this] {
        m_flashLine.reset();
        m_flashRange.reset();
        m_flashAlpha = 0;
        viewport()->update();
    });
    m_flashAnimation = animation;
    m_flashAlpha = 1;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    viewport()->update();
}

void VeskTextView::performTextFinderAction(TextFinderAction action)
{
    emit findActionRequested(action);
}

// ---- painting ----

void VeskTextView::paintEvent(QPaintEvent *event)
{
    if (!m_session) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    // Blocks get their formats as they come into view.
    const QList<BlockRect> blocks = blockRectsIn(event->rect().top(), event->rect().bottom() + 1);
    // drawLayers() takes the first and last block without a test, so it must not be called with an
    // empty list.
    if (!blocks.isEmpty()) {
        // This paint shows a styled block only where it meets the dirty area.
        const QList<QTextBlock> styled =
            m_session->styler().ensureStyled(blocks.first().block.blockNumber(), blocks.last().block.blockNumber());
        for (const BlockRect &shown : blocks) {
            if (styled.contains(shown.block) && !event->rect().contains(shown.rect.toAlignedRect()))
                viewport()->update(shown.rect.toAlignedRect());
        }
        // This painter has to end before the base class opens its own on the same viewport; the
        // enclosing braces see to that.
        QPainter painter(viewport());
        drawLayers(painter, event->rect(), blocks);
    }
    QPlainTextEdit::paintEvent(event);
    // Drawn after the text, so the translucent colour lies over the letters too.
    if (m_flashAlpha > 0) {
        QPainter painter(viewport());
        const QColor color = SystemColors::withAlpha(SystemColors::findHighlight(palette()), 0.45 * m_flashAlpha);
        for (const QRectF &rect : flashRects())
            painter.fillRect(rect, color);
    }
}

// Draws the marks from the bottom up, so a later one covers an earlier one: chunk bands, the debug
// line, the caret's line, proposals, matches, hover, brackets, errors. `blocks` must hold at least
// one entry.
void VeskTextView::drawLayers(QPainter &painter, const QRect &dirty, const QList<BlockRect> &blocks)
{
    const QTextBlock &firstBlock = blocks.first().block;
    const QTextBlock &lastBlock = blocks.last().block;
    const EditorSession *session = m_session;
    const EditorTheme &theme = session->theme();
    const QPalette &colors = palette();
    const qint64 firstLine = firstBlock.blockNumber();
    const qint64 lastLine = lastBlock.blockNumber();
    const qint64 visibleStart = firstBlock.position();
    // length() counts the block's separator: "abc" at position 10 has length 4, which gives 13,
    // the offset just after its last character.
    const qint64 visibleEnd = lastBlock.position() + lastBlock.length() - 1;
    const QRectF dirtyRect(dirty);
    // Inclusive at both ends, so a range that merely touches the visible text passes too.
    auto intersectsVisible = [&](const TextRange &range) {
        return range.location <= visibleEnd && range.end() >= visibleStart;
    };

    // R Markdown chunk bands.
    if (session->language() == CodeLanguage::rMarkdown) {
        const QColor fill = EditorTheme::chunkBackground.resolved(colors);
        for (const BlockRect &shown : blocks) {
            if (session->mirror().model().isChunkLine(shown.block.blockNumber()))
                painter.fillRect(shown.rect.intersected(dirtyRect), fill);
        }
    }

    // The debugger's line.
    if (m_debugLineIndex && *m_debugLineIndex >= firstLine && *m_debugLineIndex <= lastLine) {
        if (const std::optional<QRectF> band = lineRect(*m_debugLineIndex))
            painter.fillRect(*band, EditorTheme::debugLine.resolved(colors));
    }

    // The caret's line.
    const QTextCursor cursor = textCursor();
    if (session->mode() == EditorMode::document && session->configuration().highlightCurrentLine &&
        !cursor.hasSelection()) {
        const QTextBlock caretBlock = cursor.block();
        const auto shown = std::find_if(blocks.cbegin(), blocks.cend(),
                                        [&](const BlockRect &b) { return b.block == caretBlock; });
        // Stored anew because scrolling moves the line. refreshSelectionDecorations() uses this
        // rectangle to repaint the place the caret leaves.
        m_currentLineRect = shown != blocks.cend() ? shown->rect : lineRect(caretBlock.blockNumber()).value_or(QRectF());
        if (m_currentLineRect.intersects(dirtyRect)) {
            // Over nothing but the view's own opaque background the tint is
            // one opaque colour: filled, not blended pixel by pixel, which on
            // a long wrapped line is most of a keystroke's paint.
            QColor tint = EditorTheme::currentLine.resolved(colors);
            const qint64 caretLine = caretBlock.blockNumber();
            // Where a debug line or a chunk band lies beneath, the tint has to be blended by the
            // painter, or it would hide that colour.
            const bool bare = EditorModes::drawsBackground(session->mode()) && m_debugLineIndex != caretLine &&
                              !(session->language() == CodeLanguage::rMarkdown &&
                                session->mirror().model().isChunkLine(caretLine));
            if (bare && tint.alphaF() < 1) {
                const QColor under = EditorTheme::background(colors);
                const qreal a = tint.alphaF();
                // Ordinary blending done once per channel: a tint of 0.2 at alpha 0.5 over a
                // background of 1.0 gives 0.6. The result has full alpha.
                tint = QColor::fromRgbF(float(tint.redF() * a + under.redF() * (1 - a)),
                                        float(tint.greenF() * a + under.greenF() * (1 - a)),
                                        float(tint.blueF() * a + under.blueF() * (1 - a)));
            }
            painter.fillRect(m_currentLineRect, tint);
        }
    }

    // Proposals: a tinted band and a bar at the left edge on every line.
    const QColor accent = SystemColors::accent(colors);
    for (const TextRange &range : m_decorations.value(DecorationStyle::proposal)) {
        qint64 start;
        qint64 end;
        // An empty range has no characters to intersect but still marks the line it stands on.
        if (range.isEmpty()) {
            start = end = range.location;
        } else if (intersectsVisible(range)) {
            start = std::max(range.location, visibleStart);
            // The last character counts, not the position after it. In "ab" and "cd" on two lines,
            // the range {0, 3} ends with the line feed at 2, so the second line stays unmarked.
            end = std::min(range.end() - 1, visibleEnd);
        } else {
            continue;
        }
        const QTextBlock startBlock = document()->findBlock(int(start));
        const QTextBlock endBlock = document()->findBlock(int(end));
        if (!startBlock.isValid())
            continue;
        const int firstProposalLine = startBlock.blockNumber();
        const int lastProposalLine = endBlock.isValid() ? endBlock.blockNumber() : firstProposalLine;
        // Going through the visible blocks keeps a proposal of many lines from costing more than
        // the screen holds.
        for (const BlockRect &shown : blocks) {
            const int line = shown.block.blockNumber();
            if (line < firstProposalLine || line > lastProposalLine || !shown.rect.intersects(dirtyRect))
                continue;
            painter.fillRect(shown.rect, SystemColors::withAlpha(accent, 0.12));
            painter.fillRect(QRectF(0, shown.rect.top(), 3, shown.rect.height()), SystemColors::withAlpha(accent, 0.8));
        }
    }

    // Turned on only now: the full-width bands above keep hard edges, while the rounded and
    // slanted shapes below need smoothing.
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Search matches.
    // Lighter on dark, where a strong yellow under light ink leaves it unreadable.
    const QColor match =
        SystemColors::withAlpha(SystemColors::findHighlight(colors), AppAppearances::isDark(colors) ? 0.3 : 0.55);
    for (const TextRange &range : m_decorations.value(DecorationStyle::searchMatch)) {
        if (range.isEmpty() || !intersectsVisible(range))
            continue;
        for (const QRectF &rect : enclosingRects(range)) {
            QPainterPath path;
            // One pixel wider at the sides but inset at top and bottom, so the mark stays within
            // its row, as redrawGrown() expects.
            path.addRoundedRect(rect.adjusted(-1, 1, 1, -1), 3, 3);
            painter.fillPath(path, match);
        }
    }

    // The token under a hover card, with a dashed underline.
    if (m_hoverRange) {
        QPen dash(accent, 1);
        dash.setDashPattern({3, 2});
        for (const QRectF &rect : enclosingRects(*m_hoverRange)) {
            QPainterPath path;
            path.addRoundedRect(rect.adjusted(-1.5, 1, 1.5, -1), 3, 3);
            painter.fillPath(path, EditorTheme::hoverFill.resolved(colors));
            // Rounding and adding a half centres the one-pixel pen on a pixel row, so the line
            // stays sharp. With a top of 20 and a baseline offset of 13.4, 35.4 becomes 35.5.
            const qreal y = std::round(rect.top() + theme.baselineOffset() + 2) + 0.5;
            painter.setPen(dash);
            painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        }
    }

    // The bracket pair at the caret.
    const qint64 length = document()->characterCount() - 1;
    for (qint64 offset : std::as_const(m_bracketPair)) {
        // The pair dates from the last selection refresh, and the text may have become shorter
        // since.
        if (offset >= length)
            continue;
        for (const QRectF &rect : enclosingRects({offset, 1})) {
            QPainterPath path;
            path.addRoundedRect(rect.adjusted(-0.5, 1.5, 0.5, -1.5), 2.5, 2.5);
            painter.fillPath(path, EditorTheme::bracketFill.resolved(colors));
            painter.setPen(QPen(EditorTheme::bracketStroke.resolved(colors), 1));
            painter.drawPath(path);
        }
    }

    // Syntax errors: a wavy underline.
    QPen wave(SystemColors::red(colors), 1);
    wave.setJoinStyle(Qt::RoundJoin);
    painter.setPen(wave);
    for (const TextRange &range : m_decorations.value(DecorationStyle::error)) {
        if (range.isEmpty() || !intersectsVisible(range))
            continue;
        for (const QRectF &rect : enclosingRects(range)) {
            const qreal base = rect.top() + theme.baselineOffset() + 2.5;
            QPainterPath path(QPointF(rect.left(), base));
            // Each step goes 2 to the right and swaps sides. From a left edge of 10 and a base of
            // 30 the points are (12, 28.75), (14, 31.25) and so on.
            qreal sign = -1;
            for (qreal x = rect.left() + 2; x <= rect.right(); x += 2, sign = -sign)
                path.lineTo(x, base + sign * 1.25);
            painter.drawPath(path);
        }
    }
}

// ---- mouse, focus, appearance ----

void VeskTextView::mousePressEvent(QMouseEvent *event)
{
    // A press closes the hover card whatever the button. Ctrl alone with the left button on a name
    // asks for its definition; when no name is hit, the click goes on as an ordinary one.
    if (m_session) {
        if (EditorPopup *hover = m_session->popups().popup(EditorPopupKind::hover))
            hover->hide();
        const EditorHooks &hooks = m_session->hooks();
        if (hooks.onJumpToDefinition && event->button() == Qt::LeftButton &&
            (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
                Qt::ControlModifier &&
            m_session->language() != CodeLanguage::plain) {
            if (const std::optional<qint64> at = characterIndex(event->position())) {
                const std::optional<RToken> token = m_session->mirror().token(*at);
                if (token && (token->kind == RTokenKind::functionCall || token->kind == RTokenKind::argumentName ||
                              token->kind == RTokenKind::identifier)) {
                    // Pending changes go out before the hook runs, so that the jump is asked for
                    // with them delivered.
                    m_session->flushPendingChanges();
                    hooks.onJumpToDefinition(m_session->mirror().hoverRequest(*token));
                    // Returning here keeps the base class from moving the caret.
                    event->accept();
                    return;
                }
            }
        }
    }
    QPlainTextEdit::mousePressEvent(event);
}

void VeskTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class makes its own word selection first, which the wider one below then replaces.
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (!m_session || event->button() != Qt::LeftButton)
        return;
    // A double click takes a whole R name, dots, underscores and digits
    // included.
    const std::optional<qint64> at = characterIndex(event->position());
    const TextGapBuffer &text = m_session->mirror().units();
    if (!at || !RTokenizer::isIdentifierPart(text.at(*at).unicode()))
        return;
    // Grows outwards from the clicked unit while the neighbours belong to a name. In "my.var_2 <-
    // 1" a click on "v" at 3 reaches back to 0 and on to 8, selecting {0, 8}. The offset comes
    // from the document but indexes the mirror, so the two must agree.
    qint64 start = *at;
    qint64 end = *at + 1;
    while (start > 0 && RTokenizer::isIdentifierPart(text.at(start - 1).unicode()))
        --start;
    while (end < text.size() && RTokenizer::isIdentifierPart(text.at(end).unicode()))
        ++end;
    m_session->setSelection({start, end - start});
}

void VeskTextView::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    if (m_session && m_session->hooks().hoverProvider) {
        if (EditorPopup *hover = m_session->popups().ensure(EditorPopupKind::hover))
            hover->pointerDidMove(event->position());
    }
}

void VeskTextView::leaveEvent(QEvent *event)
{
    QPlainTextEdit::leaveEvent(event);
    if (m_session)
        m_session->popups().pointerDidLeave();
}

void VeskTextView::wheelEvent(QWheelEvent *event)
{
    // At the end of the scroll range the wheel moves nothing and scrollContentsBy() is not called,
    // so the card is hidden here as well.
    if (m_session) {
        if (EditorPopup *hover = m_session->popups().popup(EditorPopupKind::hover))
            hover->hide();
    }
    QPlainTextEdit::wheelEvent(event);
}

void VeskTextView::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (m_session)
        m_session->popups().focusDidLeave();
}

void VeskTextView::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_session) {
        // The token colours were resolved for the old palette.
        m_session->styler().invalidate();
        // The gutter is a widget apart and does not repaint with this view's viewport.
        if (LineNumberGutter *gutter = m_session->gutter())
            gutter->update();
    }
}

void VeskTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    if (m_session) {
        // Done after the base class has taken the new size, so the gutter is laid out against it.
        m_session->layoutGutter();
        if (LineNumberGutter *gutter = m_session->gutter())
            gutter->update();
    }
}

void VeskTextView::scrollContentsBy(int dx, int dy)
{
    QPlainTextEdit::scrollContentsBy(dx, dy);
    if (m_session) {
        // The text moves away from beneath the popups, so they close on any scroll, sideways
        // included. The gutter repaints to keep its numbers beside their lines.
        m_session->popups().hideAll();
        if (LineNumberGutter *gutter = m_session->gutter())
            gutter->update();
    }
}

} // namespace vesk
