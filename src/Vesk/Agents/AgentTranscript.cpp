/*
 * Keeps one conversation's rows in a list, with a running count of the approval cards still
 * pending. A change stores the row first, then emits its row signal, then waitingCardsChanged() if
 * the count moved, and changed() last, so a slot already finds the new row in the list.
 * insertAfterTurn() and insertBeforeLastMessage() just choose a position and leave the rest to
 * insert() or append().
 */
#include "Agents/AgentTranscript.h"

namespace vesk {

AgentTranscript::AgentTranscript(QObject *parent) : QObject(parent)
{
}

void AgentTranscript::restore(QList<AgentEntry> entries)
{
    m_entries = std::move(entries);
    m_waitingCards = 0;
    for (const AgentEntry &entry : std::as_const(m_entries))
        m_waitingCards += waits(entry.kind);
}

int AgentTranscript::waits(const AgentEntry::Kind &kind)
{
    const auto *card = std::get_if<AgentEntry::Approval>(&kind);
    return card && card->approval.decision == AgentApproval::Decision::Pending ? 1 : 0;
}

void AgentTranscript::count(int before, int after)
{
    if (before == after)
        return;
    m_waitingCards += after - before;
    emit waitingCardsChanged();
}

qsizetype AgentTranscript::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id == id)
            return i;
    }
    return -1;
}

qsizetype AgentTranscript::indexOfApproval(const QUuid &approvalID) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (const auto *card = m_entries.at(i).get<AgentEntry::Approval>(); card && card->approval.id == approvalID)
            return i;
    }
    return -1;
}

bool AgentTranscript::hasMessages() const
{
    for (const AgentEntry &entry : m_entries) {
        if (entry.get<AgentEntry::User>())
            return true;
    }
    return false;
}

QUuid AgentTranscript::append(AgentEntry::Kind kind)
{
    const QUuid id = QUuid::createUuid();
    // Taken before the move below, which leaves kind without a dependable value.
    const int waiting = waits(kind);
    m_entries.append(AgentEntry{id, std::move(kind)});
    emit entryAppended(id);
    count(0, waiting);
    emit changed();
    return id;
}

QUuid AgentTranscript::insert(qsizetype index, AgentEntry::Kind kind)
{
    const QUuid id = QUuid::createUuid();
    const int waiting = waits(kind);
    m_entries.insert(index, AgentEntry{id, std::move(kind)});
    emit entryInserted(id, index);
    count(0, waiting);
    emit changed();
    return id;
}

void AgentTranscript::replace(qsizetype index, AgentEntry::Kind kind)
{
    // Read before the row is overwritten. Approving a pending card gives 1 before and 0 after, so
    // the count drops by one.
    const int before = waits(m_entries.at(index).kind);
    const int after = waits(kind);
    m_entries[index].kind = std::move(kind);
    emit entryReplaced(m_entries.at(index).id);
    count(before, after);
    emit changed();
}

QUuid AgentTranscript::insertAfterTurn(const QUuid &userRow, AgentEntry::Kind kind)
{
    // With rows user A, reply, user B, the scan from A stops at index 2 and the new row goes in
    // before B. From B it runs to 3, the list's size, and the row is appended, as it is for an
    // unknown id.
    qsizetype at = indexOf(userRow);
    if (at >= 0) {
        do
            ++at;
        while (at < m_entries.size() && !m_entries.at(at).get<AgentEntry::User>());
    }
    if (at < 0 || at >= m_entries.size())
        return append(std::move(kind));
    return insert(at, std::move(kind));
}

QUuid AgentTranscript::insertBeforeLastMessage(AgentEntry::Kind kind)
{
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i).get<AgentEntry::User>())
            return insert(i, std::move(kind));
    }
    return append(std::move(kind));
}

void AgentTranscript::appendToReply(qsizetype index, const QString &text)
{
    // A row that is not a reply is left alone, without a signal. A reply never counts as waiting,
    // so count() is not needed here.
    auto *reply = std::get_if<AgentEntry::Assistant>(&m_entries[index].kind);
    if (!reply)
        return;
    reply->text += text;
    emit entryReplaced(m_entries.at(index).id);
    emit changed();
}

} // namespace vesk
