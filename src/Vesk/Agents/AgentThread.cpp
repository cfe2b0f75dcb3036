#include "Agents/AgentThread.h"

#include "Support/AssignProperty.h"
#include "Agents/AgentHub.h"
#include "Agents/AgentLaunch.h"
#include "Agents/AgentToolbox.h"
#include "Agents/SavedConversations.h"
#include "Logging.h"
#include "MCP/ContextRelay.h"

#include <QRegularExpression>
#include <QTimer>

namespace vesk {



AgentThread::AgentThread(const AgentProfile &profile, AgentHub *hub, bool autoRun, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_profile(profile), m_title(profile.name), m_autoRun(autoRun),
      m_hub(hub), m_context(hub ? hub->context() : nullptr), m_launch(new AgentLaunch(*this)), m_approvals(*this),
      m_turnContext(*this, m_context, hub), m_relay(ContextRelay::create(this))
{
    m_created = m_updated = now();
}

AgentThread::AgentThread(const StoredConversation &stored, const AgentProfile &profile, AgentHub *hub,
                         bool plotsKept, QObject *parent)
    : QObject(parent), m_id(stored.id), m_profile(profile), m_title(profile.name), m_hub(hub),
      m_context(hub ? hub->context() : nullptr), m_launch(new AgentLaunch(*this)), m_approvals(*this),
      m_turnContext(*this, m_context, hub), m_relay(ContextRelay::create(this))
{
    m_created = stored.created;
    // Filling the thread is not a change to save.
    m_reportsChanges = false;
    for (const StoredConversation::Entry &row : stored.settled().entries)
        m_entries << SavedConversations::restored(row, plotsKept);
    m_sessionID = stored.sessionID;
    m_model = stored.model;
    m_cost = stored.cost;
    m_turns = stored.turns;
    m_title = stored.title;
    m_updated = stored.updated;
    m_autoRun = false;
    m_reportsChanges = true;
}

AgentThread::~AgentThread()
{
    // A CLI still running is not left behind.
    m_launch->terminate();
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
    for (const AgentEntry &entry : m_entries) {
        if (entry.get<AgentEntry::User>())
            return true;
    }
    return false;
}

QDateTime AgentThread::now() const
{
    return QDateTime::currentDateTimeUtc();
}

void AgentThread::reportChange()
{
    if (m_reportsChanges && m_hub)
        m_hub->conversationChanged(this);
}

qsizetype AgentThread::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id == id)
            return i;
    }
    return -1;
}

void AgentThread::appendEntry(AgentEntry::Kind kind)
{
    const QUuid id = QUuid::createUuid();
    m_entries.append(AgentEntry{id, std::move(kind)});
    emit entryAppended(id);
    reportChange();
}

void AgentThread::insertEntry(qsizetype index, AgentEntry::Kind kind)
{
    const QUuid id = QUuid::createUuid();
    m_entries.insert(index, AgentEntry{id, std::move(kind)});
    emit entryInserted(id, index);
    reportChange();
}

void AgentThread::replaceEntry(qsizetype index, AgentEntry::Kind kind)
{
    m_entries[index].kind = std::move(kind);
    emit entryReplaced(m_entries.at(index).id);
    reportChange();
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
        appendEntry(AgentEntry::Notice{loginInstructions()});
        return;
    }
    bool named = false;
    for (const AgentEntry &entry : m_entries) {
        if (const auto *user = entry.get<AgentEntry::User>(); user && !user->text.isEmpty())
            named = true;
    }
    if (!named && !text.isEmpty())
        setTitle(StoredConversation::titleFrom(text));
    setUpdated(now());
    appendEntry(AgentEntry::User{text, attachments});
    m_turnContext.build(prompt, attachments, [this](const Turn &turn) { deliver(turn); });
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
        m_pendingTurns << turn;
        return;
    }
    setActivity(QStringLiteral("Thinking"));
    if (m_launch->isRunning()) {
        // The CLI is given one turn at a time: what it holds, a Stop can
        // withdraw, and each message gets its own reply.
        m_pendingTurns << turn;
        if (!m_turnInCLI)
            writeNext();
        return;
    }
    m_pendingTurns << turn;
    qCDebug(logAgents) << "conversation" << m_id << "launches the CLI";
    m_launch->start();
}

void AgentThread::writeNext()
{
    if (m_pendingTurns.isEmpty() || !m_launch->isRunning())
        return;
    m_turnInCLI = true;
    m_toolCallsRefused = false;
    qCDebug(logAgents) << "conversation" << m_id << "gives the CLI a turn;" << m_pendingTurns.size() - 1 << "wait behind it";
    m_launch->send(m_pendingTurns.takeFirst());
}

void AgentThread::dropPending()
{
    const QList<Turn> queued = std::exchange(m_pendingTurns, {});
    // A message the user sent is never dropped without a word: its row says
    // it did not go.
    if (!queued.isEmpty() && !m_closed)
        appendEntry(AgentEntry::Notice{notSentNotice(queued.size())});
}

void AgentThread::fail(const QString &message)
{
    qCDebug(logAgents) << "conversation" << m_id << "failed:" << message;
    m_pendingTurns.clear();
    m_turnInCLI = false;
    appendEntry(AgentEntry::Failure{message});
    setState(AgentThreadState::failed(message));
    setActivity(std::nullopt);
}

void AgentThread::stop()
{
    if (!isBusy())
        return;
    m_resumedTurns.reset();
    qCDebug(logAgents) << "conversation" << m_id << "stopped" << (m_stopping ? "again" : "");
    if (m_stopping || !m_launch->isRunning() || !m_turnInCLI) {
        endStop(false);
        return;
    }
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

void AgentThread::endStop(bool relaunchQueued)
{
    qCDebug(logAgents) << "conversation" << m_id << "ends its stop" << (relaunchQueued ? "without the CLI's answer" : "");
    m_stopping = false;
    m_toolCallsRefused = true;
    ++m_stop;
    // A launch in progress ends at its next step.
    m_launch->cancel();
    m_resumedTurns.reset();
    m_launch->end();
    m_turnInCLI = false;
    m_approvals.cancelAll();
    m_streamingEntry.reset();
    m_turnStreamed.clear();
    const QList<Turn> queued = std::exchange(m_pendingTurns, {});
    // A message the user sent is never dropped without a word: a Stop means
    // it as well, and its row says it did not go.
    if (!relaunchQueued && !queued.isEmpty() && !m_closed)
        appendEntry(AgentEntry::Notice{notSentNotice(queued.size())});
    setActivity(std::nullopt);
    setState(AgentThreadState::idle());
    // The record saved while the turn ran would say Vesk closed.
    reportChange();
    // The session is kept: the next CLI resumes it.
    if (relaunchQueued && !queued.isEmpty() && !m_closed) {
        m_pendingTurns = queued;
        setState(AgentThreadState::working());
        setActivity(QStringLiteral("Thinking"));
        m_launch->start();
    }
}

void AgentThread::shutDown()
{
    m_closed = true;
    m_stopping = false;
    m_turnInCLI = false;
    m_toolCallsRefused = true;
    ++m_stop;
    // Any launch in progress ends at its next step.
    m_launch->cancel();
    m_launch->end();
    m_pendingTurns.clear();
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

void AgentThread::handle(const AgentStreamEvent &event)
{
    using E = AgentStreamEvent;
    if (const auto *init = event.get<E::Initialized>()) {
        handleInitialized(*init);
    } else if (event.get<E::MessageStarted>()) {
        m_streamingEntry.reset();
    } else if (const auto *delta = event.get<E::TextDelta>()) {
        // What the stopped turn still says after the Stop is not shown.
        if (m_stopping)
            return;
        setActivity(QStringLiteral("Writing"));
        appendStreaming(delta->text);
    } else if (event.get<E::ThinkingDelta>()) {
        if (!m_stopping)
            setActivity(QStringLiteral("Thinking"));
    } else if (const auto *started = event.get<E::ToolUseStarted>()) {
        if (m_stopping)
            return;
        m_streamingEntry.reset();
        // A call that asks the user first does nothing until its card is
        // answered.
        const AgentToolDescriptor *tool = AgentToolbox::descriptor(started->name);
        const bool asks = tool && tool->approval && m_approvals.asksFirst(*tool->approval);
        setActivity(asks ? QStringLiteral("Thinking") : AgentToolbox::activity(started->name));
    } else if (const auto *message = event.get<E::Assistant>()) {
        if (!m_stopping)
            handleAssistant(*message);
    } else if (const auto *result = event.get<E::ToolResult>()) {
        handleToolResult(*result);
    } else if (const auto *turn = event.get<E::TurnResult>()) {
        handleResult(*turn);
    } else if (const auto *usage = event.get<E::Usage>()) {
        if (m_hub)
            m_hub->setUsage(usage->fiveHour, usage->fiveHourResets);
    } else if (const auto *stderrText = event.get<E::Stderr>()) {
        m_stderrTail.append(stderrText->text);
    } else if (const auto *exited = event.get<E::Exited>()) {
        handleExit(exited->status);
    } else if (const auto *retry = event.get<E::Retrying>()) {
        if (!m_stopping)
            setActivity(retryText(*retry));
    }
}

QString AgentThread::retryText(const AgentStreamEvent::Retrying &retry)
{
    QString reason;
    if (!retry.httpStatus)
        reason = QStringLiteral("the service cannot be reached");
    else if (*retry.httpStatus == 429)
        reason = QStringLiteral("the service is limiting requests");
    else if (*retry.httpStatus == 529)
        reason = QStringLiteral("the service is overloaded");
    else
        reason = QStringLiteral("the service answered with status ") + QString::number(*retry.httpStatus);
    return QStringLiteral("Retrying: ") + reason + QStringLiteral(" (") + QString::number(retry.attempt)
        + QStringLiteral(" of ") + QString::number(retry.maxAttempts) + QStringLiteral(")\u2026");
}

void AgentThread::appendStreaming(const QString &text)
{
    if (m_streamingEntry) {
        const qsizetype index = indexOf(*m_streamingEntry);
        if (index >= 0) {
            if (m_entries.at(index).get<AgentEntry::Assistant>()) {
                // Appended in place: the reply is copied only when a view
                // holds the text, not at every delta.
                AgentEntry::Kind kind = std::move(m_entries[index].kind);
                std::get<AgentEntry::Assistant>(kind).text += text;
                replaceEntry(index, std::move(kind));
                return;
            }
        }
    }
    appendEntry(AgentEntry::Assistant{text});
    m_streamingEntry = m_entries.last().id;
    m_turnStreamed << *m_streamingEntry;
}

void AgentThread::handleAssistant(const AgentStreamEvent::Assistant &message)
{
    for (const AgentStreamBlock &block : message.blocks) {
        if (const auto *text = std::get_if<AgentStreamBlock::Text>(&block.value)) {
            if (m_streamingEntry || text->text.isEmpty())
                continue;
            // The complete message repeats what this turn streamed before a
            // tool call ended the stream; a reply equal to an earlier turn's
            // is a new reply. Each streamed row stands for one message.
            bool streamed = false;
            for (qsizetype i = 0; i < m_turnStreamed.size(); ++i) {
                const qsizetype index = indexOf(m_turnStreamed.at(i));
                const auto *reply = index >= 0 ? m_entries.at(index).get<AgentEntry::Assistant>() : nullptr;
                if (reply && reply->text == text->text) {
                    m_turnStreamed.removeAt(i);
                    streamed = true;
                    break;
                }
            }
            if (!streamed)
                appendEntry(AgentEntry::Assistant{text->text});
        } else if (const auto *use = std::get_if<AgentStreamBlock::ToolUse>(&block.value)) {
            m_streamingEntry.reset();
            const QString name = AgentToolbox::bareToolName(use->name);
            const QUuid id = QUuid::createUuid();
            m_toolEntries.insert(use->id, id);
            AgentToolCall call;
            call.id = use->id;
            call.name = name;
            call.input = use->input;
            m_entries.append(AgentEntry{id, AgentEntry::Tool{call}});
            emit entryAppended(id);
            reportChange();
        }
    }
}

void AgentThread::handleToolResult(const AgentStreamEvent::ToolResult &result)
{
    const auto found = m_toolEntries.constFind(result.toolUseID);
    if (found == m_toolEntries.constEnd())
        return;
    const qsizetype index = indexOf(*found);
    if (index < 0)
        return;
    const auto *tool = m_entries.at(index).get<AgentEntry::Tool>();
    if (!tool)
        return;
    AgentToolCall call = tool->call;
    call.status = result.isError ? AgentToolCall::Status::Failed : AgentToolCall::Status::Done;
    call.result = result.text;
    if (!call.plotPage) {
        static const QRegularExpression plot(QStringLiteral("plot (\\d+)"));
        const QRegularExpressionMatch match = plot.match(result.text);
        if (match.hasMatch()) {
            bool ok = false;
            const qint64 page = match.captured(1).toLongLong(&ok, 10);
            if (ok)
                call.plotPage = page;
        }
    }
    replaceEntry(index, AgentEntry::Tool{call});
    if (!m_stopping)
        setActivity(QStringLiteral("Thinking"));
}

void AgentThread::handleResult(const AgentStreamEvent::TurnResult &result)
{
    if (result.isError && m_resumedTurns) {
        startFresh(*m_resumedTurns);
        return;
    }
    m_turnInCLI = false;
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
    m_streamingEntry.reset();
    m_turnStreamed.clear();
    if (result.isError && result.text && !result.text->isEmpty())
        showFailure(*result.text);
    if (std::exchange(m_stopping, false))
        ++m_stop;
    // The next message, held while the CLI had a turn, goes now; one sent
    // during a Stop goes once the stopped turn has ended.
    if (!m_pendingTurns.isEmpty() && m_launch->isRunning()) {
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

void AgentThread::showFailure(const QString &text)
{
    const QString shown = isLoginProblem(text) ? loginFailure(text) : text;
    // The CLI often says the same as its reply: the reply of this turn that
    // does becomes the failure, so the failure shows once.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        const AgentEntry &entry = m_entries.at(i);
        if (entry.get<AgentEntry::User>())
            break;
        if (const auto *reply = entry.get<AgentEntry::Assistant>(); reply && reply->text.trimmed() == text.trimmed()) {
            replaceEntry(i, AgentEntry::Failure{shown});
            return;
        }
    }
    appendEntry(AgentEntry::Failure{shown});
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
    m_resumedTurns.reset();
    m_sessionID = init.sessionID;
    setModel(init.model);
    if (m_startedFresh) {
        m_startedFresh = false;
        qsizetype lastUser = -1;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries.at(i).get<AgentEntry::User>())
                lastUser = i;
        }
        if (lastUser >= 0)
            insertEntry(lastUser, AgentEntry::Notice{freshStartNotice()});
        else
            appendEntry(AgentEntry::Notice{freshStartNotice()});
    }
    const auto vesk = init.mcpServers.constFind(QStringLiteral("vesk"));
    if (vesk != init.mcpServers.constEnd() && *vesk != u"connected") {
        appendEntry(AgentEntry::Notice{QStringLiteral("Workspace tools are ") + *vesk
                                       + QStringLiteral("; the agent may not see your session.")});
    }
    reportChange();
}

void AgentThread::handleExit(qint32 status)
{
    qCDebug(logAgents) << "conversation" << m_id << "CLI ended with status" << status;
    if (m_resumedTurns) {
        startFresh(*m_resumedTurns);
        return;
    }
    m_turnInCLI = false;
    m_launch->release();
    m_approvals.cancelAll();
    m_streamingEntry.reset();
    m_turnStreamed.clear();
    if (std::exchange(m_stopping, false)) {
        ++m_stop;
        // A CLI that ended at the Stop ended the turn; what was sent since
        // goes to a new one.
        if (!m_pendingTurns.isEmpty() && !m_closed) {
            setActivity(QStringLiteral("Thinking"));
            m_launch->start();
            return;
        }
        setState(AgentThreadState::idle());
    }
    if (isBusy()) {
        if (status != 0) {
            fail(exitMessage(status));
        } else if (!m_pendingTurns.isEmpty() && !m_closed) {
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

// Takes the turns by value: they are often the resumed turns it clears.
void AgentThread::startFresh(const QList<Turn> turns)
{
    m_resumedTurns.reset();
    if (m_closed)
        return;
    m_sessionID.reset();
    m_startedFresh = true;
    m_launch->end();
    m_turnInCLI = false;
    m_pendingTurns = turns + m_pendingTurns;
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
    stored.entries.reserve(m_entries.size());
    for (const AgentEntry &entry : m_entries) {
        if (std::optional<StoredConversation::Entry> saved = SavedConversations::stored(entry))
            stored.entries << *saved;
    }
    // Saved while a reply comes: should Vesk end before the reply does (a
    // crash, a kill), the record it leaves says the reply is not whole. The
    // next save after the turn has ended drops the line again.
    if (isBusy() && !m_entries.isEmpty() && !m_entries.last().get<AgentEntry::User>())
        stored.entries << StoredConversation::Entry{StoredConversation::Entry::Notice{cutReplyNotice()}};
    return stored;
}

QString AgentThread::cutReplyNotice()
{
    return QStringLiteral("Vesk closed before this reply was complete.");
}

} // namespace vesk
