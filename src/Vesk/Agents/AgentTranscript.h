#pragma once

#include "Agents/AgentEntry.h"

#include <QList>
#include <QObject>
#include <QUuid>

namespace vesk {

// The rows of one conversation, in order, and how many of its approval
// cards wait for the user. Every change is one row appended, inserted or
// replaced, signalled with that row, then as changed(). Main thread only.
class AgentTranscript : public QObject {
    Q_OBJECT
public:
    explicit AgentTranscript(QObject *parent = nullptr);
    // Rows restored from a saved record: no signal.
    void restore(QList<AgentEntry> entries);

    const QList<AgentEntry> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const AgentEntry &at(qsizetype index) const { return m_entries.at(index); }
    // -1 when no row has this id.
    qsizetype indexOf(const QUuid &id) const;
    // The index of the approval card `approvalID`; -1 when there is none.
    qsizetype indexOfApproval(const QUuid &approvalID) const;
    // Whether any row is a user message.
    bool hasMessages() const;
    // The approval cards still pending.
    qsizetype waitingCards() const { return m_waitingCards; }

    // Each returns the row's id.
    QUuid append(AgentEntry::Kind kind);
    QUuid insert(qsizetype index, AgentEntry::Kind kind);
    // The row keeps its id.
    void replace(qsizetype index, AgentEntry::Kind kind);
    // A row under the rows of the turn sent from user row `userRow`: before
    // the next user message (sent while the turn ran), or at the end.
    QUuid insertAfterTurn(const QUuid &userRow, AgentEntry::Kind kind);
    // A row above the last user message, or at the end when there is none.
    QUuid insertBeforeLastMessage(AgentEntry::Kind kind);
    // Appends to the reply row at `index` in place: the reply is copied only
    // when a view holds its text, not at every streamed piece.
    void appendToReply(qsizetype index, const QString &text);

signals:
    void entryAppended(const QUuid &id);
    void entryInserted(const QUuid &id, qsizetype index);
    void entryReplaced(const QUuid &id);
    void changed();
    void waitingCardsChanged();

private:
    static int waits(const AgentEntry::Kind &kind);
    void count(int before, int after);

    QList<AgentEntry> m_entries;
    qsizetype m_waitingCards = 0;
};

} // namespace vesk
