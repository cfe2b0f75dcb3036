#include "Agents/AgentThread.h"

#include "Support/AssignProperty.h"
#include "Agents/AgentHub.h"
#include "Agents/AgentToolbox.h"
#include "Agents/ClaudeCodeProcess.h"
#include "Agents/SavedConversations.h"
#include "Logging.h"

#include <QTimer>

namespace vesk {

AgentThread::AgentThread(const AgentProfile &profile, AgentHub *hub, bool autoRun, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_profile(profile), m_title(profile.name), m_autoRun(autoRun),
      m_hub(hub), m_context(hub ? hub->context() : nullptr),
      m_launch(new AgentLaunch(*this, m_context, launchHost())), m_approvals(*this, m_id, m_transcript, approvalHost()),
      m_reader(m_transcript, readerHost()), m_turnContext(*this, m_context, hub)
{
    m_created = m_updated = now();
    connectTranscript();
}

AgentThread::AgentThread(const StoredConversation &stored, const AgentProfile &profile, AgentHub *hub,
                         bool plotsKept, QObject *parent)
    : QObject(parent), m_id(stored.id), m_profile(profile), m_title(profile.name), m_hub(hub),
      m_context(hub ? hub->context() : nullptr),
      m_launch(new AgentLaunch(*this, m_context, launchHost())), m_approvals(*this, m_id, m_transcript, approvalHost()),
      m_reader(m_transcript, readerHost()), m_turnContext(*this, m_context, hub)
{
    m_created = stored.created;
    // Filling the thread is not a change to save: it signals nothing.
    QList<AgentEntry> entries;
    for (const StoredConversation::Entry &row : stored.settled().entries)
        entries << SavedConversations::restored(row, plotsKept);
    m_transcript.restore(std::move(entries));
    m_sessionID = stored.sessionID;
    m_model = stored.model;
    m_cost = stored.cost;
    m_turns = stored.turns;
    m_title = stored.title;
    m_updated = stored.updated;
    m_autoRun = false;
    connectTranscript();
}

AgentThread::~AgentThread()
{
    // A CLI still running is not left behind.
    m_launch->terminate();
}

void AgentThread::connectTranscript()
{
    connect(&m_transcript, &AgentTranscript::entryAppended, this, &AgentThread::entryAppended);
    connect(&m_transcript, &AgentTranscript::entryInserted, this, &AgentThread::entryInserted);
    connect(&m_transcript, &AgentTranscript::entryReplaced, this, &AgentThread::entryReplaced);
    connect(&m_transcript, &AgentTranscript::waitingCardsChanged, this, &AgentThread::waitingCardsChanged);
    connect(&m_transcript, &AgentTranscript::changed, this, &AgentThread::reportChange);
}

AgentLaunch::Host AgentThread::launchHost()
{
    AgentLaunch::Host host;
    host.open = [this] { return !m_closed && context(); };
    host.hasTurns = [this] { return !m_queue.isEmpty(); };
    host.starting = [this] {
        setState(AgentThreadState::starting());
        setActivity(QStringLiteral("Starting ") + m_profile.name);
    };
    host.newSession = [this] {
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
    host.standardError = [this](const QString &text) { m_stderrTail.append(text); };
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

void AgentThread::send(const QString &text, const QList<AgentAttachment> &attachments, const QString &prompt)
{
    // The CLI logs in at its own prompt, in a terminal: the agent cannot.
    if (attachments.isEmpty() && text.trimmed().compare(QStringLiteral("/login"), Qt::CaseInsensitive) == 0) {
        m_transcript.append(AgentEntry::Notice{loginInstructions()});
        return;
    }
    bool named = false;
    for (const AgentEntry &entry : m_transcript.entries()) {
        if (const auto *user = entry.get<AgentEntry::User>(); user && !user->text.isEmpty())
            named = true;
    }
    if (!named && !text.isEmpty())
        setTitle(StoredConversation::titleFrom(text));
    setUpdated(now());
    const QUuid row = m_transcript.append(AgentEntry::User{text, attachments});
    m_turnContext.build(prompt, attachments,
                        [this, row](const JSONValue::Array &content) { deliver(Turn{content, row}); });
}

void AgentThread::send()
{
    const QString text = m_draft.trimmed();
    if (text.isEmpty() && m_attachments.isEmpty())
        return;
    const QList<AgentAttachment> chips = m_attachments;
    setDraft(QString());
    setAttachments({});
    send(text, chips);
}

void AgentThread::deliver(const Turn &turn)
{
    if (m_closed)
        return;
    setTurns(m_turns + 1);
    setState(AgentThreadState::working());
    if (m_stopping) {
        // Written once the stopped turn has ended, or to the next CLI when
        // this one does not answer the Stop.
        qCDebug(logAgents) << "conversation" << m_id << "holds a turn until the stopped one ends";
        m_queue.append(turn);
        return;
    }
    setActivity(QStringLiteral("Thinking"));
    if (m_launch->isRunning()) {
        // The CLI is given one turn at a time: what it holds, a Stop can
        // withdraw, and each message gets its own reply.
        m_queue.append(turn);
        if (!m_queue.inCLI())
            writeNext();
        return;
    }
    m_queue.append(turn);
    qCDebug(logAgents) << "conversation" << m_id << "launches the CLI";
    m_launch->start();
}

void AgentThread::launched(bool resumed)
{
    m_stderrTail.removeAll();
    setState(AgentThreadState::working());
    setActivity(QStringLiteral("Thinking"));
    // The first waiting turn goes now, the others each after the turn
    // before has ended.
    if (resumed)
        m_queue.keepForResume();
    else
        m_queue.resumeSettled();
    writeNext();
}

void AgentThread::writeNext()
{
    if (m_queue.isEmpty() || !m_launch->isRunning())
        return;
    m_toolCallsRefused = false;
    qCDebug(logAgents) << "conversation" << m_id << "gives the CLI a turn;" << m_queue.size() - 1 << "wait behind it";
    m_launch->send(m_queue.takeNext().content);
}

void AgentThread::dropPending()
{
    const QList<Turn> queued = m_queue.takeWaiting();
    // A message the user sent is never dropped without a word: its row says
    // it did not go.
    if (!queued.isEmpty() && !m_closed)
        m_transcript.append(AgentEntry::Notice{notSentNotice(queued.size())});
}

void AgentThread::fail(const QString &message)
{
    qCDebug(logAgents) << "conversation" << m_id << "failed:" << message;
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
    m_queue.resumeSettled();
    qCDebug(logAgents) << "conversation" << m_id << "stopped" << (m_stopping ? "again" : "");
    if (m_stopping || !m_launch->isRunning() || !m_queue.inCLI()) {
        endStop(false);
        return;
    }
    // The turn's rows say it was stopped, whatever the CLI still does.
    markStopped(m_queue.inCLI()->row);
    // Nothing more happens for this conversation until the user acts: what
    // waits behind the turn is not sent, and a tool call the CLI still
    // makes is refused.
    dropPending();
    m_stopping = true;
    m_toolCallsRefused = true;
    // The CLI hears of the Stop before the declined cards answer its calls,
    // so that it ends the turn instead of going on with their answers.
    m_launch->interrupt();
    m_approvals.cancelAll();
    setActivity(QStringLiteral("Stopping"));
    // An idle or hung CLI may never answer the interrupt.
    const quint64 stop = ++m_stop;
    QTimer::singleShot(stopGraceMs, this, [this, stop] {
        if (stop == m_stop && m_stopping)
            endStop(true);
    });
}

void AgentThread::markStopped(const QUuid &row)
{
    qsizetype at = m_transcript.indexOf(row);
    if (at >= 0) {
        // Messages sent while the turn ran follow it in the transcript.
        do
            ++at;
        while (at < m_transcript.size() && !m_transcript.at(at).get<AgentEntry::User>());
    }
    if (at < 0 || at >= m_transcript.size())
        m_transcript.append(AgentEntry::Notice{stoppedNotice()});
    else
        m_transcript.insert(at, AgentEntry::Notice{stoppedNotice()});
}

QString AgentThread::stoppedNotice()
{
    return QStringLiteral("Stopped.");
}

void AgentThread::endStop(bool relaunchQueued)
{
    qCDebug(logAgents) << "conversation" << m_id << "ends its stop" << (relaunchQueued ? "without the CLI's answer" : "");
    m_stopping = false;
    m_toolCallsRefused = true;
    ++m_stop;
    // A launch in progress ends at its next step.
    m_launch->cancel();
    m_queue.resumeSettled();
    m_launch->end();
    m_queue.turnEnded();
    m_approvals.cancelAll();
    m_reader.endTurn();
    const QList<Turn> queued = m_queue.takeWaiting();
    // A message the user sent is never dropped without a word: a Stop means
    // it as well, and its row says it did not go.
    if (!relaunchQueued && !queued.isEmpty() && !m_closed)
        m_transcript.append(AgentEntry::Notice{notSentNotice(queued.size())});
    setActivity(std::nullopt);
    setState(AgentThreadState::idle());
    // The record saved while the turn ran would say Vesk closed.
    reportChange();
    // The session is kept: the next CLI resumes it.
    if (relaunchQueued && !queued.isEmpty() && !m_closed) {
        for (const Turn &turn : queued)
            m_queue.append(turn);
        setState(AgentThreadState::working());
        setActivity(QStringLiteral("Thinking"));
        m_launch->start();
    }
}

void AgentThread::shutDown()
{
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
    if (isBusy())
        setState(AgentThreadState::idle());
    setActivity(std::nullopt);
}

QString AgentThread::notSentNotice(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("Not sent: the conversation was stopped before this message reached the agent.");
    return QStringLiteral("Not sent: the conversation was stopped before the last ") + QString::number(count)
        + QStringLiteral(" messages reached the agent.");
}

QString AgentThread::freshStartNotice()
{
    return QStringLiteral("Earlier messages are shown here but the agent starts fresh.");
}

// ---- the CLI's stream ----

void AgentThread::handleResult(const AgentStreamEvent::TurnResult &result)
{
    if (result.isError && m_queue.resumed()) {
        startFresh({*m_queue.resumed()});
        return;
    }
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
    // The CLI often says the same as its reply: the reply of this turn that
    // does becomes the failure, so the failure shows once.
    if (result.isError && result.text && !result.text->isEmpty())
        m_reader.showFailure(*result.text, isLoginProblem(*result.text) ? loginFailure(*result.text) : *result.text);
    if (std::exchange(m_stopping, false))
        ++m_stop;
    // The next message, held while the CLI had a turn, goes now; one sent
    // during a Stop goes once the stopped turn has ended.
    if (!m_queue.isEmpty() && m_launch->isRunning()) {
        setState(AgentThreadState::working());
        setActivity(QStringLiteral("Thinking"));
        writeNext();
        return;
    }
    setActivity(std::nullopt);
    setState(AgentThreadState::idle());
    if (m_hub && !applicationIsActive())
        requestAttention();
}

bool AgentThread::isLoginProblem(const QString &text)
{
    return text.contains(QStringLiteral("/login"), Qt::CaseInsensitive);
}

QString AgentThread::loginInstructions()
{
    return QStringLiteral("To log in, open a terminal, run \u201Cclaude\u201D and type /login there; the agents in Vesk "
                          "use that login. To use another Claude Code CLI, set its path in Settings \u203A Agents.");
}

QString AgentThread::loginFailure(const QString &text)
{
    // The CLI's own words up to its advice, which is for its own prompt.
    QString problem = text.section(QStringLiteral(" \u00B7 "), 0, 0).trimmed();
    if (problem.isEmpty() || problem.contains(QStringLiteral("/login"), Qt::CaseInsensitive))
        problem = QStringLiteral("Claude Code is not logged in");
    if (!problem.endsWith(u'.'))
        problem += u'.';
    return problem + u' ' + loginInstructions();
}

void AgentThread::handleInitialized(const AgentStreamEvent::Initialized &init)
{
    m_queue.resumeSettled();
    m_sessionID = init.sessionID;
    setModel(init.model);
    if (m_startedFresh) {
        m_startedFresh = false;
        qsizetype lastUser = -1;
        for (qsizetype i = 0; i < m_transcript.size(); ++i) {
            if (m_transcript.at(i).get<AgentEntry::User>())
                lastUser = i;
        }
        if (lastUser >= 0)
            m_transcript.insert(lastUser, AgentEntry::Notice{freshStartNotice()});
        else
            m_transcript.append(AgentEntry::Notice{freshStartNotice()});
    }
    const auto vesk = init.mcpServers.constFind(QStringLiteral("vesk"));
    if (vesk != init.mcpServers.constEnd() && *vesk != u"connected") {
        m_transcript.append(AgentEntry::Notice{QStringLiteral("Workspace tools are ") + *vesk
                                               + QStringLiteral("; the agent may not see your session.")});
    }
    reportChange();
}

void AgentThread::handleExit(qint32 status)
{
    qCDebug(logAgents) << "conversation" << m_id << "CLI ended with status" << status;
    if (m_queue.resumed()) {
        startFresh({*m_queue.resumed()});
        return;
    }
    m_queue.turnEnded();
    m_launch->release();
    m_approvals.cancelAll();
    m_reader.endTurn();
    if (std::exchange(m_stopping, false)) {
        ++m_stop;
        // A CLI that ended at the Stop ended the turn; what was sent since
        // goes to a new one.
        if (!m_queue.isEmpty() && !m_closed) {
            setActivity(QStringLiteral("Thinking"));
            m_launch->start();
            return;
        }
        setState(AgentThreadState::idle());
    }
    if (isBusy()) {
        if (status != 0) {
            fail(exitMessage(status));
        } else if (!m_queue.isEmpty() && !m_closed) {
            // The messages held behind the last turn go to a new CLI.
            setActivity(QStringLiteral("Thinking"));
            m_launch->start();
            return;
        } else {
            setState(AgentThreadState::idle());
        }
    }
    setActivity(std::nullopt);
    reportChange();
}

QString AgentThread::exitMessage(qint32 status)
{
    QString message = QStringLiteral("Claude Code stopped unexpectedly (status ") + QString::number(status)
        + QStringLiteral(").");
    const QString tail = m_stderrTail.text();
    if (!tail.isEmpty())
        message += u'\n' + tail;
    if (tail.contains(QStringLiteral("unknown option"), Qt::CaseInsensitive)
        || tail.contains(QStringLiteral("unknown argument"), Qt::CaseInsensitive)) {
        message += QStringLiteral("\nYour Claude Code CLI may be too old for Vesk. Update it with \u201Cclaude "
                                  "update\u201D in a terminal.");
    }
    m_stderrTail.removeAll();
    return message;
}

// Takes the turns by value: they are often the resumed turn it clears.
void AgentThread::startFresh(const QList<Turn> turns)
{
    m_queue.resumeSettled();
    if (m_closed)
        return;
    m_sessionID.reset();
    m_startedFresh = true;
    m_launch->end();
    m_queue.turnEnded();
    m_queue.prepend(turns);
    m_launch->start();
}

bool AgentThread::applicationIsActive() const
{
    if (m_hub && m_hub->host().isApplicationActive)
        return m_hub->host().isApplicationActive();
    return true;
}

void AgentThread::requestAttention()
{
    if (m_hub && m_hub->host().requestAttention)
        m_hub->host().requestAttention();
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
    const QList<AgentEntry> &entries = m_transcript.entries();
    stored.entries.reserve(entries.size());
    for (const AgentEntry &entry : entries) {
        if (std::optional<StoredConversation::Entry> saved = SavedConversations::stored(entry))
            stored.entries << *saved;
    }
    // Saved while a reply comes: should Vesk end before the reply does (a
    // crash, a kill), the record it leaves says the reply is not whole. The
    // next save after the turn has ended drops the line again.
    if (isBusy() && !entries.isEmpty() && !entries.last().get<AgentEntry::User>())
        stored.entries << StoredConversation::Entry{StoredConversation::Entry::Notice{cutReplyNotice()}};
    return stored;
}

QString AgentThread::cutReplyNotice()
{
    return QStringLiteral("Vesk closed before this reply was complete.");
}

} // namespace vesk
