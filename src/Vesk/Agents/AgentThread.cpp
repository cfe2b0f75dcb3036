/*
 * Drives one conversation by passing work between its parts, which call back through the host
 * functions built here. A message goes from send() through the turn context to deliver() and the
 * queue, which writes it to the CLI or has one launched; launched() then writes the first waiting
 * turn. When a run ends, handleResult() or handleExit() has it judged, clears up after the turn
 * and lets goOn() carry out the verdict. The judgement has to come first, as the clearing up
 * changes the queue and Stop state it reads. m_stopping, m_stop and m_toolCallsRefused tie stop()
 * to these later steps.
 */
#include "Agents/AgentThread.h"

#include "Support/AssignProperty.h"
#include "Agents/AgentHub.h"
#include "Agents/AgentNotices.h"
#include "Agents/AgentToolbox.h"
#include "Agents/ClaudeCodeProcess.h"
#include "Agents/SavedConversations.h"
#include "Logging.h"

#include <QTimer>

namespace vesk {

// The host functions capture only this and read the members when called. m_queue and m_runEnd are
// built after m_launch, m_approvals and m_reader, so a host function that uses them must not run
// during construction.
AgentThread::AgentThread(const QUuid &id, const AgentProfile &profile, AgentHub *hub, QObject *parent)
    : QObject(parent), m_id(id), m_profile(profile), m_title(profile.name), m_hub(hub),
      m_context(hub ? hub->context() : nullptr), m_launch(new AgentLaunch(*this, m_context, launchHost())),
      m_approvals(*this, m_id, m_transcript, approvalHost()), m_reader(m_transcript, readerHost()),
      m_turnContext(*this, m_context, hub), m_queue(m_id, queueHost())
{
    connect(&m_transcript, &AgentTranscript::entryAppended, this, &AgentThread::entryAppended);
    connect(&m_transcript, &AgentTranscript::entryInserted, this, &AgentThread::entryInserted);
    connect(&m_transcript, &AgentTranscript::entryReplaced, this, &AgentThread::entryReplaced);
    connect(&m_transcript, &AgentTranscript::waitingCardsChanged, this, &AgentThread::waitingCardsChanged);
    connect(&m_transcript, &AgentTranscript::changed, this, &AgentThread::reportChange);
}

AgentThread::AgentThread(const AgentProfile &profile, AgentHub *hub, bool autoRun, QObject *parent)
    : AgentThread(QUuid::createUuid(), profile, hub, parent)
{
    m_autoRun = autoRun;
    // One reading of the clock serves both, so a new conversation has equal created and updated
    // times.
    m_created = m_updated = now();
}

AgentThread::AgentThread(const StoredConversation &stored, const AgentProfile &profile, AgentHub *hub,
                         bool plotsKept, QObject *parent)
    : AgentThread(stored.id, profile, hub, parent)
{
    // Filling the thread is not a change to save: it signals nothing.
    m_transcript.restore(SavedConversations::restored(stored.settled().entries, plotsKept));
    // These are assigned directly because the setters would signal. The saved title replaces the
    // profile's name that the shared constructor set.
    m_sessionID = stored.sessionID;
    m_model = stored.model;
    m_cost = stored.cost;
    m_turns = stored.turns;
    m_title = stored.title;
    m_created = stored.created;
    m_updated = stored.updated;
}

AgentThread::~AgentThread()
{
    // A CLI still running is not left behind.
    m_launch->terminate();
}

AgentLaunch::Host AgentThread::launchHost()
{
    AgentLaunch::Host host;
    // A launch needs both a conversation that is not closed and a window that still exists.
    host.open = [this] { return !m_closed && context(); };
    host.hasTurns = [this] { return !m_queue.isEmpty(); };
    host.starting = [this] {
        setState(AgentThreadState::starting());
        setActivity(AgentNotices::starting(m_profile.name));
    };
    host.newSession = [this] {
        // The cost is changed in a copy, so that setCost() can compare it with the old value and
        // signal only a real change.
        ConversationCost cost = m_cost;
        cost.startNewSession();
        setCost(cost);
    };
    host.fail = [this](const QString &message) { fail(message); };
    host.started = [this](bool resumed) { launched(resumed); };
    host.event = [this](const AgentStreamEvent &event) { m_reader.read(event); };
    host.adopt = [this](ClaudeCodeProcess *process) {
        // Kept until its child has ended, by the hub when there is one.
        if (m_hub)
            m_hub->adopt(process);
        else
            process->setParent(nullptr);
    };
    return host;
}

ApprovalQueue::Host AgentThread::approvalHost()
{
    ApprovalQueue::Host host;
    host.closed = [this] { return m_closed; };
    host.autoRun = [this] { return m_autoRun; };
    host.inTurn = [this] { return isBusy(); };
    host.stopping = [this] { return m_stopping; };
    host.setWaiting = [this](bool waiting) {
        // Only a state that still waits goes back to working; the end of the last card must not
        // revive a conversation that has since become idle or failed.
        if (waiting)
            setState(AgentThreadState::waitingForApproval());
        else if (std::holds_alternative<AgentThreadState::WaitingForApproval>(m_state.value))
            setState(AgentThreadState::working());
    };
    host.setActivity = [this](const std::optional<QString> &activity) { setActivity(activity); };
    host.attention = [this] {
        if (m_hub)
            m_hub->attentionNeeded(this);
    };
    return host;
}

AgentStreamReader::Host AgentThread::readerHost()
{
    AgentStreamReader::Host host;
    host.stopping = [this] { return m_stopping; };
    host.setActivity = [this](const std::optional<QString> &activity) { setActivity(activity); };
    host.asksFirst = [this](const QString &name) {
        // A name the toolbox does not know, or a tool without an approval kind, counts as not
        // asking first.
        const AgentToolDescriptor *tool = AgentToolbox::descriptor(name);
        return tool && tool->approval && m_approvals.asksFirst(*tool->approval);
    };
    host.initialized = [this](const AgentStreamEvent::Initialized &init) { handleInitialized(init); };
    host.turnEnded = [this](const AgentStreamEvent::TurnResult &result) { handleResult(result); };
    host.exited = [this](qint32 status) { handleExit(status); };
    host.usage = [this](const AgentStreamEvent::Usage &usage) {
        if (m_hub)
            m_hub->setUsage(usage.fiveHour, usage.fiveHourResets);
    };
    host.standardError = [this](const QString &text) { m_runEnd.standardError(text); };
    return host;
}

TurnQueue::Host AgentThread::queueHost()
{
    TurnQueue::Host host;
    host.cliRunning = [this] { return m_launch->isRunning(); };
    host.stopping = [this] { return m_stopping; };
    host.write = [this](const JSONValue::Array &content) {
        // The tools take the CLI's calls again from the next message on.
        m_toolCallsRefused = false;
        m_launch->send(content);
    };
    host.launch = [this] { m_launch->start(); };
    host.notSent = [this](qsizetype count) {
        if (!m_closed)
            m_transcript.append(AgentEntry::Notice{AgentNotices::notSent(count)});
    };
    return host;
}

// ---- properties ----

void AgentThread::setState(const AgentThreadState &state) { assignProperty(this, m_state, state, &AgentThread::stateChanged); }
void AgentThread::setActivity(const std::optional<QString> &activity)
{
    assignProperty(this, m_activity, activity, &AgentThread::activityChanged);
}
void AgentThread::setModel(const std::optional<QString> &model) { assignProperty(this, m_model, model, &AgentThread::modelChanged); }
void AgentThread::setCost(const ConversationCost &cost) { assignProperty(this, m_cost, cost, &AgentThread::costChanged); }
void AgentThread::setTurns(qint64 turns) { assignProperty(this, m_turns, turns, &AgentThread::turnsChanged); }
void AgentThread::setTitle(const QString &title) { assignProperty(this, m_title, title, &AgentThread::titleChanged); }
void AgentThread::setUpdated(const QDateTime &when) { assignProperty(this, m_updated, when, &AgentThread::updatedChanged); }
void AgentThread::setAutoRun(bool on) { assignProperty(this, m_autoRun, on, &AgentThread::autoRunChanged); }
void AgentThread::setDraft(const QString &text) { assignProperty(this, m_draft, text, &AgentThread::draftChanged); }
void AgentThread::setAttachments(const QList<AgentAttachment> &attachments)
{
    assignProperty(this, m_attachments, attachments, &AgentThread::attachmentsChanged);
}

void AgentThread::confirmAutoRun()
{
    if (m_hub)
        m_hub->confirmAutoRun(this);
}

bool AgentThread::hasMessages() const
{
    return m_transcript.hasMessages();
}

QDateTime AgentThread::now() const
{
    return QDateTime::currentDateTimeUtc();
}

void AgentThread::reportChange()
{
    if (m_hub)
        m_hub->conversationChanged(this);
}

// ---- sending ----

void AgentThread::send(const QString &text, const QList<AgentAttachment> &attachments)
{
    send(text, attachments, text);
}

// The title, the user row and the login check go by `text`; only the turn's content is built from
// `prompt`. The check ignores case and outer spaces, so " /LOGIN " is caught too, but with an
// attachment it is sent as an ordinary message.
void AgentThread::send(const QString &text, const QList<AgentAttachment> &attachments, const QString &prompt)
{
    // The CLI logs in at its own prompt, in a terminal: the agent cannot.
    if (attachments.isEmpty() && text.trimmed().compare(QStringLiteral("/login"), Qt::CaseInsensitive) == 0) {
        m_transcript.append(AgentEntry::Notice{AgentNotices::loginInstructions()});
        return;
    }
    // The title comes from the first message that has text: after one with attachments only, the
    // next message with words still names the conversation. This must be checked before the new
    // row is appended, or that row would count as the earlier message.
    bool named = false;
    for (const AgentEntry &entry : m_transcript.entries()) {
        if (const auto *user = entry.get<AgentEntry::User>(); user && !user->text.isEmpty())
            named = true;
    }
    if (!named && !text.isEmpty())
        setTitle(StoredConversation::titleFrom(text));
    setUpdated(now());
    // The row's id travels with the turn, so that stop() can put its notice after the right
    // message.
    const QUuid row = m_transcript.append(AgentEntry::User{text, attachments});
    m_turnContext.build(prompt, attachments,
                        [this, row](const JSONValue::Array &content) { deliver(Turn{content, row}); });
}

void AgentThread::send()
{
    const QString text = m_draft.trimmed();
    if (text.isEmpty() && m_attachments.isEmpty())
        return;
    // Copied before the composer is cleared, since clearing empties m_attachments.
    const QList<AgentAttachment> chips = m_attachments;
    setDraft(QString());
    setAttachments({});
    send(text, chips);
}

void AgentThread::deliver(const Turn &turn)
{
    // The conversation may have been closed while the content was being built.
    if (m_closed)
        return;
    // The count includes messages that are held and may later be dropped.
    setTurns(m_turns + 1);
    // Read before the queue acts, because delivering can start a launch, and a launch sets the
    // state itself.
    const bool cardWaits = std::holds_alternative<AgentThreadState::WaitingForApproval>(m_state.value);
    switch (m_queue.deliver(turn)) {
    case TurnQueue::Delivery::HeldBehindTurn:
        // The line says what the CLI's turn does; while that turn waits for
        // an approval card, the message waits for it too.
        if (cardWaits)
            setActivity(AgentNotices::waitingForApproval());
        else
            setState(AgentThreadState::working());
        break;
    case TurnQueue::Delivery::HeldForStop:
        // The Stop's line stays until the stopped turn has ended.
        setState(AgentThreadState::working());
        break;
    case TurnQueue::Delivery::Launching:
    case TurnQueue::Delivery::Written:
        setState(AgentThreadState::working());
        setActivity(AgentNotices::thinking());
        break;
    }
}

// Called by the launch once its CLI runs. On a resumed session the first turn is kept until
// handleInitialized() shows that the session started; if it fails before that, startFresh() sends
// the same turn again. That choice has to be made before the turn is written.
void AgentThread::launched(bool resumed)
{
    m_runEnd.launched();
    setState(AgentThreadState::working());
    setActivity(AgentNotices::thinking());
    // The first waiting turn goes now, the others each after the turn
    // before has ended.
    if (resumed)
        m_queue.keepForResume();
    else
        m_queue.resumeSettled();
    m_queue.writeNext();
}

void AgentThread::fail(const QString &message)
{
    qCDebug(logAgents) << "conversation" << m_id << "failed:" << message;
    // The waiting turns are discarded here; the failure row is the only one this method adds.
    m_queue.takeWaiting();
    m_queue.turnEnded();
    m_transcript.append(AgentEntry::Failure{message});
    setState(AgentThreadState::failed(message));
    setActivity(std::nullopt);
}

void AgentThread::stop()
{
    if (!isBusy())
        return;
    // A stopped turn must not be sent again to a fresh session, so it is no longer kept for one.
    m_queue.resumeSettled();
    qCDebug(logAgents) << "conversation" << m_id << "stopped" << (m_stopping ? "again" : "");
    // In these cases there is no answer to wait for: this is the second Stop, no CLI runs, or the
    // CLI has no turn. The Stop ends at once and drops the waiting messages.
    if (m_stopping || !m_launch->isRunning() || !m_queue.inCLI()) {
        endStop(false);
        return;
    }
    // The turn's rows say it was stopped, whatever the CLI still does.
    m_transcript.insertAfterTurn(m_queue.inCLI()->row, AgentEntry::Notice{AgentNotices::stopped()});
    // Nothing more happens for this conversation until the user acts: what
    // waits behind the turn is not sent, and a tool call the CLI still
    // makes is refused.
    m_queue.dropPending();
    // Set after the pending messages were dropped, so that messages sent from here on are held for
    // the Stop and can go out after it.
    m_stopping = true;
    m_toolCallsRefused = true;
    // The CLI hears of the Stop before the declined cards answer its calls,
    // so that it ends the turn instead of going on with their answers.
    m_launch->interrupt();
    m_approvals.cancelAll();
    setActivity(AgentNotices::stopping());
    // An idle or hung CLI may never answer the interrupt.
    const quint64 stop = ++m_stop;
    // The timer is never cancelled; its number shows whether it still applies. If the first Stop
    // takes number 1 and the CLI answers, settleStop() makes it 2 and another Stop makes it 3, so
    // the first timer finds 3 instead of 1 and does nothing.
    QTimer::singleShot(stopGraceMs, this, [this, stop] {
        if (stop == m_stop && m_stopping)
            endStop(true);
    });
}

void AgentThread::endStop(bool relaunchQueued)
{
    qCDebug(logAgents) << "conversation" << m_id << "ends its stop" << (relaunchQueued ? "without the CLI's answer" : "");
    m_stopping = false;
    // stop() can come here without having set this, as when a launch is dropped.
    m_toolCallsRefused = true;
    // Retires the grace timer of the Stop that ends here.
    ++m_stop;
    // A launch in progress ends at its next step.
    m_launch->cancel();
    m_queue.resumeSettled();
    m_launch->end();
    m_queue.turnEnded();
    m_approvals.cancelAll();
    m_reader.endTurn();
    // A message the user sent is never dropped without a word: a Stop means
    // it as well, and its row says it did not go.
    if (!relaunchQueued || m_closed)
        m_queue.dropPending();
    setActivity(std::nullopt);
    // record() passes isBusy() on to the saved entries, so the state has to be idle before the
    // change is reported, even when a relaunch follows.
    setState(AgentThreadState::idle());
    // The record saved while the turn ran would say Vesk closed.
    reportChange();
    // The session is kept: the next CLI resumes it.
    if (!m_queue.isEmpty()) {
        setState(AgentThreadState::working());
        setActivity(AgentNotices::thinking());
        m_launch->start();
    }
}

void AgentThread::shutDown()
{
    // Set first, because the host functions read it during the steps below: the launch sees the
    // conversation as no longer open, and the queue's notice is left out.
    m_closed = true;
    m_stopping = false;
    m_queue.turnEnded();
    m_toolCallsRefused = true;
    ++m_stop;
    // Any launch in progress ends at its next step.
    m_launch->cancel();
    m_launch->end();
    m_queue.takeWaiting();
    m_approvals.cancelAll();
    // A failed conversation is not busy and keeps its failed state.
    if (isBusy())
        setState(AgentThreadState::idle());
    setActivity(std::nullopt);
}

// ---- the CLI's stream ----

AgentRunEnd::Situation AgentThread::situation() const
{
    // The values follow the order of Situation's fields. All are bool, so a swapped pair would
    // still compile.
    return {m_queue.resumed().has_value(), m_stopping, !m_queue.isEmpty(), isBusy(), m_closed, m_launch->isRunning()};
}

void AgentThread::handleInitialized(const AgentStreamEvent::Initialized &init)
{
    // The session has started, so the first turn need not be kept for a fresh one, and a later
    // failure is judged as an ordinary one.
    m_queue.resumeSettled();
    m_sessionID = init.sessionID;
    setModel(init.model);
    // The flag is cleared as it is read, so one fresh start gives one notice, and only once the
    // new session runs.
    if (std::exchange(m_startedFresh, false))
        m_transcript.insertBeforeLastMessage(AgentEntry::Notice{AgentNotices::freshStart()});
    const auto vesk = init.mcpServers.constFind(QStringLiteral("vesk"));
    // A server the CLI does not list gives no notice; a listed one with any status other than
    // "connected" does.
    if (vesk != init.mcpServers.constEnd() && *vesk != u"connected")
        m_transcript.append(AgentEntry::Notice{AgentNotices::toolsNotConnected(*vesk)});
    reportChange();
}

void AgentThread::handleResult(const AgentStreamEvent::TurnResult &result)
{
    // Judged before anything below changes the queue or settles the Stop.
    const AgentRunEnd::Outcome end = m_runEnd.turnEnded(result, situation());
    if (end.next == AgentRunEnd::Next::StartFresh) {
        // Reading the turn relies on StartFresh being returned only when situation() reported a
        // resumed one.
        startFresh({*m_queue.resumed()});
        return;
    }
    // The queue has to know the turn is over before goOn() may write the next one, as the CLI is
    // given one turn at a time.
    m_queue.turnEnded();
    qCDebug(logAgents) << "conversation" << m_id << "turn ended" << (result.isError ? "with an error" : "");
    if (result.sessionID)
        m_sessionID = result.sessionID;
    if (result.costUSD) {
        ConversationCost cost = m_cost;
        cost.report(*result.costUSD);
        setCost(cost);
    }
    setUpdated(now());
    reportChange();
    m_reader.endTurn();
    // This can follow endTurn() because it searches the transcript's rows and not the reader's
    // record of what streamed.
    if (end.failure)
        m_reader.showFailure(end.repeats.value_or(QString()), *end.failure);
    // Must come before goOn(): the queue asks whether a Stop is waiting, and the next turn is no
    // longer part of it.
    settleStop();
    goOn(end);
    // A turn that ends while the user is in another application asks for
    // their attention.
    if (end.next == AgentRunEnd::Next::Idle)
        requestAttentionIfAway();
}

void AgentThread::handleExit(qint32 status)
{
    qCDebug(logAgents) << "conversation" << m_id << "CLI ended with status" << status;
    const AgentRunEnd::Outcome end = m_runEnd.exited(status, situation());
    if (end.next == AgentRunEnd::Next::StartFresh) {
        startFresh({*m_queue.resumed()});
        return;
    }
    m_queue.turnEnded();
    // Let go of the ended CLI before goOn() may launch another.
    m_launch->release();
    // The CLI that asked has ended, so its cards have nobody left to answer to.
    m_approvals.cancelAll();
    m_reader.endTurn();
    settleStop();
    goOn(end);
    // A relaunch leaves the conversation busy: its record is as it was.
    if (end.next != AgentRunEnd::Next::Relaunch)
        reportChange();
}

// The state and status line are set before the next turn is written or a CLI launched, so that
// what those steps set themselves is not overwritten. A missing state keeps the current one, while
// a missing activity clears the line.
void AgentThread::goOn(const AgentRunEnd::Outcome &end)
{
    if (end.next == AgentRunEnd::Next::Fail) {
        fail(end.failure.value_or(QString()));
        return;
    }
    if (end.state)
        setState(*end.state);
    setActivity(end.activity);
    if (end.next == AgentRunEnd::Next::WriteNext)
        m_queue.writeNext();
    else if (end.next == AgentRunEnd::Next::Relaunch)
        m_launch->start();
}

void AgentThread::settleStop()
{
    // The number moves on only if a Stop was waiting, which makes its grace timer do nothing.
    if (std::exchange(m_stopping, false))
        ++m_stop;
}

// Takes the turns by value: they are often the resumed turn it clears.
void AgentThread::startFresh(const QList<Turn> turns)
{
    m_queue.resumeSettled();
    if (m_closed)
        return;
    // Without a session id there is nothing to resume; handleInitialized() stores the new
    // session's id and, seeing the flag, adds the notice.
    m_sessionID.reset();
    m_startedFresh = true;
    m_launch->end();
    m_queue.turnEnded();
    // The failed turn goes ahead of those already waiting: with A resumed and B waiting, the new
    // CLI gets A, then B.
    m_queue.prepend(turns);
    m_launch->start();
}

void AgentThread::requestAttentionIfAway()
{
    const AgentHub::Host *host = m_hub ? &m_hub->host() : nullptr;
    // Without a hub, or with either function unset, no attention is asked for.
    if (host && host->isApplicationActive && !host->isApplicationActive() && host->requestAttention)
        host->requestAttention();
}

// ---- saving ----

StoredConversation AgentThread::record() const
{
    StoredConversation stored;
    stored.id = m_id;
    stored.profile = m_profile.id;
    stored.title = m_title;
    stored.created = m_created;
    stored.updated = m_updated;
    stored.sessionID = m_sessionID;
    stored.model = m_model;
    stored.cost = m_cost;
    stored.turns = m_turns;
    // Whether a turn is running affects the saved rows, so a record taken during a turn has to be
    // replaced once it ends; the methods that end a turn report a change for this.
    stored.entries = SavedConversations::stored(m_transcript.entries(), isBusy());
    return stored;
}

} // namespace vesk
