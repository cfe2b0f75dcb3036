#include "Editor/EditorSession.h"

#include "Editor/CodeEditorController.h"
#include "Editor/EditorBuffer.h"
#include "Editor/CompletionController.h"
#include "Editor/SignatureController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/LineNumberGutter.h"
#include "Editor/VeskTextView.h"
#include "RSyntax/RSourceSnapshot.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QSignalBlocker>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace vesk {

namespace {

std::array<EditorPopupFactory, 3> &popupFactories()
{
    static std::array<EditorPopupFactory, 3> factories;
    return factories;
}

// The document's text for a range, with its block separators as line feeds.
QString documentText(QTextDocument *document, int position, int length)
{
    if (length <= 0)
        return {};
    QTextCursor cursor(document);
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QString wholeDocumentText(QTextDocument *document)
{
    QString text = document->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// The extra space left of the text, beyond the document margin, so the text
// sits at its horizontal inset plus line padding while the margin gives the
// vertical inset.
int extraLeftMargin(EditorMode mode)
{
    const QSizeF inset = EditorModes::textInset(mode);
    const qreal horizontal = inset.width() + EditorModes::linePadding(mode);
    return int(std::max<qreal>(0, horizontal - inset.height()));
}

} // namespace

EditorSession::EditorSession(CodeEditorView &view)
    : m_view(&view), m_mode(view.mode()), m_language(view.language()), m_configuration(view.configuration()),
      m_theme(m_configuration.fontSize, m_configuration.tabWidth), m_model(toSourceLanguage(m_language)),
      m_lastSyncedText(view.text())
{
    if (EditorBuffer *buffer = view.controller() ? view.controller()->buffer() : nullptr) {
        // The editor before may still be on its way out (it is deleted a
        // turn later): it hands the buffer over now.
        if (EditorSession *holder = buffer->holder(); holder && holder != this)
            holder->releaseBuffer(true);
        m_buffer = buffer;
        m_buffer->setHolder(this);
        m_document = buffer->document();
        // A fresh layout: the last one served a text view that is gone.
        m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document));
    } else {
        m_document = new QTextDocument(this);
        m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document));
    }
    m_document->setUndoRedoEnabled(true);
    m_textView = new VeskTextView(this, m_document, &view);

    connect(m_document, &QTextDocument::contentsChange, this, &EditorSession::documentContentsChange);
    connect(m_document, &QTextDocument::contentsChanged, this, &EditorSession::textViewDidChangeText);
    connect(m_document, &QTextDocument::undoCommandAdded, this, &EditorSession::documentUndoCommandAdded);
    connect(m_document, &QTextDocument::contentsChanged, this,
            [this] { m_settledUndoState = m_document->availableUndoSteps(); });
    connect(m_textView, &QPlainTextEdit::cursorPositionChanged, this, &EditorSession::scheduleDeferredUpdate);
    connect(m_textView, &QPlainTextEdit::selectionChanged, this, &EditorSession::scheduleDeferredUpdate);
    connect(m_textView, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (!m_gutter || !m_gutter->isVisible())
            return;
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
    apply(view);
    m_textView->show();
    containerDidMoveToWindow(view.window());
}

EditorSession::~EditorSession()
{
    teardown();
    delete m_textView;
}

void EditorSession::teardown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    leaveBuffer();
    if (m_observedWindow)
        m_observedWindow->removeEventFilter(this);
    m_observedWindow = nullptr;
    hideTransientUI();
    if (m_controller && m_controller->session() == this)
        m_controller->setSession(nullptr);
    m_textView->detachSession();
    if (m_gutter)
        m_gutter->detachSession();
}

void EditorSession::adoptBuffer()
{
    m_text = wholeDocumentText(m_document);
    m_bindingBuffers.reset();
    // The host's text is compared with the document when it arrives
    // (loadText), so the same text keeps the history.
    m_lastSyncedText = m_text;
    m_textNeedsSync = false;
    m_handledGeneration = m_editGeneration;
    m_undoSteps = m_buffer->undoSteps;
    m_settledUndoState = m_buffer->settledUndoState;
    const std::optional<EditorBuffer::ViewState> state = m_buffer->viewState;
    if (state)
        m_styleGeneration = state->styleGeneration;
    restyleAll();
    m_textView->setTextCursor(m_buffer->cursor);
    if (state) {
        m_textView->verticalScrollBar()->setValue(state->verticalScroll);
        m_textView->horizontalScrollBar()->setValue(state->horizontalScroll);
    }
    // Typing now is a step of its own, never merged into the last one.
    m_textView->m_separateNextUserEdit = !m_undoSteps.isEmpty();
    m_measured.reset();
    updateGutter();
    updateFittedHeight();
    scheduleDeferredUpdate();
}

void EditorSession::leaveBuffer()
{
    if (!m_buffer || m_buffer->holder() != this)
        return;
    m_buffer->undoSteps = m_undoSteps;
    m_buffer->settledUndoState = m_settledUndoState;
    m_buffer->cursor = m_textView->textCursor();
    m_buffer->viewState = EditorBuffer::ViewState{m_textView->verticalScrollBar()->value(),
                                                  m_textView->horizontalScrollBar()->value(), m_styleGeneration};
    m_buffer->setHolder(nullptr);
}

void EditorSession::releaseBuffer(bool flush)
{
    if (!m_buffer)
        return;
    if (flush && !m_tornDown && m_textNeedsSync)
        flushPendingChanges();
    teardown();
    m_document->disconnect(this);
    m_buffer = nullptr;
    // The text view keeps a document of its own until it is deleted.
    auto *own = new QTextDocument(this);
    own->setDocumentLayout(new QPlainTextDocumentLayout(own));
    m_document = own;
    m_text.clear();
    m_lastSyncedText.clear();
    m_bindingBuffers.reset();
    m_model.reset(m_text);
    m_undoSteps.clear();
    m_settledUndoState = 0;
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
        m_gutter->updateThickness();
        m_gutter->show();
    } else if (m_gutter) {
        m_gutter->hide();
    }
    layoutGutter();
}

void EditorSession::layoutGutter()
{
    const bool shown = m_gutter && !m_gutter->isHidden();
    const int gutterWidth = shown ? m_gutter->thickness() : 0;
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
    m_measured.reset();
    if (old.wrapLines != m_configuration.wrapLines)
        applyWrapping();
    applyGutter();
    m_textView->viewport()->update();
    scheduleDeferredUpdate();
}

void EditorSession::update(const CodeEditorView &view)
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
    const EditorConfiguration old = m_configuration;
    const bool configurationChanged = view.configuration() != m_configuration;
    if (configurationChanged) {
        m_configuration = view.configuration();
        applyConfiguration(old);
    }
    if (view.text() != m_lastSyncedText && loadText(view.text()))
        return;
    if (modeChanged || languageChanged || old.fontSize != m_configuration.fontSize ||
        old.tabWidth != m_configuration.tabWidth)
        restyleAll();
    if (modeChanged)
        updateFittedHeight();
}

void EditorSession::apply(const CodeEditorView &view)
{
    m_hooks = view.hooks();

    if (view.controller() != m_controller) {
        if (m_controller && m_controller->session() == this)
            m_controller->setSession(nullptr);
        m_controller = view.controller();
        if (m_controller) {
            m_controller->setSession(this);
            if (const auto pending = m_controller->takePendingReveal())
                m_controller->revealWhenVisible(pending->range, pending->focus, 20);
        }
    }

    if (view.breakpoints() != m_breakpoints) {
        m_breakpoints = view.breakpoints();
        updateGutter();
    }

    const EditorDiagnostics &diagnostics = view.diagnostics();
    if (diagnostics != m_appliedDiagnostics) {
        m_appliedDiagnostics = diagnostics;
        m_diagnostics.clear();
        for (auto it = diagnostics.lines.cbegin(); it != diagnostics.lines.cend(); ++it)
            m_diagnostics.insert(it.key(), it.value());
        setDecoration(diagnostics.underlines, DecorationStyle::error);
        updateGutter();
    }

    if (view.debugLine() != m_debugLine) {
        m_debugLine = view.debugLine();
        m_textView->setDebugLineIndex(m_debugLine ? std::optional<qint64>(*m_debugLine - 1) : std::nullopt);
        updateGutter();
        if (m_debugLine)
            reveal(*m_debugLine - 1, false);
    }

    m_textView->setPlaceholder(view.placeholder());

    if (!m_hooks.hoverProvider) {
        if (EditorPopup *hover = popup(EditorPopupKind::hover))
            hover->hide();
    }
}

// ---- text ----

bool EditorSession::loadText(const QString &text)
{
    // A lasting document that already holds the text keeps its history.
    if (m_buffer && !m_textNeedsSync && text == m_text) {
        m_lastSyncedText = text;
        return false;
    }
    const TextRange selection = this->selection();
    const std::optional<qint64> firstVisible = firstVisibleLine();

    m_applyingExternalText = true;
    m_document->setPlainText(text);
    m_applyingExternalText = false;
    // The document keeps its own breaks: a CR LF or a lone CR is one block
    // separator there, so the mirror is read back rather than copied.
    m_text = wholeDocumentText(m_document);
    m_bindingBuffers.reset();
    m_lastSyncedText = text;
    m_textNeedsSync = false;
    m_handledGeneration = m_editGeneration;

    m_document->clearUndoRedoStacks();
    m_undoSteps.clear();
    m_settledUndoState = 0;
    m_pendingUndoName.reset();
    m_textView->m_separateNextUserEdit = false;

    m_textView->removeAllDecorations();
    m_diagnostics.clear();

    restyleAll();
    setSelection(selection);

    m_measured.reset();
    updateGutter();
    updateFittedHeight();
    scheduleDeferredUpdate();
    if (firstVisible && *firstVisible > 0)
        scrollToTop(std::min(*firstVisible, m_model.lineCount() - 1));
    return true;
}

void EditorSession::reloadText(const QString &text)
{
    if (text != m_lastSyncedText || m_textNeedsSync)
        loadText(text);
}

void EditorSession::documentContentsChange(int position, int removed, int added)
{
    // A change of the whole document counts its final block separator,
    // which the text does not hold.
    const qint64 newLength = m_document->characterCount() - 1;
    const qint64 oldLength = m_text.size();
    if (position < 0 || position > oldLength || position > newLength) {
        m_text = wholeDocumentText(m_document);
        m_bindingBuffers.reset();
        m_model.reset(m_text);
        if (m_staleFrom >= 0)
            m_staleFrom = 0;
        ++m_editGeneration;
        m_textNeedsSync = true;
        scheduleDeferredUpdate();
        return;
    }
    removed = int(std::clamp<qint64>(removed, 0, oldLength - position));
    added = int(std::clamp<qint64>(added, 0, newLength - position));
    if (m_applyingExternalText) {
        ++m_editGeneration;
        return;
    }
    const QString piece = documentText(m_document, position, added);
    // Formatting alone reports the range unchanged: not an edit.
    if (removed == added && QStringView(m_text).mid(position, removed) == piece)
        return;

    const TextRange replaced{position, removed};
    m_text.replace(position, removed, piece);
    m_bindingBuffers.recordEdit(replaced, piece);
    ++m_editGeneration;
    if (!m_carryingMarkers)
        carryThroughEdit(replaced, added, piece.count(QLatin1Char('\n')));
    m_model.replaceCharacters(replaced, added, m_text);
    // Stale blocks below an edit that removed lines move up with it.
    if (m_staleFrom >= 0)
        m_staleFrom = std::clamp<qint64>(m_document->findBlock(position).blockNumber(), 0, m_staleFrom);
    m_textNeedsSync = true;
    scheduleDeferredUpdate();
}

void EditorSession::carryThroughEdit(TextRange replaced, qint64 newLength, qint64 insertedLineFeeds)
{
    m_textView->adjustDecorations(replaced, newLength);
    for (const auto &popup : m_popups) {
        if (popup)
            popup->editDidReplace(replaced, newLength);
    }
    if (!m_diagnostics.isEmpty() || !m_textView->decorations().value(DecorationStyle::error).isEmpty())
        adjustDiagnostics(replaced, newLength, insertedLineFeeds);
}

void EditorSession::textViewDidChangeText()
{
    if (m_applyingExternalText || m_handledGeneration == m_editGeneration)
        return;
    m_handledGeneration = m_editGeneration;
    const std::optional<char16_t> typed = m_textView->takeLastTypedCharacter();
    if (!m_textView->hasMarkedText())
        restyleDirtyLines();
    syncTextToBinding();
    m_measured.reset();
    // The rows repaint with the text's own updates (updateRequest); a change
    // of line count repaints the whole view.
    if (m_gutter)
        m_gutter->updateThickness();
    updateFittedHeight();
    scheduleDeferredUpdate();
    if (EditorPopup *hover = popup(EditorPopupKind::hover))
        hover->hide();
    // A change made as typing tells the popups once its caret is placed.
    if (m_holdingPopupNotice)
        m_heldPopupNotice = typed;
    else
        tellPopupsOfChange(typed);
}

void EditorSession::tellPopupsOfChange(std::optional<char16_t> typed)
{
    if (m_mode == EditorMode::display)
        return;
    if (!popup(EditorPopupKind::completion) && m_hooks.completionProvider)
        ensurePopup(EditorPopupKind::completion);
    if (EditorPopup *completion = popup(EditorPopupKind::completion))
        completion->textDidChange(typed);
    if (popup(EditorPopupKind::signature) || m_hooks.signatureProvider) {
        if (EditorPopup *signature = ensurePopup(EditorPopupKind::signature))
            signature->textDidChange(typed);
    }
}

void EditorSession::syncTextToBinding()
{
    if (!m_textNeedsSync)
        return;
    m_textNeedsSync = false;
    const QString &buffer = m_bindingBuffers.handOut(m_text);
    m_lastSyncedText = buffer;
    if (m_view)
        m_view->writeText(buffer);
}

void EditorSession::flushPendingChanges()
{
    if (!m_textView->hasMarkedText())
        restyleDirtyLines();
    syncTextToBinding();
}

void EditorSession::scheduleDeferredUpdate()
{
    if (m_deferredUpdateScheduled || m_tornDown)
        return;
    m_deferredUpdateScheduled = true;
    QMetaObject::invokeMethod(this, &EditorSession::deferredUpdate, Qt::QueuedConnection);
}

void EditorSession::deferredUpdate()
{
    m_deferredUpdateScheduled = false;
    if (m_tornDown)
        return;
    if (m_textNeedsSync) {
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
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void EditorSession::setSelection(TextRange range)
{
    const qint64 length = m_text.size();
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
    const RLineIndex &lines = m_model.lines();
    const qint64 first = lines.lineContaining(range.location);
    qint64 last = lines.lineContaining(range.end());
    if (range.length > 0 && last > first && lines.startOfLine(last) == range.end())
        --last;
    const RLineRange selected{first, last};
    if (selected != m_selectedLines) {
        m_selectedLines = selected;
        if (m_gutter)
            m_gutter->update();
    }
    if (m_controller)
        m_controller->updateCursor(int(first + 1), int(range.location - lines.startOfLine(first) + 1));
    m_textView->refreshSelectionDecorations(first);
    for (EditorPopupKind kind : {EditorPopupKind::completion, EditorPopupKind::signature}) {
        if (EditorPopup *p = popup(kind))
            p->selectionDidChange();
    }
}

void EditorSession::updateGutter()
{
    if (!m_gutter)
        return;
    m_gutter->updateThickness();
    m_gutter->update();
}

std::optional<qint64> EditorSession::firstVisibleLine() const
{
    if (!hasScrollView() || m_text.isEmpty())
        return std::nullopt;
    return m_textView->firstVisibleBlock().blockNumber();
}

void EditorSession::scrollToTop(qint64 line)
{
    const QTextBlock block = m_document->findBlockByNumber(int(line));
    if (block.isValid())
        m_textView->verticalScrollBar()->setValue(block.firstLineNumber());
}

// ---- fitted height ----

qreal EditorSession::fittedHeight(qreal width)
{
    const qreal w = std::max<qreal>(std::round(width), 40);
    if (m_measured && m_measured->width == w && m_measured->generation == m_editGeneration)
        return m_measured->height;

    const qreal verticalInset = EditorModes::textInset(m_mode).height();
    const int leftMargin = hasScrollView() ? extraLeftMargin(m_mode) : 0;
    // What the plain-text layout gives each line: the viewport's width less
    // the document margins and the caret's width.
    const qreal lineWidth = std::max<qreal>(1, w - leftMargin - 2 * m_document->documentMargin() -
                                                   m_textView->cursorWidth());
    const qint64 limit = m_mode == EditorMode::console ? 9 : LLONG_MAX;
    QTextOption option = m_document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(m_theme.tabStopDistance());
    qint64 rows = 0;
    for (QTextBlock block = m_document->begin(); block.isValid() && rows < limit; block = block.next()) {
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
    const qreal content = m_mode == EditorMode::console ? qreal(std::clamp<qint64>(rows, 1, 8)) * lineHeight
                                                        : std::ceil(qreal(rows) * lineHeight);
    // The plain-text edit scrolls unless one more pixel stands below the
    // last line's bottom margin.
    const qreal height = content + 2 * verticalInset + 1;
    m_measured = Measure{w, m_editGeneration, height};
    return height;
}

void EditorSession::updateFittedHeight()
{
    if (!m_view)
        return;
    if (m_mode == EditorMode::document) {
        m_view->setFittedHeight(std::nullopt);
        return;
    }
    const qreal width = m_view->width() > 0 ? m_view->width() : 320;
    m_view->setFittedHeight(fittedHeight(width));
}

// ---- styling ----

QList<QTextLayout::FormatRange> EditorSession::formatsFor(const QList<RToken> &tokens, qint64 base,
                                                          qint64 limit) const
{
    QList<QTextLayout::FormatRange> formats;
    m_theme.apply(tokens, formats, base, limit, m_textView->palette());
    return formats;
}

void EditorSession::restyleAll()
{
    m_model.reset(m_text, toSourceLanguage(m_language));
    m_model.relex(m_text, [](qint64, TextRange, const QList<RToken> &) {});
    invalidateStyles();
}

void EditorSession::invalidateStyles()
{
    m_styleGeneration = m_styleGeneration == INT_MAX ? 1 : m_styleGeneration + 1;
    m_textView->viewport()->update();
}

void EditorSession::relayoutBlock(const QTextBlock &block, bool repaint)
{
    // New formats record a change of the whole block, which the plain-text
    // layout can only take as a change reaching into the next block: it
    // would repaint the whole view. It hears of the change with its signals
    // held, and the block alone is repainted.
    {
        const QSignalBlocker quiet(m_document->documentLayout());
        m_document->markContentsDirty(block.position(), block.length());
    }
    if (repaint)
        emit m_document->documentLayout()->updateBlock(block);
}

RLineRange EditorSession::linesNearView() const
{
    const qint64 last = std::max<qint64>(m_document->blockCount() - 1, 0);
    // A fitted editor shows all of its lines.
    if (!hasScrollView())
        return {0, last};
    // A few lines either side: the caret's rectangle and a line scrolled
    // in by the edit reach past the rows on screen.
    constexpr qint64 margin = 3;
    const qint64 first = m_textView->firstVisibleBlock().blockNumber();
    const QTextBlock bottom = m_textView->cursorForPosition(QPoint(0, m_textView->viewport()->height())).block();
    const qint64 lastShown = bottom.isValid() ? bottom.blockNumber() : last;
    return {std::max<qint64>(first - margin, 0), std::min(lastShown + margin, last)};
}

void EditorSession::restyleDirtyLines()
{
    if (m_model.isClean())
        return;
    const RLineRange near = linesNearView();
    QTextBlock block;
    qint64 blockLine = -1;
    qint64 firstStale = -1;
    m_model.relex(m_text, [&](qint64 line, TextRange, const QList<RToken> &tokens) {
        block = blockLine + 1 == line && block.isValid() ? block.next() : m_document->findBlockByNumber(int(line));
        blockLine = line;
        // A block not yet shown gets its formats when it comes into view.
        if (!block.isValid() || block.userState() != m_styleGeneration)
            return;
        if (!near.contains(line)) {
            // Its old formats stay until it shows or a slice redoes it.
            block.setUserState(staleStyle);
            if (firstStale < 0)
                firstStale = line;
            return;
        }
        const int start = block.position();
        const int end = start + block.length() - 1;
        QList<QTextLayout::FormatRange> formats = formatsFor(tokens, start, end);
        if (formats == block.layout()->formats())
            return;
        block.layout()->setFormats(formats);
        relayoutBlock(block, true);
    });
    if (firstStale < 0)
        return;
    m_staleFrom = m_staleFrom < 0 ? firstStale : std::min(m_staleFrom, firstStale);
    if (!m_staleSliceScheduled) {
        m_staleSliceScheduled = true;
        QTimer::singleShot(0, this, &EditorSession::restyleStaleSlice);
    }
}

void EditorSession::styleBlock(QTextBlock &block, qint64 line)
{
    const int start = block.position();
    const int end = start + block.length() - 1;
    block.layout()->setFormats(formatsFor(m_model.tokens(line, m_text), start, end));
    block.setUserState(m_styleGeneration);
}

// Redoes stale blocks from the top for about 10 ms, then yields to the
// event loop and goes on at its next turn.
void EditorSession::restyleStaleSlice()
{
    m_staleSliceScheduled = false;
    if (m_staleFrom < 0 || m_tornDown)
        return;
    constexpr qint64 budgetNs = 10'000'000;
    QElapsedTimer clock;
    clock.start();
    const RLineSet &dirty = m_model.dirty();
    qint64 line = m_staleFrom;
    QTextBlock block = m_document->findBlockByNumber(int(line));
    for (int walked = 0; block.isValid(); block = block.next(), ++line, ++walked) {
        // Dirty lines wait for the model; they are styled when they show.
        if (block.userState() == staleStyle && !dirty.contains(line)) {
            // Off screen: a block on screen was redone when it was painted.
            styleBlock(block, line);
            relayoutBlock(block, false);
        }
        if ((walked & 15) == 15 && clock.nsecsElapsed() > budgetNs) {
            m_staleFrom = line + 1;
            m_staleSliceScheduled = true;
            QTimer::singleShot(0, this, &EditorSession::restyleStaleSlice);
            return;
        }
    }
    m_staleFrom = -1;
}

QList<QTextBlock> EditorSession::ensureStyled(qint64 firstLine, qint64 lastLine)
{
    QList<QTextBlock> styled;
    const RLineSet &dirty = m_model.dirty();
    QTextBlock block = m_document->findBlockByNumber(int(std::max<qint64>(firstLine, 0)));
    for (qint64 line = std::max<qint64>(firstLine, 0); block.isValid() && line <= lastLine;
         ++line, block = block.next()) {
        // A dirty line's start state may be stale; it is styled when the
        // model catches up.
        if (block.userState() == m_styleGeneration || dirty.contains(line))
            continue;
        styleBlock(block, line);
        relayoutBlock(block, false);
        styled.append(block);
    }
    return styled;
}

QList<QTextLayout::FormatRange> EditorSession::lineFormats(qint64 line) const
{
    const QTextBlock block = m_document->findBlockByNumber(int(line));
    return block.isValid() ? block.layout()->formats() : QList<QTextLayout::FormatRange>();
}

bool EditorSession::isStyled(qint64 line) const
{
    const QTextBlock block = m_document->findBlockByNumber(int(line));
    return block.isValid() && block.userState() == m_styleGeneration;
}

// ---- undo names ----

void EditorSession::documentUndoCommandAdded()
{
    // The new step began where the last change left the stack; steps past
    // that were undone and are gone now.
    while (!m_undoSteps.isEmpty() && m_undoSteps.last().end > m_settledUndoState)
        m_undoSteps.removeLast();
    m_undoSteps.append({m_document->availableUndoSteps(), m_pendingUndoName.value_or(QStringLiteral("Typing"))});
}

QString EditorSession::undoActionName() const
{
    const int state = m_document->availableUndoSteps();
    for (qsizetype i = m_undoSteps.size() - 1; i >= 0; --i) {
        if (m_undoSteps[i].end <= state)
            return m_undoSteps[i].end == state ? m_undoSteps[i].name : QString();
    }
    return {};
}

QString EditorSession::redoActionName() const
{
    // availableRedoSteps() undercounts (it reads 0 right after an undo).
    if (!m_document->isRedoAvailable())
        return {};
    const int state = m_document->availableUndoSteps();
    for (const UndoStep &step : m_undoSteps) {
        if (step.end > state)
            return step.name;
    }
    return {};
}

// ---- popups ----

EditorPopup *EditorSession::popup(EditorPopupKind kind) const
{
    return m_popups[int(kind)].get();
}

EditorPopup *EditorSession::ensurePopup(EditorPopupKind kind)
{
    std::unique_ptr<EditorPopup> &slot = m_popups[int(kind)];
    if (!slot && !m_tornDown) {
        if (const EditorPopupFactory &factory = popupFactories()[int(kind)])
            slot = factory(*this);
        else if (kind == EditorPopupKind::completion)
            slot = std::make_unique<CompletionController>(*this);
        else if (kind == EditorPopupKind::signature)
            slot = std::make_unique<SignatureController>(*this);
    }
    return slot.get();
}

void EditorSession::registerPopupFactory(EditorPopupKind kind, EditorPopupFactory factory)
{
    popupFactories()[int(kind)] = std::move(factory);
}

} // namespace vesk
