/*
 * Decides when an editor's hover card comes and goes. A pointer move finds the token below it and
 * makes it the candidate; after the delay fetch() asks the provider, and show() hands the answer
 * to the shared panel. The candidate is the name being asked about and the shown token the one
 * whose card is up; they are kept apart so a card can outlast the pointer's leaving its name for
 * the grace time. A request number and the text's edit generation keep late answers from showing.
 */
#include "Editor/HoverController.h"

#include "Editor/CodeLanguage.h"
#include "Editor/EditorSession.h"
#include "Editor/HoverPanel.h"
#include "Editor/VeskTextView.h"
#include "GuardedContinuation.h"

#include <QCursor>
#include <QPointer>

namespace vesk {

HoverController::HoverController(EditorSession &session, std::function<qint64()> delay)
    : m_session(session), m_delay(std::move(delay))
{
    m_pending.setSingleShot(true);
    m_hideCheck.setSingleShot(true);
    m_hideCheck.setInterval(graceMs);
    connect(&m_hideCheck, &QTimer::timeout, this, &HoverController::runHideCheck);
}

HoverController::~HoverController()
{
    hide();
    // hide() reaches the panel only while a token is shown. This covers a panel that still names
    // this controller as its owner without one.
    if (HoverPanel *panel = HoverPanel::existing(); panel && panel->owner() == this)
        panel->hideCard(false);
}

// Gives nothing in a plain-text editor, off the text, or on a token that is not a call, an
// argument name or an identifier.
std::optional<RToken> HoverController::tokenAt(QPointF position) const
{
    if (m_session.language() == CodeLanguage::plain)
        return std::nullopt;
    const std::optional<qint64> at = m_session.textView()->characterIndex(position);
    if (!at)
        return std::nullopt;
    const std::optional<RToken> token = m_session.mirror().token(*at);
    if (!token || (token->kind != RTokenKind::functionCall && token->kind != RTokenKind::argumentName &&
                   token->kind != RTokenKind::identifier))
        return std::nullopt;
    return token;
}

void HoverController::pointerDidMove(QPointF position)
{
    const std::optional<RToken> token = tokenAt(position);
    if (m_shownToken) {
        if (token == m_shownToken) {
            m_hideCheck.stop();
            return;
        }
        // Starting the timer again resets it, so the check runs once the pointer has been still,
        // or gone, for the grace time.
        scheduleHideCheck();
    }
    // Moves within one name do not restart the wait, which counts from the pointer's arrival on
    // it.
    if (token == m_candidate)
        return;
    m_candidate = token;
    m_pending.stop();
    m_waiting = false;
    // Makes the answer to a request already sent count as old.
    ++m_request;
    if (!token)
        return;
    const qint64 delay = m_delay ? m_delay() : defaultDelayMs;
    if (delay < 0)
        return;
    // Taken as the wait begins, so an edit during the wait or before the answer stops the card.
    const quint64 generation = m_session.mirror().editGeneration();
    // The timer is reused; without this the earlier names' handlers would run again at each
    // timeout.
    m_pending.disconnect(this);
    connect(&m_pending, &QTimer::timeout, this, [this, token = *token, generation] { fetch(token, generation); });
    // Capped at a minute before narrowing to int: 100000 becomes 60000.
    m_pending.start(int(std::min<qint64>(delay, 60000)));
}

void HoverController::fetch(RToken token, quint64 generation)
{
    const EditorHooks::HoverProvider &provider = m_session.hooks().hoverProvider;
    if (m_candidate != token || m_session.mirror().editGeneration() != generation || !provider)
        return;
    // The number and the waiting flag are set before the call, so an answer given from within it
    // is handled properly.
    const quint64 request = ++m_request;
    m_waiting = true;
    provider(m_session.mirror().hoverRequest(token), this,
             guarded(this, [this, request, token, generation](std::optional<HoverContent> content) {
                 // The waiting flag is left alone here, as it may belong to a newer request.
                 if (request != m_request)
                     return;
                 m_waiting = false;
                 // A null answer keeps the candidate: the name is not asked
                 // about again until the pointer leaves it.
                 if (!content || m_candidate != token || m_session.mirror().editGeneration() != generation)
                     return;
                 show(*content, token);
             }));
}

void HoverController::show(const HoverContent &content, const RToken &token)
{
    VeskTextView *view = m_session.textView();
    QWidget *window = view ? view->window() : nullptr;
    if (!window || !window->isVisible())
        return;
    // In screen coordinates, since runHideCheck() compares it with the cursor's global position.
    const std::optional<QRect> rect = m_session.popups().screenRect(token.range());
    if (!rect)
        return;
    m_shownToken = token;
    m_tokenRect = rect;
    view->setHoverRange(token.range());
    HoverPanel::shared()->present(content, *rect, m_session.theme().fontSize(), view, this);
}

// Clears only this controller's side. panelDidClose() uses it too, while the panel is already
// closing or changing hands, so it must not call the panel.
void HoverController::clearShown()
{
    m_shownToken.reset();
    m_tokenRect.reset();
    m_hideCheck.stop();
    if (VeskTextView *view = m_session.textView())
        view->setHoverRange(std::nullopt);
}

void HoverController::hide()
{
    m_pending.stop();
    m_hideCheck.stop();
    m_waiting = false;
    ++m_request;
    m_candidate.reset();
    if (!m_shownToken)
        return;
    clearShown();
    // The state is already cleared, so the panel need not report back.
    if (HoverPanel *panel = HoverPanel::existing(); panel && panel->owner() == this)
        panel->hideCard(false);
}

void HoverController::pointerDidLeave()
{
    m_pending.stop();
    m_waiting = false;
    ++m_request;
    m_candidate.reset();
    if (m_shownToken)
        scheduleHideCheck();
}

void HoverController::panelDidClose()
{
    if (m_shownToken)
        clearShown();
}

void HoverController::scheduleHideCheck()
{
    m_hideCheck.start();
}

void HoverController::runHideCheck()
{
    if (!m_shownToken)
        return;
    // The grown areas bridge the 4 pixels between name and panel. With the name ending at 100 and
    // the panel starting at 104, a pointer at 102 is still in the panel's grown frame, which
    // starts at 100.
    const QPoint pointer = QCursor::pos();
    HoverPanel *panel = HoverPanel::existing();
    if (panel && panel->isVisible() && panel->frameGeometry().adjusted(-4, -4, 4, 4).contains(pointer))
        return;
    if (m_tokenRect && m_tokenRect->adjusted(-2, -2, 2, 2).contains(pointer))
        return;
    hide();
}

} // namespace vesk
