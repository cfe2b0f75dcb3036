/*
 * Follows one call from its typed "(" to the hint on the shared panel. textDidChange() finds the
 * function's name and hands it to request(), which asks the provider a turn of the event loop
 * later and shows the answer only while its task number is current. editDidReplace() moves the
 * stored offsets along with the text, and has to hear of an edit before the caret is tested
 * against them. Later changes of text or selection close the hint once the caret has left the
 * call.
 */
#include "Editor/SignatureController.h"

#include "Editor/EditorSession.h"
#include "Editor/SignatureHintPanel.h"
#include "Editor/VeskTextView.h"
#include "GuardedContinuation.h"
#include "RSyntax/RSourceSnapshot.h"

#include <QPointer>
#include <QTimer>

namespace vesk {

SignatureController::SignatureController(EditorSession &session) : m_session(session) {}

SignatureController::~SignatureController()
{
    hide();
}

void SignatureController::hide()
{
    cancel();
    m_openParen.reset();
    // A request still waiting is dropped above even when nothing shows. The panel is released only
    // while this controller's hint is on it, as another may have taken it since.
    if (!m_visible)
        return;
    m_visible = false;
    if (SignatureHintPanel *panel = SignatureHintPanel::existing())
        panel->release(this);
}

void SignatureController::editDidReplace(TextRange replaced, qint64 newLength)
{
    if (!m_openParen)
        return;
    const std::optional<TextRange> paren = TextRange{*m_openParen, 1}.adjusted(replaced, newLength);
    if (!paren || paren->length != 1) {
        // The parenthesis itself was edited away. A hint still showing is closed by the next
        // hideIfLeft(), which looks for exactly this state.
        m_openParen.reset();
        return;
    }
    m_openParen = paren->location;
    if (const std::optional<TextRange> start = TextRange{m_nameStart, 0}.adjusted(replaced, newLength))
        m_nameStart = start->location;
}

void SignatureController::textDidChange(std::optional<char16_t> typed)
{
    if (typed == u'(' && m_session.hooks().signatureProvider) {
        // The caret stands after the typed character. The text there is checked too, so a "("
        // inside a string or a comment asks for nothing.
        const qint64 paren = m_session.selection().location - 1;
        const TextGapBuffer &text = m_session.mirror().units();
        if (paren >= 0 && paren < text.size() && text.at(paren) == QLatin1Char('(') &&
            m_session.mirror().context(paren) == TextContext::code) {
            if (const std::optional<Name> name = functionName(paren))
                request(name->text, paren, name->start);
        }
        // Returns even when no name was found, so in `f((` the second parenthesis leaves the hint
        // for `f` in place.
        return;
    }
    hideIfLeft();
}

void SignatureController::selectionDidChange()
{
    hideIfLeft();
}

void SignatureController::hideIfLeft()
{
    // The second case also covers a request whose answer has not come yet: leaving the call
    // cancels it.
    if ((m_visible && !m_openParen) || (m_openParen && !caretIsInsideCall()))
        hide();
}

std::optional<SignatureController::Name> SignatureController::functionName(qint64 paren) const
{
    const RSourceModel &model = m_session.mirror().model();
    const qint64 line = model.lines().lineContaining(paren);
    QList<RToken> tokens;
    for (const RToken &token : m_session.mirror().lexLine(line).tokens) {
        if (!isComment(token.kind))
            tokens.append(token);
    }
    // The name has to end right at the parenthesis, so `f (` yields nothing.
    const auto named = std::find_if(tokens.cbegin(), tokens.cend(), [&](const RToken &t) { return t.end() == paren; });
    if (named == tokens.cend() || (named->kind != RTokenKind::functionCall && named->kind != RTokenKind::identifier))
        return std::nullopt;
    qint64 start = named->location;
    const qsizetype index = named - tokens.cbegin();
    if (index >= 2) {
        const RToken &op = tokens.at(index - 1);
        const RToken &package = tokens.at(index - 2);
        const QString opText = m_session.mirror().units().mid(op.location, op.length);
        // The three tokens must touch. In `stats::sd(` the parenthesis is at 9, `sd` starts at 7
        // and "::" at 5, so the name becomes `stats::sd`, starting at 0.
        if ((opText == QLatin1String("::") || opText == QLatin1String(":::")) && op.end() == named->location &&
            package.kind == RTokenKind::identifier && package.end() == op.location)
            start = package.location;
    }
    return Name{m_session.mirror().units().mid(start, paren - start), start};
}

bool SignatureController::caretIsInsideCall() const
{
    const TextGapBuffer &text = m_session.mirror().units();
    const TextRange selection = m_session.selection();
    if (!m_openParen || *m_openParen < 0 || *m_openParen >= text.size() || text.at(*m_openParen) != QLatin1Char('(') ||
        selection.location <= *m_openParen)
        return false;
    const std::shared_ptr<RSourceSnapshot> snapshot = m_session.snapshot();
    const std::optional<RLineToken> closer =
        snapshot->matchingCloser(*m_openParen + 1, snapshot->lineContaining(*m_openParen), 200);
    // A caret right before the closer is still inside: in `f(x)` the closer is at 3, so 3 is
    // inside and 4 is not. A call with no closer found counts as open.
    return !closer || selection.end() <= closer->token.location;
}

void SignatureController::request(const QString &name, qint64 openParen, std::optional<qint64> nameStart)
{
    cancel();
    if (!m_session.hooks().signatureProvider)
        return;
    m_openParen = openParen;
    m_nameStart = nameStart.value_or(std::max<qint64>(openParen - name.size(), 0));
    // Numbers only go up and start at 1, so an older request never matches a newer one, and 0 can
    // mean that none is pending.
    const quint64 task = m_task = ++m_requestID;
    // Asked once the change that opened the call is laid out.
    QTimer::singleShot(0, this, guarded(this, [this, task, name] {
        if (task != m_task)
            return;
        const EditorHooks::SignatureProvider &provider = m_session.hooks().signatureProvider;
        if (!provider) {
            m_task = 0;
            return;
        }
        provider(name, this, guarded(this, [this, task](std::optional<QString> signature) {
            if (task != m_task)
                return;
            m_task = 0;
            // The call is checked again, since the text and the caret may have moved while the
            // provider worked.
            if (m_openParen && signature && !signature->isEmpty() && caretIsInsideCall())
                show(*signature);
        }));
    }));
}

void SignatureController::show(const QString &signature)
{
    VeskTextView *view = m_session.textView();
    if (!view->isVisible() || !m_openParen)
        return;
    // Covers the name and its parenthesis: a start of 0 and a "(" at 9 give a length of 10.
    const std::optional<QRect> anchor =
        m_session.popups().screenRect({m_nameStart, std::max<qint64>(*m_openParen + 1 - m_nameStart, 1)});
    if (!anchor)
        return;
    SignatureHintPanel::shared()->present(signature, std::max<qreal>(m_session.theme().fontSize() - 1, 10), *anchor,
                                          view->window(), this);
    m_visible = true;
}

} // namespace vesk
