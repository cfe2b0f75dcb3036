/*
 * Keeps the host's values for an editor and passes them to a session that can come and go beneath
 * them. Setters store a value and then have the session update from the whole view. Text comes
 * back lazily: an edit only raises a flag, and the next read of the text fetches it from the
 * session. Losing the parent drops the session and gaining one makes it again, with the text
 * fetched before the drop so that it is not lost. Outside document mode the size functions ask the
 * session for its height at a width.
 */
#include "Editor/CodeEditorView.h"

#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"

#include <QEvent>
#include <QResizeEvent>

#include <cmath>

namespace vesk {

CodeEditorView::CodeEditorView(CodeEditorController *controller, const EditorConfiguration &configuration,
                               EditorMode mode, CodeLanguage language, QWidget *parent)
    : QWidget(parent), m_language(language), m_mode(mode), m_configuration(configuration),
      m_controller(controller), m_hadParent(parent != nullptr)
{
    if (mode != EditorMode::document)
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    makeSession();
}

// Drops the session in the body, while the members that settleText() writes and the session's view
// still exist.
CodeEditorView::~CodeEditorView()
{
    dropSession();
}

// Does nothing when a session exists, so event() may call it on every change of parent.
void CodeEditorView::makeSession()
{
    if (m_session)
        return;
    m_session = std::make_unique<EditorSession>(*this);
    connect(m_session.get(), &EditorSession::textWritten, this, &CodeEditorView::writeText);
    setFocusProxy(m_session->textView());
    // No layout manages the text view; its geometry is set here and in resizeEvent().
    m_session->textView()->setGeometry(rect());
    m_session->updateFittedHeight();
}

void CodeEditorView::dropSession()
{
    if (!m_session)
        return;
    // Must come first: pending edits exist only in the session, and text() can no longer fetch
    // them after the reset.
    settleText();
    setFocusProxy(nullptr);
    m_session->teardown();
    m_session.reset();
}

void CodeEditorView::updateSession()
{
    if (m_session)
        m_session->update(*this);
}

void CodeEditorView::writeText()
{
    // Set before the signal, so a slot that calls text() gets the edited text. Ten edits without a
    // read in between cost one fetch.
    m_textPending = true;
    emit textEdited();
}

// The reference is to m_text, which a later read or setText() changes; a caller that needs the old
// text must copy it.
const QString &CodeEditorView::text() const
{
    if (m_textPending) {
        m_textPending = false;
        if (m_session)
            m_text = m_session->text();
    }
    return m_text;
}

qint64 CodeEditorView::textLength() const
{
    // Asks the session for the length alone, so the pending text stays unfetched.
    return m_textPending && m_session ? m_session->textLength() : m_text.size();
}

void CodeEditorView::settleText()
{
    text();
}

void CodeEditorView::setText(const QString &text)
{
    m_text = text;
    // Cleared so that the next text() does not replace the host's text with the session's; edits
    // not yet fetched are given up.
    m_textPending = false;
    // Only this call passes a text. The other setters leave it out, since m_text may lag behind
    // the session's edits.
    if (m_session)
        m_session->update(*this, &m_text);
}

void CodeEditorView::setLanguage(CodeLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    updateSession();
}

void CodeEditorView::setMode(EditorMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    updateSession();
    // The size hints and height for width depend on the mode, so the layout has to ask again.
    updateGeometry();
}

void CodeEditorView::setConfiguration(const EditorConfiguration &configuration)
{
    if (configuration == m_configuration)
        return;
    m_configuration = configuration;
    updateSession();
}

void CodeEditorView::setController(CodeEditorController *controller)
{
    if (controller == m_controller)
        return;
    m_controller = controller;
    updateSession();
}

void CodeEditorView::setBreakpoints(const QSet<int> &breakpoints)
{
    if (breakpoints == m_breakpoints)
        return;
    m_breakpoints = breakpoints;
    updateSession();
}

void CodeEditorView::setDebugLine(std::optional<int> line)
{
    if (line == m_debugLine)
        return;
    m_debugLine = line;
    updateSession();
}

void CodeEditorView::setDiagnostics(const EditorDiagnostics &diagnostics)
{
    if (diagnostics == m_diagnostics)
        return;
    m_diagnostics = diagnostics;
    updateSession();
}

void CodeEditorView::setPlaceholder(const std::optional<QString> &placeholder)
{
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    updateSession();
}

// Hooks are not compared with the old ones as the plain values are, so every call updates the
// session.
void CodeEditorView::setHooks(const EditorHooks &hooks)
{
    m_hooks = hooks;
    updateSession();
}

void CodeEditorView::setOnToggleBreakpoint(EditorHooks::ToggleBreakpoint hook)
{
    m_hooks.onToggleBreakpoint = std::move(hook);
    updateSession();
}

void CodeEditorView::setOnCommand(EditorHooks::Command hook)
{
    m_hooks.onCommand = std::move(hook);
    updateSession();
}

void CodeEditorView::setReturnSubmitsAtOnce(std::function<bool()> predicate)
{
    m_hooks.returnSubmitsAtOnce = std::move(predicate);
    updateSession();
}

void CodeEditorView::setOnHistory(EditorHooks::History hook)
{
    m_hooks.onHistory = std::move(hook);
    updateSession();
}

void CodeEditorView::setCompletionProvider(EditorHooks::CompletionProvider provider)
{
    m_hooks.completionProvider = std::move(provider);
    updateSession();
}

void CodeEditorView::setSignatureProvider(EditorHooks::SignatureProvider provider)
{
    m_hooks.signatureProvider = std::move(provider);
    updateSession();
}

void CodeEditorView::setHoverProvider(EditorHooks::HoverProvider provider)
{
    m_hooks.hoverProvider = std::move(provider);
    updateSession();
}

void CodeEditorView::setOnJumpToDefinition(EditorHooks::JumpToDefinition hook)
{
    m_hooks.onJumpToDefinition = std::move(hook);
    updateSession();
}

void CodeEditorView::setFittedHeight(std::optional<qreal> height)
{
    // An unchanged height must not ask for a new layout. The size functions measure through the
    // session and do not read this value.
    if (height == m_fittedHeight)
        return;
    m_fittedHeight = height;
    updateGeometry();
}

std::optional<QSizeF> CodeEditorView::sizeThatFits(std::optional<qreal> proposedWidth) const
{
    if (m_mode == EditorMode::document || !m_session)
        return std::nullopt;
    // For a view 500 wide, a proposal of 0 gives width 0 with the height at 500, -1 or infinity
    // gives width 500, and 700 gives 700.
    const qreal fallback = width() > 0 ? width() : 320;
    if (proposedWidth && *proposedWidth == 0)
        return QSizeF(0, m_session->fittedHeight(fallback));
    qreal w = fallback;
    if (proposedWidth && std::isfinite(*proposedWidth) && *proposedWidth > 0)
        w = *proposedWidth;
    return QSizeF(w, m_session->fittedHeight(w));
}

bool CodeEditorView::hasHeightForWidth() const
{
    return m_mode != EditorMode::document;
}

int CodeEditorView::heightForWidth(int width) const
{
    if (m_mode == EditorMode::document || !m_session)
        return -1;
    // Rounded up so that a fraction of a pixel is not cut off: 33.2 becomes 34.
    return int(std::ceil(m_session->fittedHeight(width)));
}

QSize CodeEditorView::sizeHint() const
{
    if (m_mode == EditorMode::document || !m_session)
        return {480, 240};
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

QSize CodeEditorView::minimumSizeHint() const
{
    if (m_mode == EditorMode::document || !m_session)
        return {40, 40};
    // The width may shrink to 40, but the height is the one for the current width, not for 40.
    return {40, heightForWidth(width() > 0 ? width() : 320)};
}

bool CodeEditorView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        // Taken out of its window, the editor goes, as a closed tab's would;
        // placed again, it is made anew from the values held here.
        if (!parentWidget()) {
            // A view that never had a parent keeps the session its constructor made.
            if (m_hadParent)
                dropSession();
        } else {
            makeSession();
            // Runs even when the session was kept, as a new parent can mean another window.
            m_session->popups().watchWindow(window());
        }
        m_hadParent = parentWidget() != nullptr;
    }
    return QWidget::event(event);
}

void CodeEditorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_session)
        return;
    m_session->textView()->setGeometry(rect());
    // Height depends on width only, so a change of height alone is not measured again. The initial
    // -1 makes the first resize measure.
    if (std::abs(event->size().width() - m_lastWidth) > 0.5) {
        m_lastWidth = event->size().width();
        m_session->updateFittedHeight();
    }
}

} // namespace vesk
