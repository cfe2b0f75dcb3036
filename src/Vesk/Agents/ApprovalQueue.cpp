/*
 * Turns a request to run code into a card, a stored callback and, later, an answer. request()
 * answers at once when the call is refused outright or needs no asking; otherwise it appends a
 * card and stores a callback in m_waiting under the card's id. decide() writes the decision into
 * the card and resumes that callback, which queues answered() on the owner's event loop.
 * answered() updates the status line and hands over the code, and reportRun() records how the run
 * ended.
 */
#include "Agents/ApprovalQueue.h"

#include "Agents/AgentNotices.h"
#include "Agents/AgentToolbox.h"
#include "Agents/AgentTranscript.h"
#include "MCP/ContextRelay.h"
#include "MCP/MCPCancellation.h"
#include "Logging.h"

namespace vesk {

ApprovalQueue::ApprovalQueue(QObject &owner, const QUuid &conversation, AgentTranscript &transcript, Host host)
    : m_owner(owner), m_conversation(conversation), m_transcript(transcript), m_host(std::move(host)), m_relay(ContextRelay::create(&owner))
{
}

ApprovalQueue::~ApprovalQueue() = default;

QUuid ApprovalQueue::request(AgentApproval::Kind kind, const QString &code, const std::optional<QString> &purpose,
                             const std::shared_ptr<MCPCancellation> &cancellation, Answer answer)
{
    // A conversation that is gone, or a call the agent withdrew, runs
    // nothing: checked before Auto-run lets code through unasked.
    if (m_host.closed() || (cancellation && cancellation->isCancelled())) {
        qCDebug(logAgents) << "conversation" << m_conversation << "runs nothing for a call it no longer takes";
        // Here, as in the Auto-run case below, the answer runs before request() returns, so it
        // cannot rely on the id. The null id makes a later reportRun() do nothing.
        answer(std::nullopt);
        return QUuid();
    }
    if (!asksFirst(kind)) {
        qCDebug(logAgents) << "conversation" << m_conversation << "runs a call without asking (Auto-run)";
        answer(code);
        return QUuid();
    }
    AgentApproval approval;
    approval.id = QUuid::createUuid();
    approval.kind = kind;
    approval.code = code;
    approval.purpose = purpose;
    // No turn of this conversation's CLI is running: the call is another
    // client's, and no spinner or Stop of this conversation waits for it.
    const bool outside = !m_host.inTurn();
    m_transcript.append(AgentEntry::Approval{approval});
    if (!outside) {
        m_host.setWaiting(true);
        m_host.setActivity(AgentNotices::waitingForYou());
    }
    m_host.attention();

    const QUuid id = approval.id;
    qCDebug(logAgents) << "conversation" << m_conversation << "asks for approval" << id << (outside ? "(another client's call)" : "");
    // outside is captured as it was when the card appeared, so answered() ends the waiting state
    // exactly when request() set it, even if a turn has started or ended since.
    m_waiting.insert(id, [this, id, kind, code, outside, answer = std::move(answer)](bool approved) {
        // The request continues on a later turn of the event loop, after the
        // decision (or every refusal) has been recorded.
        QMetaObject::invokeMethod(
            &m_owner, [this, id, kind, code, outside, answer, approved] {
                answered(id, kind, code, approved, outside, answer);
            },
            Qt::QueuedConnection);
    });
    if (cancellation) {
        // Any thread; the refusal always finds the request stored.
        cancellation->onCancel([relay = std::weak_ptr<ContextRelay>(m_relay), this, id] {
            // The weak pointer lets the cancellation outlive the relay: once the relay is gone,
            // lock() gives null and nothing is posted.
            if (const std::shared_ptr<ContextRelay> strong = relay.lock())
                strong->post([this, id] { decide(id, false); });
        });
    }
    return id;
}

void ApprovalQueue::answered(const QUuid &approvalID, AgentApproval::Kind kind, const QString &code, bool approved,
                             bool outside, const Answer &answer)
{
    if (!outside) {
        m_host.setWaiting(false);
        // A Stop's status line stays until the stopped turn has ended.
        if (!m_host.stopping()) {
            const AgentToolDescriptor *tool = AgentToolbox::descriptor(kind);
            if (!approved)
                m_host.setActivity(m_host.inTurn() ? std::optional<QString>(AgentNotices::thinking()) : std::nullopt);
            else if (tool)
                m_host.setActivity(tool->activity.get());
        }
    }
    if (!approved) {
        answer(std::nullopt);
        return;
    }
    // The conversation can close between the decision and this queued call, so it is checked
    // again.
    if (m_host.closed()) {
        setProgress(approvalID, AgentApproval::Progress::Failed,
                    QStringLiteral("the conversation closed before it ran"));
        answer(std::nullopt);
        return;
    }
    setProgress(approvalID, AgentApproval::Progress::Running);
    // The card is read again because decide() may have stored the user's edit in it. The captured
    // code is the fallback when the card is no longer in the transcript.
    if (const qsizetype i = m_transcript.indexOfApproval(approvalID); i >= 0) {
        answer(m_transcript.at(i).get<AgentEntry::Approval>()->approval.code);
        return;
    }
    answer(code);
}

void ApprovalQueue::decide(const QUuid &approvalID, bool approve, const std::optional<QString> &editedCode)
{
    const qsizetype i = m_transcript.indexOfApproval(approvalID);
    if (i < 0)
        return;
    const auto *card = m_transcript.at(i).get<AgentEntry::Approval>();
    // A cancellation that arrives after the user approved ends here, and so does a second click.
    if (card->approval.decision != AgentApproval::Decision::Pending)
        return;
    // replace() below overwrites the entry that card points into, so the change is made on a copy
    // and card is not used afterwards.
    AgentApproval approval = card->approval;
    approval.decision = approve ? AgentApproval::Decision::Approved : AgentApproval::Decision::Rejected;
    if (editedCode)
        approval.code = *editedCode;
    m_transcript.replace(i, AgentEntry::Approval{approval});
    qCDebug(logAgents) << "approval" << approvalID << (approve ? "approved" : "declined") << (editedCode ? "with edited code" : "");
    // take() gives an empty function when no request waits under this id, as for a pending card
    // that came from restore(). Then the card changes and nothing is resumed.
    if (std::function<void(bool)> resume = m_waiting.take(approvalID))
        resume(approve);
}

void ApprovalQueue::reportRun(const QUuid &approvalID, const std::optional<QString> &failure)
{
    setProgress(approvalID, failure ? AgentApproval::Progress::Failed : AgentApproval::Progress::Succeeded, failure);
}

void ApprovalQueue::setProgress(const QUuid &approvalID, AgentApproval::Progress progress,
                                const std::optional<QString> &failure)
{
    if (approvalID.isNull())
        return;
    const qsizetype i = m_transcript.indexOfApproval(approvalID);
    if (i < 0)
        return;
    const auto *card = m_transcript.at(i).get<AgentEntry::Approval>();
    if (card->approval.decision != AgentApproval::Decision::Approved)
        return;
    AgentApproval approval = card->approval;
    approval.progress = progress;
    approval.failure = failure;
    // Reporting the same state twice leaves the row alone and sends no signals.
    if (approval != card->approval)
        m_transcript.replace(i, AgentEntry::Approval{approval});
}

bool ApprovalQueue::asksFirst(AgentApproval::Kind kind) const
{
    // With Auto-run on, RunCode gives false and every other kind still gives true; with it off,
    // all kinds ask.
    return !(m_host.autoRun() && kind == AgentApproval::Kind::RunCode);
}

void ApprovalQueue::cancelAll()
{
    // Emptied before the callbacks run, so a decide() that comes in meanwhile finds nothing to
    // resume a second time.
    const QHash<QUuid, std::function<void(bool)>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void(bool)> &resume : waiting)
        resume(false);
    // The callbacks above merely queue their answers, so the cards are already marked as rejected
    // when answered() runs.
    resolvePending(AgentApproval::Decision::Rejected);
}

void ApprovalQueue::resolvePending(AgentApproval::Decision decision)
{
    // replace() keeps the number and order of rows, so the index stays valid while cards change.
    for (qsizetype i = 0; i < m_transcript.size(); ++i) {
        const auto *card = m_transcript.at(i).get<AgentEntry::Approval>();
        if (!card || card->approval.decision != AgentApproval::Decision::Pending)
            continue;
        AgentApproval approval = card->approval;
        approval.decision = decision;
        m_transcript.replace(i, AgentEntry::Approval{approval});
    }
}

} // namespace vesk
