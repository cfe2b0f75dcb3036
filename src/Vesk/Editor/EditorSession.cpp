/*
 * Joins one editor view to a text document, its text view, gutter, styler, marks and popups. The
 * document is either the controller's lasting buffer, which one session holds at a time, or one of
 * the session's own. An edit first passes through documentContentsChange, which updates the
 * mirror, the marks and the styling, and then through documentDidChange, which tells the host and
 * the popups; selection and gutter state follow in a deferred update that gathers many signals
 * into one. The host's descriptions arrive through update, and teardown detaches everything once,
 * whether the buffer is handed over or the session destroyed.
 */
#include "Editor/EditorSession.h"

#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorDocumentLayout.h"
#include "Editor/LineNumberGutter.h"
#include "Editor/VeskTextView.h"
#include "RSyntax/RSourceSnapshot.h"
#include "RSyntax/RSyntax.h"

#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vesk {

namespace {

// The extra space left of the text, beyond the document margin, so the text
// sits at its horizontal inset plus line padding while the margin gives the
// vertical inset.
int extraLeftMargin(EditorMode mode)
{
    // For a document the inset of 4 and padding of 5 make 9, less the margin of 6 leaves 3; the
    // console gets 4 + 5 - 5 = 4. A display editor would come to -2 and is held at 0.
    const QSizeF inset = EditorModes::textInset(mode);
    const qreal horizontal = inset.width() + EditorModes::linePadding(mode);
    return int(std::max<qreal>(0, horizontal - inset.height()));
}

bool isBracket(QChar c)
{
    switch (c.unicode()) {
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'{':
    case u'}': return true;
    default: return false;
    }
}

} // namespace

EditorSession::EditorSession(CodeEditorView &view)
    : m_view(&view), m_mode(view.mode()), m_language(view.language()), m_configuration(view.configuration()),
      m_theme(m_configuration.fontSize, m_configuration.tabWidth), m_mirror(m_language),
      m_styler(*this, m_mirror), m_marks(*this), m_popups(*this), m_keys(*this)
{
    // Without a controller, or with one that has no buffer, the session makes a document of its
    // own.
    if (EditorBuffer *buffer = view.controller() ? view.controller()->buffer() : nullptr) {
        // The editor before may still be on its way out (it is deleted a
        // turn later): it hands the buffer over now.
        if (EditorSession *holder = buffer->holder(); holder && holder != this)
            holder->releaseBuffer(true);
        m_buffer = buffer;
        m_buffer->setHolder(this);
        m_document = buffer->document();
        // A fresh layout: the last one served a text view that is gone.
        m_document->setDocumentLayout(new EditorDocumentLayout(m_document));
    } else {
        m_document = new QTextDocument(this);
        m_document->setDocumentLayout(new EditorDocumentLayout(m_document));
    }
    m_document->setUndoRedoEnabled(true);
    m_undoNames.setDocument(m_document);
    m_textView = new VeskTextView(this, m_document, &view);

    followDocument();
    connect(m_textView, &QPlainTextEdit::cursorPositionChanged, this, &EditorSession::scheduleDeferredUpdate);
    connect(m_textView, &QPlainTextEdit::selectionChanged, this, &EditorSession::scheduleDeferredUpdate);
    connect(m_textView, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (!m_gutter || !m_gutter->isVisible())
            return;
        // A non-zero dy means the text scrolled and every number moved; otherwise only the strip
        // beside the repainted rows is redrawn.
        if (dy != 0)
            m_gutter->update();
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });

    configureTextView();
    buildHierarchy();
    if (m_buffer)
        adoptBuffer();
    else
        loadText(view.text());
    // Comes after the text is in place: loadText clears the marks that this applies, and a pending
    // reveal needs lines to go to.
    apply(view);
    m_textView->show();
    m_popups.watchWindow(view.window());
}

EditorSession::~EditorSession()
{
    // Has to come before the delete, since it reads the text view's cursor and scroll bars and
    // detaches it.
    teardown();
    delete m_textView;
}

void EditorSession::followDocument()
{
    connect(m_document, &QTextDocument::contentsChange, this, &EditorSession::documentContentsChange);
    connect(m_document, &QTextDocument::contentsChanged, this, &EditorSession::documentDidChange);
    connect(m_document, &QTextDocument::undoCommandAdded, this, [this] { m_undoNames.commandAdded(); });
    // Qt calls slots in the order they were connected, so this runs after documentDidChange for
    // the same signal.
    connect(m_document, &QTextDocument::contentsChanged, this, [this] { m_undoNames.settle(); });
}

void EditorSession::teardown()
{
    // releaseBuffer may have done this already, long before the destructor calls it again.
    if (m_tornDown)
        return;
    m_tornDown = true;
    // First of all the steps, while the text view still shows the buffer's document and its cursor
    // and scroll position can be saved.
    leaveBuffer();
    m_styler.stop();
    m_popups.retire();
    // Another session may have taken the controller over by now; its registration must stay.
    if (m_controller && m_controller->session() == this)
        m_controller->setSession(nullptr);
    m_textView->detachSession();
    if (m_gutter)
        m_gutter->detachSession();
}

void EditorSession::adoptBuffer()
{
    m_mirror.adopt(*m_document);
    m_undoNames.adopt(*m_buffer);
    const std::optional<EditorBuffer::ViewState> state = m_buffer->viewState;
    if (state)
        m_styler.setGeneration(state->styleGeneration);
    m_styler.restyleAll();
    // The cursor goes before the scroll bars, because setting it can scroll the text to make the
    // caret visible and would undo the restored position.
    m_textView->setTextCursor(m_buffer->cursor);
    if (state) {
        m_textView->verticalScrollBar()->setValue(state->verticalScroll);
        m_textView->horizontalScrollBar()->setValue(state->horizontalScroll);
    }
    m_measured.reset();
    updateGutter();
    updateFittedHeight();
    scheduleDeferredUpdate();
}

void EditorSession::leaveBuffer()
{
    // Once another session is the holder, the state kept in the buffer is no longer this session's
    // to write.
    if (!m_buffer || m_buffer->holder() != this)
        return;
    m_undoNames.leave(*m_buffer);
    m_buffer->cursor = m_textView->textCursor();
    m_buffer->viewState = EditorBuffer::ViewState{m_textView->verticalScrollBar()->value(),
                                                  m_textView->horizontalScrollBar()->value(), m_styler.generation()};
    m_buffer->setHolder(nullptr);
}

void EditorSession::releaseBuffer(bool flush)
{
    if (!m_buffer)
        return;
    // Done while the session is still attached, so the host receives the last typed text.
    if (flush && !m_tornDown && m_mirror.needsSync())
        flushPendingChanges();
    // The view reads its edited text from here: it takes it before the
    // text goes with the buffer.
    if (m_view)
        m_view->settleText();
    // Needs m_document and m_buffer as they are, since leaveBuffer saves the view's state into the
    // buffer; they are replaced only afterwards.
    teardown();
    // Edits made by the next holder must not reach this session, whose mirror is emptied below.
    m_document->disconnect(this);
    m_buffer = nullptr;
    // The text view keeps a document of its own until it is deleted.
    auto *own = new QTextDocument(this);
    own->setDocumentLayout(new EditorDocumentLayout(own));
    m_document = own;
    m_undoNames.setDocument(own);
    m_mirror.clear();
    m_undoNames.clear();
    m_textView->setDocument(own);
}

// ---- construction and configuration ----

void EditorSession::configureTextView()
{
    VeskTextView *view = m_textView;
    const bool editable = EditorModes::isEditable(m_mode);
    view->setReadOnly(!editable);
    view->setUndoRedoEnabled(true);
    // Read-only code is selected with the mouse and shows no caret.
    view->setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse);
    view->setFrameShape(QFrame::NoFrame);
    view->setFont(m_theme.font());
    m_document->setDefaultFont(m_theme.font());
    view->setTabStopDistance(m_theme.tabStopDistance());
    // A display editor is transparent: the view it sits in shows through.
    const bool drawsBackground = EditorModes::drawsBackground(m_mode);
    view->setAutoFillBackground(drawsBackground);
    view->setBackgroundRole(QPalette::Base);
    view->viewport()->setAutoFillBackground(drawsBackground);
    view->setAccessibleName(EditorModes::accessibilityLabel(m_mode));
    view->setCenterOnScroll(false);
}

void EditorSession::buildHierarchy()
{
    VeskTextView *view = m_textView;
    m_document->setDocumentMargin(EditorModes::textInset(m_mode).height());
    // Without a scroll view the text wraps to the width and has no gutter. An existing gutter is
    // hidden rather than deleted, so a later change of mode can show it again.
    if (!hasScrollView()) {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        if (m_gutter)
            m_gutter->hide();
        layoutGutter();
        return;
    }
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    applyWrapping();
    applyGutter();
}

void EditorSession::applyWrapping()
{
    if (!hasScrollView())
        return;
    const bool wraps = EditorModes::wrapsLines(m_mode, m_configuration.wrapLines);
    m_textView->setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // Wrapped lines fit the viewport, so there is nothing to scroll sideways.
    m_textView->setHorizontalScrollBarPolicy(wraps ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    updateGutter();
}

void EditorSession::applyGutter()
{
    if (hasScrollView() && EditorModes::showsLineNumbers(m_mode, m_configuration.showLineNumbers)) {
        if (!m_gutter) {
            m_gutter = new LineNumberGutter(m_textView, this);
            connect(m_gutter, &LineNumberGutter::thicknessChanged, this, &EditorSession::layoutGutter);
        }
        // The layout below reads the thickness, so it is brought up to date first.
        m_gutter->updateThickness();
        m_gutter->show();
    } else if (m_gutter) {
        m_gutter->hide();
    }
    // Also needed after hiding, to give the gutter's margin back to the text.
    layoutGutter();
}

void EditorSession::layoutGutter()
{
    // Asks isHidden and not isVisible: the constructor lays out before the text view is shown,
    // when isVisible would be false even for a gutter that is meant to show.
    const bool shown = m_gutter && !m_gutter->isHidden();
    const int gutterWidth = shown ? m_gutter->thickness() : 0;
    // A document with a gutter 40 wide gets a left margin of 40 + 3 = 43, and 3 when the gutter is
    // hidden.
    m_textView->setViewportMargins(gutterWidth + (hasScrollView() ? extraLeftMargin(m_mode) : 0), 0, 0, 0);
    if (shown) {
        const QRect contents = m_textView->contentsRect();
        m_gutter->setGeometry(contents.left(), contents.top(), gutterWidth, m_textView->viewport()->height());
    }
}

void EditorSession::applyConfiguration(const EditorConfiguration &old)
{
    m_theme = EditorTheme(m_configuration.fontSize, m_configuration.tabWidth);
    m_textView->setFont(m_theme.font());
    m_document->setDefaultFont(m_theme.font());
    m_textView->setTabStopDistance(m_theme.tabStopDistance());
    // The kept measure is matched by width and edit generation alone, so a new font or tab width
    // would go unnoticed without this.
    m_measured.reset();
    if (old.wrapLines != m_configuration.wrapLines)
        applyWrapping();
    applyGutter();
    m_textView->viewport()->update();
    scheduleDeferredUpdate();
}

void EditorSession::update(const CodeEditorView &view, const QString *givenText)
{
    apply(view);
    const bool modeChanged = view.mode() != m_mode;
    if (modeChanged) {
        m_mode = view.mode();
        configureTextView();
        buildHierarchy();
        m_measured.reset();
    }
    const bool languageChanged = view.language() != m_language;
    if (languageChanged)
        m_language = view.language();
    // Copied even when nothing changed, because the comparison of font size and tab width further
    // down uses it in either case.
    const EditorConfiguration old = m_configuration;
    const bool configurationChanged = view.configuration() != m_configuration;
    if (configurationChanged) {
        m_configuration = view.configuration();
        applyConfiguration(old);
    }
    // A null givenText means the host brings no text. When loadText does load, it restyles and
    // measures on its own, so the steps below would only repeat that work.
    if (givenText && !(m_mirror.units() == *givenText) && loadText(*givenText))
        return;
    // Wrapping and line numbers do not affect styling, so a change of those alone skips this.
    if (modeChanged || languageChanged || old.fontSize != m_configuration.fontSize ||
        old.tabWidth != m_configuration.tabWidth)
        m_styler.restyleAll();
    if (modeChanged)
        updateFittedHeight();
}

void EditorSession::apply(const CodeEditorView &view)
{
    m_hooks = view.hooks();

    if (view.controller() != m_controller) {
        // Only a controller that still points here is cleared; one already given to another
        // session is left alone.
        if (m_controller && m_controller->session() == this)
            m_controller->setSession(nullptr);
        m_controller = view.controller();
        if (m_controller) {
            // Set before the pending reveal is taken up, which needs a session to act on.
            m_controller->setSession(this);
            if (const auto pending = m_controller->takePendingReveal())
                m_controller->revealWhenVisible(pending->range, pending->focus, 20);
        }
    }

    m_marks.take(view);

    m_textView->setPlaceholder(view.placeholder());

    // Uses popup and not ensure, so no card is made just to be hidden.
    if (!m_hooks.hoverProvider) {
        if (EditorPopup *hover = m_popups.popup(EditorPopupKind::hover))
            hover->hide();
    }
}

// ---- text ----

bool EditorSession::loadText(const QString &text)
{
    // A lasting document that already holds the text keeps its history.
    if (m_buffer && !m_mirror.needsSync() && m_mirror.units() == text)
        return false;
    // Selection and top line are read before the text is replaced. Both are cut to the new text
    // afterwards, so a shorter text is no problem.
    const TextRange selection = this->selection();
    const std::optional<qint64> firstVisible = firstVisibleLine();

    m_mirror.load(*m_document, text);
    // Old undo steps refer to positions in the old text. Their names are cleared along with them
    // so the two stay in step.
    m_document->clearUndoRedoStacks();
    m_undoNames.clear();
    m_marks.clear();

    m_styler.restyleAll();
    setSelection(selection);

    m_measured.reset();
    updateGutter();
    updateFittedHeight();
    scheduleDeferredUpdate();
    if (firstVisible && *firstVisible > 0)
        scrollToTop(std::min(*firstVisible, m_mirror.model().lineCount() - 1));
    return true;
}

void EditorSession::reloadText(const QString &text)
{
    if (m_mirror.needsSync() || !(m_mirror.units() == text))
        loadText(text);
}

void EditorSession::documentContentsChange(int position, int removed, int added)
{
    const EditorTextMirror::Change change =
        m_mirror.follow(*m_document, position, removed, added, [this](TextRange replaced, qint64 newLength,
                                                                      qint64 insertedLineFeeds) {
            // replace carries the marks itself, one replacement at a time; doing it again for the
            // joined change would move them twice.
            if (!m_carryingMarkers)
                carryThroughEdit(replaced, newLength, insertedLineFeeds);
        });
    switch (change) {
    case EditorTextMirror::Change::none: return;
    case EditorTextMirror::Change::whole: m_styler.textChangedFrom(0); break;
    case EditorTextMirror::Change::edit:
        // Lines before the edit keep their styling; the styler is told only of the block where the
        // change starts.
        m_styler.textChangedFrom(m_document->findBlock(position).blockNumber());
        // Styled now, before the layout lays out the changed lines, so a
        // keystroke lays its line out once, as a syntax highlighter's would.
        if (!m_textView->hasMarkedText())
            m_styler.restyleDirtyLines(true);
        break;
    }
    scheduleDeferredUpdate();
}

void EditorSession::carryThroughEdit(TextRange replaced, qint64 newLength, qint64 insertedLineFeeds)
{
    m_marks.carryThroughEdit(replaced, newLength, insertedLineFeeds);
    m_popups.editDidReplace(replaced, newLength);
}

void EditorSession::documentDidChange()
{
    // Qt sends contentsChanged for changes of format too. When no text change was followed,
    // nothing below has to run.
    if (!m_mirror.takeFinishedChange())
        return;
    // Taken once per finished change, so a later change that was not typed is not reported with
    // this character.
    const std::optional<char16_t> typed = m_textView->takeLastTypedCharacter();
    if (!m_textView->hasMarkedText())
        m_styler.restyleDirtyLines();
    syncTextToBinding();
    m_measured.reset();
    // The rows repaint with the text's own updates (updateRequest); a change
    // of line count repaints the whole view.
    if (m_gutter)
        m_gutter->updateThickness();
    updateFittedHeight();
    scheduleDeferredUpdate();
    if (EditorPopup *hover = m_popups.popup(EditorPopupKind::hover))
        hover->hide();
    // A change made as typing tells the popups once its caret is placed.
    m_popups.textDidChange(typed);
}

void EditorSession::syncTextToBinding()
{
    if (m_mirror.takeUnsynced())
        emit textWritten();
}

void EditorSession::flushPendingChanges()
{
    if (!m_textView->hasMarkedText())
        m_styler.restyleDirtyLines();
    syncTextToBinding();
}

void EditorSession::scheduleDeferredUpdate()
{
    // Cursor, selection and text signals often come together; the flag lets them share a single
    // update.
    if (m_deferredUpdateScheduled || m_tornDown)
        return;
    m_deferredUpdateScheduled = true;
    // Qt drops a queued call when its receiver is destroyed, so a session deleted in the meantime
    // is not called.
    QMetaObject::invokeMethod(this, &EditorSession::deferredUpdate, Qt::QueuedConnection);
}

void EditorSession::deferredUpdate()
{
    // Cleared before the work, so that a change made during the update can schedule the next one.
    m_deferredUpdateScheduled = false;
    if (m_tornDown)
        return;
    // documentDidChange normally has synced by now; this catches changes that reached the mirror
    // without it.
    if (m_mirror.needsSync()) {
        flushPendingChanges();
        m_measured.reset();
        updateGutter();
        updateFittedHeight();
    }
    updateSelectionState();
}

TextRange EditorSession::selection() const
{
    const QTextCursor cursor = m_textView->textCursor();
    // Start and end come in text order, so the range does not tell at which end the caret stands.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void EditorSession::setSelection(TextRange range)
{
    const qint64 length = textLength();
    // With a length of 10, {8, 5} selects 8 to 10 and {20, 3} becomes a caret at 10.
    const qint64 location = std::clamp<qint64>(range.location, 0, length);
    const qint64 end = location + std::clamp<qint64>(range.length, 0, length - location);
    QTextCursor cursor(m_document);
    cursor.setPosition(int(location));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    m_textView->setTextCursor(cursor);
}

void EditorSession::updateSelectionState()
{
    const TextRange range = selection();
    const RLineIndex &lines = m_mirror.model().lines();
    const qint64 first = lines.lineContaining(range.location);
    qint64 last = lines.lineContaining(range.end());
    if (range.length > 0 && last > first && lines.startOfLine(last) == range.end())
        --last;
    const RLineRange selected{first, last};
    // Moving the caret within a line leaves this equal and spares the gutter a repaint.
    if (selected != m_selectedLines) {
        m_selectedLines = selected;
        if (m_gutter)
            m_gutter->update();
    }
    if (m_controller)
        m_controller->updateCursor(int(first + 1), int(range.location - lines.startOfLine(first) + 1));
    m_textView->refreshSelectionDecorations(first);
    m_popups.selectionDidChange();
}

void EditorSession::updateGutter()
{
    if (m_gutter)
        m_gutter->refresh();
}

std::optional<qint64> EditorSession::firstVisibleLine() const
{
    if (!hasScrollView() || textLength() == 0)
        return std::nullopt;
    return m_textView->firstVisibleBlock().blockNumber();
}

void EditorSession::scrollToTop(qint64 line)
{
    const QTextBlock block = m_document->findBlockByNumber(int(line));
    // QPlainTextEdit scrolls vertically by rows, not pixels. firstLineNumber counts the wrapped
    // rows above the block, which the block number would miss.
    if (block.isValid())
        m_textView->verticalScrollBar()->setValue(block.firstLineNumber());
}

// ---- fitted height ----

qreal EditorSession::fittedHeight(qreal width)
{
    // Rounding lets tiny changes of width reuse the kept measure, and the floor of 40 keeps a
    // nearly closed view from measuring as a very tall one.
    const qreal w = std::max<qreal>(std::round(width), 40);
    if (m_measured && m_measured->width == w && m_measured->generation == m_mirror.editGeneration())
        return m_measured->height;

    const qreal verticalInset = EditorModes::textInset(m_mode).height();
    const int leftMargin = hasScrollView() ? extraLeftMargin(m_mode) : 0;
    // What the plain-text layout gives each line: the viewport's width less
    // the document margins and the caret's width.
    const qreal lineWidth = std::max<qreal>(1, w - leftMargin - 2 * m_document->documentMargin() -
                                                   m_textView->cursorWidth());
    // The console shows 8 rows at most, so counting stops at 9 however long its text is.
    const qint64 limit = m_mode == EditorMode::console ? 9 : LLONG_MAX;
    QTextOption option = m_document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(m_theme.tabStopDistance());
    qint64 rows = 0;
    for (QTextBlock block = m_document->begin(); block.isValid() && rows < limit; block = block.next()) {
        // A layout of its own for each line, so measuring at any width leaves the one on screen
        // untouched.
        QTextLayout layout(block.text(), m_theme.font());
        layout.setTextOption(option);
        layout.beginLayout();
        while (rows < limit) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(lineWidth);
            ++rows;
        }
        layout.endLayout();
    }
    rows = std::max<qint64>(rows, 1);
    const qreal lineHeight = m_theme.lineHeight();
    // In a console with rows 16 high, 2 rows make 32, and with twice the inset of 5 and the extra
    // pixel the height is 43; from 8 rows on, content stays at 128.
    const qreal content = m_mode == EditorMode::console ? qreal(std::clamp<qint64>(rows, 1, 8)) * lineHeight
                                                        : std::ceil(qreal(rows) * lineHeight);
    // The plain-text edit scrolls unless one more pixel stands below the
    // last line's bottom margin.
    const qreal height = content + 2 * verticalInset + 1;
    m_measured = Measure{w, m_mirror.editGeneration(), height};
    return height;
}

void EditorSession::updateFittedHeight()
{
    if (!m_view)
        return;
    // A document editor does not size itself to its text, so any height set in an earlier mode is
    // taken back.
    if (m_mode == EditorMode::document) {
        m_view->setFittedHeight(std::nullopt);
        return;
    }
    // A view that has no width yet is measured as if it were 320 wide.
    const qreal width = m_view->width() > 0 ? m_view->width() : 320;
    m_view->setFittedHeight(fittedHeight(width));
}

// ---- services ----

void EditorSession::reveal(qint64 line, bool flash)
{
    line = std::clamp<qint64>(line, 0, m_mirror.model().lineCount() - 1);
    const QTextBlock block = m_document->findBlockByNumber(int(line));
    const std::optional<QRectF> band = m_textView->lineRect(line);
    if (!band || !block.isValid()) {
        m_textView->ensureCursorVisible();
        return;
    }
    const QRectF visible = m_textView->viewport()->rect();
    // A line that is already wholly in view is not scrolled.
    if (!visible.contains(*band)) {
        if (hasScrollView()) {
            // The editor scrolls by rows: put the line a third of the way
            // down the visible rows.
            const int rows = std::max(1, int(visible.height() / m_theme.lineHeight()));
            const int layoutLines = std::max(1, block.layout()->lineCount());
            // Aims at the middle row of a wrapped line. One that starts at row 100 and takes 3
            // rows has its middle at 101; with 30 visible rows the scroll value is 101 - 10 = 91.
            const int middle = block.firstLineNumber() + layoutLines / 2;
            m_textView->verticalScrollBar()->setValue(std::max(0, middle - rows / 3));
        } else {
            m_textView->ensureCursorVisible();
        }
    }
    if (flash)
        m_textView->flash(line);
}

void EditorSession::revealMatch(TextRange range)
{
    const qint64 length = textLength();
    const qint64 location = std::clamp<qint64>(range.location, 0, length);
    const TextRange clamped{location, std::clamp<qint64>(range.length, 0, length - location)};
    // Comes before the selection is set. Setting the cursor first could scroll just far enough to
    // show the line, and reveal would then leave it at the edge.
    reveal(m_mirror.model().lines().lineContaining(clamped.location), false);
    setSelection(clamped);
    // Reveal only scrolls by rows; in an unwrapped long line this also brings the caret's column
    // into view.
    m_textView->ensureCursorVisible();
    if (!clamped.isEmpty())
        m_textView->showFindIndicator(clamped);
}

void EditorSession::replace(const QList<Replacement> &edits, const QString &actionName)
{
    if (m_textView->isReadOnly() || edits.isEmpty())
        return;
    QList<Replacement> ordered = edits;
    // Works from the end of the text to its start. All ranges refer to the text before the batch,
    // and a replacement further down does not shift those above it; the model's old line index
    // stays right for them too.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Replacement &a, const Replacement &b) {
        return a.range.location > b.range.location;
    });
    m_undoNames.beginNaming(actionName);
    m_carryingMarkers = true;
    // An undo puts the caret where the block began: at the last change.
    QTextCursor cursor(m_document);
    cursor.setPosition(int(std::clamp<qint64>(ordered.first().range.location, 0, textLength())));
    cursor.beginEditBlock();
    for (const Replacement &edit : std::as_const(ordered)) {
        // Read anew each time, as the replacement before may have changed the length.
        const qint64 length = m_document->characterCount() - 1;
        const qint64 location = std::clamp<qint64>(edit.range.location, 0, length);
        const TextRange range{location, std::clamp<qint64>(edit.range.length, 0, length - location)};
        cursor.setPosition(int(range.location));
        cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        cursor.insertText(edit.text);
        // What the document holds may differ from the text given (a CR LF
        // is one break there).
        const qint64 newLength = m_document->characterCount() - 1 - (length - range.length);
        // Counts line breaks, with CR LF as one: a text with one CR LF and one single LF has 2 + 1
        // - 1 = 2.
        const qint64 lineFeeds = edit.text.count(QLatin1Char('\n')) + edit.text.count(QLatin1Char('\r')) -
                                 edit.text.count(QLatin1String("\r\n"));
        // Qt reports one change spanning the whole batch at its end, so the
        // marks are carried through each replacement here.
        carryThroughEdit(range, newLength, lineFeeds);
    }
    cursor.endEditBlock();
    // Stays set until the edit block has ended, since that is when the document reports the joined
    // change.
    m_carryingMarkers = false;
    m_undoNames.endNaming();
    m_undoNames.setSeparatesNextUserEdit(true);
}

QList<qint64> EditorSession::matchingBracketPair(qint64 caret)
{
    if (m_language == CodeLanguage::plain)
        return {};
    std::shared_ptr<RSourceSnapshot> snapshot;
    // The bracket before the caret is tried first, then the one after it. In "f(x)" with the caret
    // at 4, index 3 is the closing bracket and the answer is {3, 1}. If the first has no partner,
    // the second still gets its turn.
    for (const qint64 at : {caret - 1, caret}) {
        if (at < 0 || at >= textLength() || !isBracket(m_mirror.units().at(at)))
            continue;
        // Taken at most once, and only when a bracket stands beside the caret, so ordinary caret
        // moves cost no snapshot.
        if (!snapshot)
            snapshot = this->snapshot();
        if (const std::optional<qint64> partner = RSyntax::matchingBracket(at, *snapshot, 1000))
            return {at, *partner};
    }
    return {};
}

std::shared_ptr<RSourceSnapshot> EditorSession::snapshot()
{
    // Lines still waiting for styling are brought up to date first, except while the view has
    // marked text, as everywhere in this class.
    if (!m_textView->hasMarkedText())
        m_styler.restyleDirtyLines();
    return m_mirror.model().snapshot(m_mirror.text());
}

} // namespace vesk
