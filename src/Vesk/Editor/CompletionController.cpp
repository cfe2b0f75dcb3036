/*
 * Turns keystrokes into a completion list in steps that run at different times. textDidChange
 * narrows a visible list or starts the delay timer; run calls the provider when the timer fires;
 * the answer returns through a callback to present, and show puts it on the panel. m_task ties the
 * steps together: it holds the live request's number and drops to 0 on cancel, so a late answer no
 * longer matches. While the list is up, m_items keeps the full answer and m_filtered the rows
 * shown, which m_selectedIndex counts into.
 */
#include "Editor/CompletionController.h"

#include "Editor/CompletionPanel.h"
#include "Editor/EditorSession.h"
#include "Editor/SignatureController.h"
#include "Editor/VeskTextView.h"
#include "GuardedContinuation.h"
#include "RSyntax/RSourceSnapshot.h"
#include "RSyntax/RTokenizer.h"

#include <QPointer>

namespace vesk {

CompletionController::CompletionController(EditorSession &session) : m_session(session)
{
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &CompletionController::run);
}

CompletionController::~CompletionController()
{
    // The panel is shared between editors, so a dying controller must give it up or it would
    // remain the panel's owner.
    hide();
}

void CompletionController::cancel()
{
    m_delay.stop();
    // Stopping the timer cannot call back a provider already at work; clearing the number makes
    // its answer fail the check in run.
    m_task = 0;
}

void CompletionController::hide()
{
    cancel();
    if (!m_visible)
        return;
    m_visible = false;
    // existing() rather than shared(), so hiding does not create a panel.
    if (CompletionPanel *panel = CompletionPanel::existing())
        panel->release(this);
}

void CompletionController::textDidChange(std::optional<char16_t> typed)
{
    if (m_visible) {
        // A change without a typed character refilters too, so the list widens again when the
        // token gets shorter. Any other character closes the list and falls through, so a "$"
        // typed after a name can start a new request at once.
        if (!typed || RTokenizer::isIdentifierPart(*typed)) {
            refilter();
            return;
        }
        hide();
    }
    const qint64 caret = m_session.selection().location;
    if (!typed || !m_session.hooks().completionProvider || m_session.mirror().context(caret) != TextContext::code) {
        cancel();
        return;
    }
    const char16_t c = *typed;
    if (RTokenizer::isIdentifierPart(c)) {
        const EditorTextMirror::Word word = m_session.mirror().wordBefore(m_session.selection().location);
        // "me" is too short and "123" does not start like an identifier; "mea" asks. Each further
        // character restarts the delay, so fast typing leads to one request.
        if (word.text.size() >= 3 && RTokenizer::isIdentifierStart(word.text.at(0).unicode())) {
            request(false, false, wordDelayMs);
            return;
        }
    } else if (c == u'$' || c == u'@') {
        request(false, false, operatorDelayMs);
        return;
    } else if (c == u'(' || c == u',') {
        if (isInsideCall()) {
            request(false, false, wordDelayMs);
            return;
        }
    } else if (c == u':') {
        // The second colon of "::".
        const TextGapBuffer &text = m_session.mirror().units();
        // The caret already stands after the typed colon, which is at caret - 1, so the first
        // colon is at caret - 2.
        if (caret >= 2 && text.at(caret - 2) == QLatin1Char(':')) {
            request(false, false, operatorDelayMs);
            return;
        }
    }
    // Anything else drops a request still waiting, such as a space typed right after "mea".
    cancel();
}

bool CompletionController::isInsideCall() const
{
    const std::shared_ptr<RSourceSnapshot> snapshot = m_session.snapshot();
    const qint64 caret = m_session.selection().location;
    const std::optional<RLineToken> opener = snapshot->matchingOpener(caret, snapshot->lineContaining(caret), 200);
    if (!opener || snapshot->character(opener->token.location) != u'(')
        return false;
    std::optional<RToken> before;
    // Keeps the last token that ends at or before the parenthesis.
    for (const RToken &token : snapshot->significantTokens(opener->line)) {
        if (token.end() <= opener->token.location)
            before = token;
    }
    // The name must touch the parenthesis: in "mean(x," the name ends at 4, where "(" stands, so
    // this is a call; "mean (x," is not, nor is a bare "(a,".
    return before && before->end() == opener->token.location &&
           (before->kind == RTokenKind::functionCall || before->kind == RTokenKind::identifier);
}

void CompletionController::request(bool explicitRequest, bool tabFallback, int delayMs)
{
    Q_UNUSED(explicitRequest)
    cancel();
    if (!m_session.hooks().completionProvider) {
        // Without a provider no answer will ever come, so the fallback indent is inserted right
        // here.
        if (tabFallback)
            m_session.keys().insertSoftTab();
        return;
    }
    // Counting up before use keeps 0 free to mean "none" and gives each request a number of its
    // own.
    m_task = ++m_requestID;
    m_tabFallback = tabFallback;
    // Even a delay of 0 goes through the event loop, so request returns before run starts.
    m_delay.start(std::max(delayMs, 0));
}

void CompletionController::run()
{
    const quint64 task = m_task;
    const EditorHooks::CompletionProvider &provider = m_session.hooks().completionProvider;
    const TextRange selection = m_session.selection();
    if (task == 0 || !provider || !selection.isEmpty()) {
        m_task = 0;
        return;
    }
    const qint64 caret = selection.location;
    // The generation catches edits that leave the caret at the same offset, which comparing the
    // selection alone would miss.
    const quint64 generation = m_session.mirror().editGeneration();
    const RLineIndex &lines = m_session.mirror().model().lines();
    const qint64 lineStart = lines.startOfLine(lines.lineContaining(caret));
    const bool tabFallback = m_tabFallback;
    provider(m_session.mirror().units().mid(lineStart, caret - lineStart), this,
             guarded(this, [this, task, caret, generation, tabFallback](std::optional<CompletionResult> answer) {
                 // Dropped after a newer request, a cancel, an edit or a
                 // caret move.
                 if (task != m_task || task != m_requestID || m_session.mirror().editGeneration() != generation
                     || m_session.selection() != TextRange{caret, 0})
                     return;
                 // Cleared before presenting, so isPending is already false while the list is
                 // built.
                 m_task = 0;
                 present(answer, caret, tabFallback);
             }));
}

void CompletionController::present(const std::optional<CompletionResult> &answer, qint64 caret, bool tabFallback)
{
    if (!answer || answer->items.isEmpty()) {
        hide();
        if (tabFallback)
            m_session.keys().insertSoftTab();
        return;
    }
    const qint64 length = answer->token.size();
    // The token must stand literally before the caret, since accepting replaces the text from its
    // start. With the caret at 12 and the token "mea", the anchor is 9. The length test keeps the
    // start from going negative.
    if (caret < length || m_session.mirror().units().view(caret - length, length) != answer->token) {
        hide();
        return;
    }
    m_anchor = caret - length;
    m_baseToken = answer->token;
    m_items = answer->items;
    m_filtered = m_items;
    m_selectedIndex = 0;
    show();
}

std::optional<QString> CompletionController::currentToken() const
{
    const TextRange selection = m_session.selection();
    if (!selection.isEmpty() || selection.location < m_anchor)
        return std::nullopt;
    const QString token = m_session.mirror().units().mid(m_anchor, selection.location - m_anchor);
    for (QChar c : token) {
        // "/" and "-" are allowed so that a path such as "data/my-file" keeps narrowing. A token
        // with other characters counts only while it is exactly the one the provider answered for.
        if (!RTokenizer::isIdentifierPart(c.unicode()) && c != QLatin1Char('/') && c != QLatin1Char('-'))
            return token == m_baseToken ? std::optional<QString>(token) : std::nullopt;
    }
    return token;
}

bool CompletionController::isSubsequence(QStringView needle, QStringView haystack)
{
    qsizetype at = 0;
    for (QChar c : needle) {
        // Taking the earliest match is enough, and stepping past it stops one character from
        // matching twice. "mn" is found in "mean" at 0 and 3. Case matters here, so refilter
        // lowers both sides first.
        at = haystack.indexOf(c, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

void CompletionController::refilter()
{
    const std::optional<QString> token = currentToken();
    if (!token) {
        hide();
        return;
    }
    if (*token == m_baseToken) {
        // Back at the original token, the provider's own list and order return.
        m_filtered = m_items;
    } else {
        const QString lowered = token->toLower();
        QList<CompletionItem> prefixed;
        QList<CompletionItem> spread;
        // Filters the full answer, not the last result, so deleting characters brings items back.
        // Prefix matches go first, each group in the provider's order: for "mn", "mnorm" comes
        // before "mean".
        for (const CompletionItem &item : std::as_const(m_items)) {
            const QString text = item.text.toLower();
            if (text.startsWith(lowered))
                prefixed.append(item);
            else if (isSubsequence(lowered, text))
                spread.append(item);
        }
        m_filtered = prefixed + spread;
    }
    if (m_filtered.isEmpty()) {
        hide();
        return;
    }
    m_selectedIndex = 0;
    show();
}

void CompletionController::show()
{
    VeskTextView *view = m_session.textView();
    // Placed at the anchor, not the caret, so the list stays put while the token grows.
    const std::optional<QRect> caret = m_session.popups().screenRect({m_anchor, 0});
    if (!view->isVisible() || !caret || caret->isNull()) {
        hide();
        return;
    }
    CompletionPanel::shared()->present(m_filtered, currentToken().value_or(m_baseToken), m_selectedIndex, *caret,
                                       m_session.theme().fontSize(), view->window(), this);
    m_visible = true;
}

void CompletionController::move(int step)
{
    if (!m_visible || m_filtered.isEmpty())
        return;
    // Stops at both ends without wrapping: at row 4 of 5, a step of +1 stays on 4.
    m_selectedIndex = std::clamp<qsizetype>(m_selectedIndex + step, 0, m_filtered.size() - 1);
    if (CompletionPanel *panel = CompletionPanel::existing(); panel && panel->owner() == this)
        panel->select(m_selectedIndex);
}

void CompletionController::panelDidSelect(qsizetype row)
{
    if (row >= 0 && row < m_filtered.size())
        m_selectedIndex = row;
}

void CompletionController::selectionDidChange()
{
    if (m_visible && !currentToken())
        hide();
}

void CompletionController::accept(std::optional<qsizetype> index)
{
    if (!m_visible)
        return;
    const qsizetype at = index.value_or(m_selectedIndex);
    if (at < 0 || at >= m_filtered.size()) {
        hide();
        return;
    }
    // Copied, as is the anchor below, because both are still needed after the list is hidden and
    // the text edited.
    const CompletionItem item = m_filtered.at(at);
    const qint64 caret = m_session.selection().location;
    const TextGapBuffer &text = m_session.mirror().units();
    const qint64 length = item.text.size();
    const bool isFunction = item.kind == CompletionItem::Kind::function;
    QString inserted = item.text;
    qint64 caretAfter = m_anchor + length;
    if (isFunction) {
        // An existing "(" is reused instead of doubled. With the anchor at 10, "mean" puts the
        // parenthesis at 14 and the caret at 15 either way.
        if (caret >= text.size() || text.at(caret) != QLatin1Char('('))
            inserted += QStringLiteral("()");
        caretAfter = m_anchor + length + 1;
    }
    const qint64 anchor = m_anchor;
    // Hidden before the edit, so a text change reported during it finds no visible list to
    // refilter.
    hide();
    m_session.textView()->applyEdit({anchor, std::max<qint64>(caret - anchor, 0)}, inserted, TextRange{caretAfter, 0},
                                    QStringLiteral("Completion"));
    if (!isFunction)
        return;
    EditorPopup *hint = m_session.popups().ensure(EditorPopupKind::signature);
    if (auto *signature = dynamic_cast<SignatureController *>(hint)) {
        // The name with its package, when "pkg::" stands before it: the
        // hint finds functions of packages that are not attached.
        const qint64 openParen = anchor + length;
        if (const std::optional<SignatureController::Name> name = signature->functionName(openParen))
            signature->request(name->text, openParen, name->start);
        else
            signature->request(item.text, openParen, std::nullopt);
    }
}

} // namespace vesk
