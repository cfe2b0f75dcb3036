/*
 * Holds at most one popup of each kind for an editor and passes the session's events on to those
 * that exist. Only ensure makes a popup; popup merely looks, so most events create nothing, while
 * a text change makes the completion list or signature hint once the hooks offer a provider. Text
 * notices can be held back between holdTextNotices and releaseTextNotices, and a deactivated
 * window, a missing window or retire hides everything.
 */
#include "Editor/EditorPopups.h"

#include "Editor/CompletionController.h"
#include "Editor/EditorSession.h"
#include "Editor/SignatureController.h"
#include "Editor/VeskTextView.h"
#include "Check.h"

#include <QEvent>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>

namespace vesk {

namespace {

std::array<EditorPopupFactory, editorPopupKindCount> &popupFactories()
{
    // Built on the first call, so a factory can be registered during static initialization
    // whatever the order of the translation units.
    static std::array<EditorPopupFactory, editorPopupKindCount> factories;
    return factories;
}

} // namespace

EditorPopups::EditorPopups(EditorSession &session) : m_session(session) {}

EditorPopups::~EditorPopups() = default;

EditorPopup *EditorPopups::popup(EditorPopupKind kind) const
{
    VESK_CHECK(int(kind) < editorPopupKindCount, return nullptr);
    return m_popups[int(kind)].get();
}

EditorPopup *EditorPopups::ensure(EditorPopupKind kind)
{
    VESK_CHECK(int(kind) < editorPopupKindCount, return nullptr);
    std::unique_ptr<EditorPopup> &slot = m_popups[int(kind)];
    // After retire, a popup that was already made is still returned; only the making stops.
    if (!slot && !m_retired) {
        // A registered factory goes before the built-in controllers. A hover card without a
        // factory leaves the slot empty, and the next call simply tries again.
        if (const EditorPopupFactory &factory = popupFactories()[int(kind)])
            slot = factory(m_session);
        else if (kind == EditorPopupKind::completion)
            slot = std::make_unique<CompletionController>(m_session);
        else if (kind == EditorPopupKind::signature)
            slot = std::make_unique<SignatureController>(m_session);
    }
    return slot.get();
}

void EditorPopups::registerFactory(EditorPopupKind kind, EditorPopupFactory factory)
{
    VESK_CHECK(int(kind) < editorPopupKindCount, return);
    popupFactories()[int(kind)] = std::move(factory);
}

EditorPopup *EditorPopups::shown() const
{
    // The order decides when several are visible: a completion list is returned before a signature
    // hint, and that before a hover card.
    for (EditorPopupKind kind : {EditorPopupKind::completion, EditorPopupKind::signature, EditorPopupKind::hover}) {
        if (EditorPopup *p = popup(kind); p && p->isVisible())
            return p;
    }
    return nullptr;
}

void EditorPopups::hideAll()
{
    for (const auto &popup : m_popups) {
        if (popup)
            popup->hide();
    }
}

void EditorPopups::editDidReplace(TextRange replaced, qint64 newLength)
{
    for (const auto &popup : m_popups) {
        if (popup)
            popup->editDidReplace(replaced, newLength);
    }
}

void EditorPopups::textDidChange(std::optional<char16_t> typed)
{
    if (m_holding) {
        // The outer optional says whether a notice came at all, the inner one whether it was a
        // typed unit. A change without a typed unit is therefore held as well, and each new notice
        // overwrites the one before.
        m_heldNotice = typed;
        return;
    }
    if (m_session.mode() == EditorMode::display)
        return;
    const EditorHooks &hooks = m_session.hooks();
    // The provider matters only for making the list; once made, it hears of every change let
    // through here, even if the provider is later withdrawn. The signature hint below works the
    // same way.
    if (!popup(EditorPopupKind::completion) && hooks.completionProvider)
        ensure(EditorPopupKind::completion);
    if (EditorPopup *completion = popup(EditorPopupKind::completion))
        completion->textDidChange(typed);
    if (popup(EditorPopupKind::signature) || hooks.signatureProvider) {
        if (EditorPopup *signature = ensure(EditorPopupKind::signature))
            signature->textDidChange(typed);
    }
}

void EditorPopups::holdTextNotices()
{
    m_holding = true;
    m_heldNotice.reset();
}

void EditorPopups::releaseTextNotices()
{
    // Holding ends before the notice is passed on, or textDidChange would only store it again.
    m_holding = false;
    if (const std::optional<std::optional<char16_t>> notice = std::exchange(m_heldNotice, std::nullopt))
        textDidChange(*notice);
}

void EditorPopups::selectionDidChange()
{
    for (EditorPopupKind kind : {EditorPopupKind::completion, EditorPopupKind::signature}) {
        if (EditorPopup *p = popup(kind))
            p->selectionDidChange();
    }
}

void EditorPopups::focusDidLeave()
{
    for (EditorPopupKind kind : {EditorPopupKind::completion, EditorPopupKind::signature}) {
        if (EditorPopup *p = popup(kind))
            p->focusDidLeave();
    }
}

void EditorPopups::pointerDidLeave()
{
    if (EditorPopup *hover = popup(EditorPopupKind::hover))
        hover->pointerDidLeave();
}

void EditorPopups::watchWindow(QWidget *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
    else
        hideAll();
}

void EditorPopups::retire()
{
    // Set before hiding, so that nothing set off by a hide can make a new popup.
    m_retired = true;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    hideAll();
}

bool EditorPopups::eventFilter(QObject *watched, QEvent *event)
{
    // The window may belong to other widgets too, so the event is only watched and not consumed.
    if (watched == m_window && event->type() == QEvent::WindowDeactivate)
        hideAll();
    return QObject::eventFilter(watched, event);
}

std::optional<QRect> EditorPopups::screenRect(TextRange range) const
{
    const VeskTextView *textView = m_session.textView();
    if (!textView->isVisible())
        return std::nullopt;
    QRectF joined;
    for (const QRectF &rect : textView->enclosingRects(range))
        joined = joined.isNull() ? rect : joined.united(rect);
    // With no rectangle to join, the caret's rectangle at the start of the range stands in. The
    // position is clamped because QTextCursor needs one inside the document.
    if (joined.isNull()) {
        QTextCursor cursor(m_session.document());
        cursor.setPosition(int(std::clamp<qint64>(range.location, 0, m_session.textLength())));
        joined = textView->cursorRect(cursor);
    }
    if (joined.isNull())
        return std::nullopt;
    // Rounding outward keeps the whole range covered; only the corner needs mapping, as the size
    // is the same in both coordinate systems.
    const QRect rect = joined.toAlignedRect();
    return QRect(textView->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

} // namespace vesk
