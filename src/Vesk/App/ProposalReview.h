#pragma once

#include "Documents/ScriptProposal.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vesk {

class DocumentStore;
class EditorDocument;

// An agent's proposed change to a script while the user reviews it: at most
// one per window, applied to the script at once and marked, kept until it is
// accepted or rejected; saving and running the script wait for the review.
// Also whether the inline assist bar is over the selected script. Main
// thread only.
class ProposalReview : public QObject {
    Q_OBJECT
public:
    // `documents` outlives the review.
    explicit ProposalReview(DocumentStore &documents, QObject *parent = nullptr);

    const std::optional<ScriptProposal> &proposal() const { return m_proposal; }
    const std::optional<QString> &reviewReminder() const { return m_reviewReminder; }
    bool showInlineAssist() const { return m_showInlineAssist; }
    void setShowInlineAssist(bool show);
    // Applies the proposal to the selected script at once, marked, and keeps
    // it pending (a new document opens a tab instead); false when refused.
    bool propose(ScriptProposal proposal);
    // True, with a beep, the script selected and a reminder, when the script
    // has a proposal pending: the caller then skips `action`.
    bool waitsForReview(const EditorDocument &document, const QString &action);
    // Keeps the proposed code.
    void acceptProposal();
    // Puts the replaced text back, unless the user edited the proposed code.
    void rejectProposal();
    // A script tab went: its pending proposal goes with it.
    void documentClosed(const EditorDocument &document);
    // The script's text without a pending proposal's change: what saving
    // and autosaving may write.
    QString reviewedText(const EditorDocument &document) const;
    // The inline assist's conversation ends with its proposal.
    void endInlineAssist();

signals:
    void proposalChanged();
    void reviewReminderChanged();
    void showInlineAssistChanged();
    // The proposal was accepted, rejected or went with its script: the
    // editor stops following the inline assist's conversation.
    void inlineAssistEnded();

private:
    void setProposal(const std::optional<ScriptProposal> &proposal);
    void setReviewReminder(const std::optional<QString> &reminder);

    DocumentStore &m_documents;
    std::optional<ScriptProposal> m_proposal;
    std::optional<QString> m_reviewReminder;
    bool m_showInlineAssist = false;
};

} // namespace vesk
