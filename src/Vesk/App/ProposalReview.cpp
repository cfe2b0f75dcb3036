/*
 * Puts a proposed change into the selected script at once and remembers what it replaced, so that
 * the change can be kept or undone later. propose() records the script's id, the range of the new
 * code and the original text; acceptProposal() and rejectProposal() work from that record. While
 * it is pending, waitsForReview() holds back actions on that script and reviewedText() supplies
 * its text without the change. Accepting, rejecting and closing the script all clear the proposal
 * and its reminder first, then end the inline assist.
 */
#include "App/ProposalReview.h"

#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Support/AssignProperty.h"

#include <algorithm>

namespace vesk {

namespace {

QSet<QUuid> openScriptIDs(DocumentStore &documents)
{
    QSet<QUuid> ids;
    for (const std::shared_ptr<EditorDocument> &document : documents.scripts())
        ids.insert(document->id());
    return ids;
}

// Null without an id or when no open script has it. A proposal keeps the id and not the document,
// so the script may have closed before the user decides.
std::shared_ptr<EditorDocument> openScript(DocumentStore &documents, const std::optional<QUuid> &id)
{
    if (!id)
        return nullptr;
    for (const std::shared_ptr<EditorDocument> &document : documents.scripts()) {
        if (document->id() == *id)
            return document;
    }
    return nullptr;
}

// The range a proposal replaces in `text`, given the editor's selection,
// and the code as it goes in.
std::pair<TextRange, QString> placement(const ScriptProposal &proposal, const QString &text, TextRange selection)
{
    const qint64 length = text.size();
    switch (proposal.mode) {
    case ScriptProposal::Mode::replaceSelection: return {selection, proposal.code};
    case ScriptProposal::Mode::replaceDocument: return {TextRange{0, length}, proposal.code};
    case ScriptProposal::Mode::insertAtCursor: {
        // The code goes in as whole lines below the caret's line. With text "a\nb" and the caret
        // at 0, the line ends at 2 and "x" goes in as "x\n", giving "a\nx\nb". With the caret at 3
        // no line feed follows, so "\nx\n" goes in at the end, giving "a\nb\nx\n".
        const qint64 caret = std::clamp<qint64>(selection.location, 0, length);
        const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'), caret);
        const qint64 lineEnd = lineFeed < 0 ? length : qint64(lineFeed) + 1;
        QString code = proposal.code;
        if (lineEnd == length && !text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            code.prepend(QLatin1Char('\n'));
        if (!code.endsWith(QLatin1Char('\n')))
            code.append(QLatin1Char('\n'));
        return {TextRange{lineEnd, 0}, code};
    }
    // propose() opens a new document before it asks for a placement, so this case does not arise
    // there.
    case ScriptProposal::Mode::newDocument: break;
    }
    return {TextRange{}, proposal.code};
}

} // namespace

ProposalReview::ProposalReview(DocumentStore &documents, QObject *parent) : QObject(parent), m_documents(documents) {}

void ProposalReview::setProposal(const std::optional<ScriptProposal> &proposal)
{
    // Clearing an already empty proposal sends no signal; replacing one proposal with another
    // does, without comparing them.
    if (!m_proposal && !proposal)
        return;
    m_proposal = proposal;
    emit proposalChanged();
}

void ProposalReview::setReviewReminder(const std::optional<QString> &reminder)
{
    assignProperty(this, m_reviewReminder, reminder, &ProposalReview::reviewReminderChanged);
}

void ProposalReview::setShowInlineAssist(bool show)
{
    assignProperty(this, m_showInlineAssist, show, &ProposalReview::showInlineAssistChanged);
}

void ProposalReview::endInlineAssist()
{
    emit inlineAssistEnded();
}

bool ProposalReview::propose(ScriptProposal proposal)
{
    // Asked before anything changes, so a refusal leaves both the script and the pending proposal
    // as they were.
    if (!ScriptProposal::mayShow(proposal.mode, m_proposal, openScriptIDs(m_documents)))
        return false;
    // A new script has nothing to put back, so it does not become the pending proposal and needs
    // no review.
    if (proposal.mode == ScriptProposal::Mode::newDocument) {
        const std::shared_ptr<EditorDocument> document =
            m_documents.newScript(proposal.code, CodeLanguage::r, std::nullopt);
        document->setSuggestedName(proposal.title);
        return true;
    }
    const std::optional<OpenItem> selected = m_documents.selected();
    if (!selected || !selected->isScript())
        return false;
    EditorDocument &document = *selected->script();
    const QString text = document.text();
    EditorSession *session = document.controller().session();
    const TextRange selection = session ? session->selection() : TextRange{};
    auto [range, code] = placement(proposal, text, selection);
    // Location first, since the length limit depends on it: in a text of 10 characters, a
    // selection at 8 of length 5 becomes 8 and 2.
    range.location = std::clamp<qint64>(range.location, 0, text.size());
    range.length = std::clamp<qint64>(range.length, 0, text.size() - range.location);
    proposal.code = code;
    // Must be read before the edit below overwrites it; rejectProposal() puts this text back.
    proposal.original = text.mid(range.location, range.length);
    // The editor's text is measured separately from the document's, so the range is cut to fit it
    // as well.
    if (session && range.location <= session->text().size()) {
        const qint64 length = std::min(range.length, qint64(session->text().size()) - range.location);
        session->textView()->applyEdit(TextRange{range.location, length}, code, std::nullopt, QStringLiteral("Replace"));
        session->flushPendingChanges();
    }
    // From here the range covers the new code instead of the replaced text: 3 characters at 10
    // replaced by 8 give 10 and 8.
    proposal.range = TextRange{range.location, qint64(code.size())};
    proposal.documentID = document.id();
    if (session) {
        session->marks().setDecoration({*proposal.range}, DecorationStyle::proposal);
        const qint64 caret = std::min<qint64>(range.location, session->text().size());
        session->setSelection(TextRange{caret, 0});
        // The line feeds before the caret give its line index, counted from 0.
        session->reveal(session->text().left(caret).count(QLatin1Char('\n')), false);
    }
    // Stored last, so that listeners to proposalChanged() see the range, original and script id
    // filled in.
    setProposal(proposal);
    setReviewReminder(std::nullopt);
    return true;
}

bool ProposalReview::waitsForReview(const EditorDocument &document, const QString &action)
{
    // Only the script under review is held back. KnitRunner::knit(), for one, returns on true
    // before it saves or renders.
    if (!m_proposal || m_proposal->documentID != document.id())
        return false;
    m_documents.platform().beep();
    m_documents.setSelectedID(document.id());
    setReviewReminder(QStringLiteral("Accept or discard it before ") + action + QLatin1Char('.'));
    return true;
}

void ProposalReview::acceptProposal()
{
    if (!m_proposal)
        return;
    // The code has been in the script since propose(), so accepting only removes the mark and
    // schedules an autosave. A script that is no longer open skips this, and the proposal is still
    // cleared.
    if (const std::shared_ptr<EditorDocument> document = openScript(m_documents, m_proposal->documentID)) {
        if (EditorSession *session = document->controller().session())
            session->marks().clearDecorations(DecorationStyle::proposal);
        document->setAutosavedEdits(-1);
        m_documents.scheduleAutosave();
    }
    setProposal(std::nullopt);
    setReviewReminder(std::nullopt);
    endInlineAssist();
}

void ProposalReview::rejectProposal()
{
    if (!m_proposal)
        return;
    const std::shared_ptr<EditorDocument> document = openScript(m_documents, m_proposal->documentID);
    if (document && m_proposal->range) {
        EditorSession *session = document->controller().session();
        const TextRange range = *m_proposal->range;
        // textWithoutChange() serves only as a test here: when it gives nothing, the user's text
        // stays and just the mark and the proposal go. Otherwise the original replaces the
        // proposed code through the text view.
        if (session && m_proposal->textWithoutChange(document->text()) && range.location <= session->text().size()) {
            const qint64 length = std::min(range.length, qint64(session->text().size()) - range.location);
            session->textView()->applyEdit(TextRange{range.location, length}, m_proposal->original.value_or(QString()),
                                           std::nullopt, QStringLiteral("Replace"));
            session->flushPendingChanges();
        }
        if (session)
            session->marks().clearDecorations(DecorationStyle::proposal);
    }
    setProposal(std::nullopt);
    setReviewReminder(std::nullopt);
    endInlineAssist();
}

void ProposalReview::documentClosed(const EditorDocument &document)
{
    // No text is put back and no mark cleared, as the script is going away.
    if (!m_proposal || m_proposal->documentID != document.id())
        return;
    setProposal(std::nullopt);
    setReviewReminder(std::nullopt);
    endInlineAssist();
}

QString ProposalReview::reviewedText(const EditorDocument &document) const
{
    // When the change can't be taken out of the text, the full current text is returned, proposed
    // code included.
    if (m_proposal && m_proposal->documentID == document.id()) {
        if (const std::optional<QString> reviewed = m_proposal->textWithoutChange(document.text()))
            return *reviewed;
    }
    return document.text();
}

} // namespace vesk
