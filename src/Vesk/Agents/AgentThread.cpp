#include "Agents/AgentThread.h"

#include "Support/AssignProperty.h"
#include "Agents/AgentHub.h"
#include "Agents/AgentToolbox.h"
#include "Agents/ClaudeCLI.h"
#include "Agents/ClaudeCodeProcess.h"
#include "Agents/SavedConversations.h"
#include "Agents/AgentModels.h"
#include "App/Workspace.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "MCP/ContextRelay.h"
#include "MCP/MCPServer.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Preferences/Preferences.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

namespace vesk {

namespace {

QString upperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString shortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.1") : version;
}


} // namespace

struct AgentThread::ContentBuild {
    QString context;
    Turn images;
    QList<AgentAttachment> remaining;
    QString text;
    std::function<void(const Turn &)> done;
};

AgentThread::AgentThread(const AgentProfile &profile, Workspace *workspace, AgentHub *hub, bool autoRun,
                         QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_profile(profile), m_title(profile.name), m_autoRun(autoRun),
      m_workspace(workspace), m_hub(hub), m_relay(ContextRelay::create(this))
{
    m_created = m_updated = now();
}

AgentThread::AgentThread(const StoredConversation &stored, const AgentProfile &profile, Workspace *workspace,
                         AgentHub *hub, bool plotsKept, QObject *parent)
    : QObject(parent), m_id(stored.id), m_profile(profile), m_title(profile.name), m_workspace(workspace),
      m_hub(hub), m_relay(ContextRelay::create(this))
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
    if (m_process) {
        m_process->terminate();
        retire(m_process);
        m_process = nullptr;
    }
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
    bool named = false;
    for (const AgentEntry &entry : m_entries) {
        if (const auto *user = entry.get<AgentEntry::User>(); user && !user->text.isEmpty())
            named = true;
    }
    if (!named && !text.isEmpty())
        setTitle(StoredConversation::titleFrom(text));
    setUpdated(now());
    appendEntry(AgentEntry::User{text, attachments});
    buildContent(prompt, attachments, [this](const Turn &turn) { deliver(turn); });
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
        m_pendingTurns << turn;
        return;
    }
    setActivity(QStringLiteral("Thinking"));
    if (m_process && m_process->isRunning()) {
        m_process->send(turn);
        return;
    }
    m_pendingTurns << turn;
    startLaunch();
}

void AgentThread::startLaunch()
{
    if (m_launching)
        return;
    m_launching = true;
    const quint64 launch = ++m_launch;
    QTimer::singleShot(0, this, [this, launch] {
        if (launch == m_launch)
            this->launch();
    });
}

void AgentThread::endLaunch()
{
    m_launching = false;
}

void AgentThread::launch()
{
    if ((m_process && m_process->isRunning()) || m_closed || !m_workspace) {
        endLaunch();
        return;
    }
    setState(AgentThreadState::starting());
    setActivity(QStringLiteral("Starting ") + m_profile.name);

    ClaudeCLI *cli = m_workspace->claudeCLI();
    if (!cli) {
        fail(notFoundMessage());
        endLaunch();
        return;
    }
    const quint64 launch = m_launch;
    const QPointer<ClaudeCLI> guard(cli);
    cli->resolve(this, [this, launch, guard](const std::optional<QString> &executable) {
        if (launch != m_launch)
            return;
        if (!executable || !guard) {
            fail(notFoundMessage());
            endLaunch();
            return;
        }
        guard->versionProblem(*executable, this, [this, launch, executable](const std::optional<QString> &problem) {
            if (launch != m_launch)
                return;
            if (problem) {
                fail(*problem);
                endLaunch();
                return;
            }
            launchChecked(*executable);
        });
    });
}

void AgentThread::launchChecked(const QString &executable)
{
    // A CLI exit reported while the CLI was checked failed the conversation
    // and dropped the turns: nothing is left to send.
    if (m_closed || !m_workspace || m_pendingTurns.isEmpty()) {
        endLaunch();
        return;
    }
    stopServer();
    if (!m_sessionID || m_sessionID->isEmpty()) {
        ConversationCost cost = m_cost;
        cost.startNewSession();
        setCost(cost);
    }
    const QString token = upperUuid() + upperUuid();
    m_startingServer = std::make_unique<MCPServer>(QStringLiteral("vesk"), shortVersion(),
                                                   QStringLiteral("Tools for the user's live R session in Vesk."),
                                                   token);
    m_toolbox = new AgentToolbox(this, m_workspace, this);
    for (const MCPTool &tool : m_toolbox->tools(m_profile))
        m_startingServer->registerTool(tool);

    const quint64 launch = m_launch;
    MCPServer *starting = m_startingServer.get();
    starting->start(0, this, [this, launch, starting, token, executable](Result<QString> url) {
        if (m_startingServer.get() != starting)
            return;
        std::unique_ptr<MCPServer> server = std::move(m_startingServer);
        if (launch != m_launch || m_closed) {
            server->stop();
            return;
        }
        if (!url) {
            fail(QStringLiteral("Could not start the tool server: ") + url.error().message);
            endLaunch();
            return;
        }
        if (m_pendingTurns.isEmpty()) {
            server->stop();
            endLaunch();
            return;
        }
        launchServerStarted(std::move(server), *url, token, executable);
    });
}

void AgentThread::launchServerStarted(std::unique_ptr<MCPServer> server, const QString &url, const QString &token,
                                      const QString &executable)
{
    m_server = std::move(server);
    const bool web = m_profile.has(AgentCapability::Web);
    const QStringList builtIn = web ? QStringList{QStringLiteral("WebSearch"), QStringLiteral("WebFetch")} : QStringList();
    const std::optional<QString> resume =
        m_sessionID && !m_sessionID->isEmpty() ? m_sessionID : std::optional<QString>();
    Preferences &preferences = m_workspace->preferences();
    const AgentModels::Resolved models = AgentModels::resolved(m_profile, preferences);

    ClaudeCodeConfiguration configuration;
    configuration.executable = executable;
    configuration.workingDirectory = AgentHub::workingDirectory();
    configuration.systemPrompt = systemPrompt(m_profile, AgentModels::extraInstructions(preferences));
    if (!models.model.isEmpty())
        configuration.model = models.model;
    configuration.effort = models.effort;
    configuration.mcpConfig = JSONValue::object({{QStringLiteral("mcpServers"),
        JSONValue::object({{QStringLiteral("vesk"),
            JSONValue::object({
                {QStringLiteral("type"), QStringLiteral("http")},
                {QStringLiteral("url"), url},
                {QStringLiteral("headers"),
                 JSONValue::object({{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}})},
            })}})}});
    configuration.allowedTools = QStringList{QStringLiteral("mcp__vesk")} + builtIn;
    configuration.builtInTools = builtIn;
    configuration.resumeSessionID = resume;
    configuration.name = QStringLiteral("Vesk \u00B7 ") + m_profile.name;

    auto *process = new ClaudeCodeProcess(configuration, this);
    // Ends the object once its run has ended and nobody owns it any more.
    connect(process, &ClaudeCodeProcess::finished, process, [process] {
        if (process->property("retired").toBool())
            process->deleteLater();
        else
            process->setProperty("ended", true);
    });
    connect(process, &ClaudeCodeProcess::eventReceived, this, [this, process](const AgentStreamEvent &event) {
        // Events of a CLI that is no longer ours are dropped.
        if (m_process == process)
            handle(event);
    });
    connect(process, &ClaudeCodeProcess::finished, this,
            [this, process](const ClaudeCodeRunResult &result) { processFinished(process, result); });
    m_stderrTail.removeAll();
    process->start();

    m_process = process;
    setState(AgentThreadState::working());
    setActivity(QStringLiteral("Thinking"));
    m_resumedTurns = resume ? std::optional<QList<Turn>>(m_pendingTurns) : std::nullopt;
    const QList<Turn> turns = std::exchange(m_pendingTurns, {});
    for (const Turn &turn : turns)
        process->send(turn);
    endLaunch();
}

void AgentThread::processFinished(ClaudeCodeProcess *process, const ClaudeCodeRunResult &result)
{
    if (result.outcome != ClaudeCodeRunResult::Outcome::FailedToStart || m_process != process)
        return;
    m_process = nullptr;
    retire(process);
    stopServer();
    fail(QStringLiteral("Could not start Claude Code: ") + result.errorMessage);
}

void AgentThread::retire(ClaudeCodeProcess *process)
{
    if (!process)
        return;
    disconnect(process, nullptr, this, nullptr);
    // Kept until its child has ended, by the hub when there is one.
    if (m_hub)
        m_hub->adopt(process);
    else
        process->setParent(nullptr);
    if (process->property("ended").toBool())
        process->deleteLater();
    else
        process->setProperty("retired", true);
}

void AgentThread::stopServer()
{
    // The server's destructor stops it, cancelling the calls still running.
    m_server.reset();
    delete m_toolbox;
    m_toolbox = nullptr;
}

void AgentThread::fail(const QString &message)
{
    m_pendingTurns.clear();
    appendEntry(AgentEntry::Failure{message});
    setState(AgentThreadState::failed(message));
    setActivity(std::nullopt);
}

void AgentThread::stop()
{
    if (!isBusy())
        return;
    m_resumedTurns.reset();
    cancelApprovals();
    if (m_stopping || !m_process || !m_process->isRunning()) {
        endStop(false);
        return;
    }
    m_stopping = true;
    m_process->interrupt();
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
    m_stopping = false;
    ++m_stop;
    // A launch in progress ends at its next step.
    ++m_launch;
    m_launching = false;
    m_resumedTurns.reset();
    if (m_process) {
        ClaudeCodeProcess *process = std::exchange(m_process, nullptr);
        process->terminate();
        retire(process);
    }
    stopServer();
    cancelApprovals();
    m_streamingEntry.reset();
    m_turnStreamed.clear();
    const QList<Turn> queued = std::exchange(m_pendingTurns, {});
    setActivity(std::nullopt);
    setState(AgentThreadState::idle());
    // The record saved while the turn ran would say Vesk closed.
    reportChange();
    // The session is kept: the next CLI resumes it.
    if (relaunchQueued && !queued.isEmpty() && !m_closed) {
        m_pendingTurns = queued;
        setState(AgentThreadState::working());
        setActivity(QStringLiteral("Thinking"));
        startLaunch();
    }
}

void AgentThread::shutDown()
{
    m_closed = true;
    m_stopping = false;
    ++m_stop;
    // Any launch in progress ends at its next step.
    ++m_launch;
    m_launching = false;
    if (m_process) {
        ClaudeCodeProcess *process = std::exchange(m_process, nullptr);
        process->terminate();
        retire(process);
    }
    stopServer();
    m_pendingTurns.clear();
    cancelApprovals();
    if (isBusy())
        setState(AgentThreadState::idle());
    setActivity(std::nullopt);
}

QString AgentThread::notFoundMessage()
{
    return QStringLiteral("The Claude Code CLI was not found. Install it, or set its path in Settings.");
}

QString AgentThread::freshStartNotice()
{
    return QStringLiteral("Earlier messages are shown here but the agent starts fresh.");
}

QString AgentThread::systemPrompt(const AgentProfile &profile, const QString &extraInstructions)
{
    static const QString fixed = QStringList{
        QStringLiteral(", an assistant inside Vesk, a desktop IDE for the R language."),
        QString(),
        QStringLiteral("You work in the user's live R session through the `vesk` tools. Code you run executes in "
                       "the user's real"),
        QStringLiteral("global environment and appears in their console, so objects you create persist. Respect "
                       "that:"),
        QStringLiteral("- Look before you act: use list_workspace, inspect_object and get_data instead of guessing "
                       "names or types."),
        QStringLiteral("- Never delete or overwrite the user's objects unless they ask. Name new objects "
                       "descriptively."),
        QStringLiteral("- Prefer packages that are already installed; install only when needed and say why."),
        QStringLiteral("- Never state a number, result or plot property you did not observe in tool output."),
        QStringLiteral("- If a tool is not available to you, explain what the user could run instead."),
    }.join(u'\n') + QStringLiteral("\n\n");
    static const QString style =
        QStringLiteral("\n\nStyle: reply in the language the user writes in. Be concise and concrete. Use Markdown;\n"
                       "put R code in ```r fenced blocks. Refer to objects and functions in `backticks`.");
    return QStringLiteral("You are ") + profile.name + fixed + profile.instructions + style + extraInstructions;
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
        setActivity(QStringLiteral("Writing"));
        appendStreaming(delta->text);
    } else if (event.get<E::ThinkingDelta>()) {
        setActivity(QStringLiteral("Thinking"));
    } else if (const auto *started = event.get<E::ToolUseStarted>()) {
        m_streamingEntry.reset();
        setActivity(AgentToolbox::activity(started->name));
    } else if (const auto *message = event.get<E::Assistant>()) {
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
    setActivity(QStringLiteral("Thinking"));
}

void AgentThread::handleResult(const AgentStreamEvent::TurnResult &result)
{
    if (result.isError && m_resumedTurns) {
        startFresh(*m_resumedTurns);
        return;
    }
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
    setActivity(std::nullopt);
    if (result.isError && result.text && !result.text->isEmpty())
        appendEntry(AgentEntry::Failure{*result.text});
    setState(AgentThreadState::idle());
    if (std::exchange(m_stopping, false)) {
        ++m_stop;
        // Messages sent while the turn stopped go to the CLI now.
        if (!m_pendingTurns.isEmpty() && m_process && m_process->isRunning()) {
            setState(AgentThreadState::working());
            setActivity(QStringLiteral("Thinking"));
            for (const Turn &turn : std::exchange(m_pendingTurns, {}))
                m_process->send(turn);
            return;
        }
    }
    if (m_hub && !applicationIsActive())
        requestAttention();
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
    if (m_resumedTurns) {
        startFresh(*m_resumedTurns);
        return;
    }
    ClaudeCodeProcess *process = std::exchange(m_process, nullptr);
    retire(process);
    stopServer();
    cancelApprovals();
    m_streamingEntry.reset();
    m_turnStreamed.clear();
    if (std::exchange(m_stopping, false)) {
        ++m_stop;
        // A CLI that ended at the Stop ended the turn; what was sent since
        // goes to a new one.
        if (!m_pendingTurns.isEmpty() && !m_closed) {
            setActivity(QStringLiteral("Thinking"));
            startLaunch();
            return;
        }
        setState(AgentThreadState::idle());
    }
    if (isBusy()) {
        if (status == 0)
            setState(AgentThreadState::idle());
        else
            fail(exitMessage(status));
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
    if (m_process) {
        ClaudeCodeProcess *process = std::exchange(m_process, nullptr);
        process->terminate();
        retire(process);
    }
    stopServer();
    m_pendingTurns = turns + m_pendingTurns;
    startLaunch();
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

// ---- approvals ----

QUuid AgentThread::requestApproval(AgentApproval::Kind kind, const QString &code, const std::optional<QString> &purpose,
                                   const std::shared_ptr<MCPCancellation> &cancellation, ApprovalAnswer answer)
{
    // A conversation that is gone, or a call the agent withdrew, runs
    // nothing: checked before Auto-run lets code through unasked.
    if (m_closed || (cancellation && cancellation->isCancelled())) {
        answer(std::nullopt);
        return QUuid();
    }
    if (m_autoRun && kind == AgentApproval::Kind::RunCode) {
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
    const bool outside = !isBusy();
    appendEntry(AgentEntry::Approval{approval});
    if (!outside) {
        setState(AgentThreadState::waitingForApproval());
        setActivity(QStringLiteral("Waiting for you"));
    }
    if (m_hub)
        m_hub->attentionNeeded(this);

    const QUuid id = approval.id;
    m_approvals.insert(id, [this, id, kind, code, outside, answer = std::move(answer)](bool approved) {
        // The request continues on a later turn of the event loop, after the
        // decision (or every refusal) has been recorded.
        QMetaObject::invokeMethod(
            this,
            [this, id, kind, code, outside, answer, approved] {
                approvalAnswered(id, kind, code, approved, outside, answer);
            },
            Qt::QueuedConnection);
    });
    if (cancellation) {
        // Any thread; the refusal always finds the request stored.
        cancellation->onCancel([relay = std::weak_ptr<ContextRelay>(m_relay), this, id] {
            if (const std::shared_ptr<ContextRelay> strong = relay.lock())
                strong->post([this, id] { decide(id, false); });
        });
    }
    return id;
}

void AgentThread::approvalAnswered(const QUuid &approvalID, AgentApproval::Kind kind, const QString &code,
                                   bool approved, bool outside, const ApprovalAnswer &answer)
{
    if (!outside) {
        if (std::holds_alternative<AgentThreadState::WaitingForApproval>(m_state.value))
            setState(AgentThreadState::working());
        if (!approved)
            setActivity(isBusy() ? std::optional<QString>(QStringLiteral("Thinking")) : std::nullopt);
        else if (!m_stopping)
            setActivity(kind == AgentApproval::Kind::Install ? QStringLiteral("Installing packages")
                                                             : QStringLiteral("Running R"));
    }
    if (!approved) {
        answer(std::nullopt);
        return;
    }
    if (m_closed) {
        answer(std::nullopt);
        return;
    }
    setProgress(approvalID, AgentApproval::Progress::Running);
    if (const qsizetype i = approvalEntry(approvalID); i >= 0) {
        answer(m_entries.at(i).get<AgentEntry::Approval>()->approval.code);
        return;
    }
    answer(code);
}

qsizetype AgentThread::approvalEntry(const QUuid &approvalID) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (const auto *card = m_entries.at(i).get<AgentEntry::Approval>(); card && card->approval.id == approvalID)
            return i;
    }
    return -1;
}

void AgentThread::decide(const QUuid &approvalID, bool approve, const std::optional<QString> &editedCode)
{
    const qsizetype i = approvalEntry(approvalID);
    if (i < 0)
        return;
    const auto *card = m_entries.at(i).get<AgentEntry::Approval>();
    if (card->approval.decision != AgentApproval::Decision::Pending)
        return;
    AgentApproval approval = card->approval;
    approval.decision = approve ? AgentApproval::Decision::Approved : AgentApproval::Decision::Rejected;
    if (editedCode)
        approval.code = *editedCode;
    replaceEntry(i, AgentEntry::Approval{approval});
    if (std::function<void(bool)> resume = m_approvals.take(approvalID))
        resume(approve);
}

void AgentThread::reportRun(const QUuid &approvalID, const std::optional<QString> &failure)
{
    setProgress(approvalID, failure ? AgentApproval::Progress::Failed : AgentApproval::Progress::Succeeded, failure);
}

void AgentThread::setProgress(const QUuid &approvalID, AgentApproval::Progress progress,
                              const std::optional<QString> &failure)
{
    if (approvalID.isNull())
        return;
    const qsizetype i = approvalEntry(approvalID);
    if (i < 0)
        return;
    const auto *card = m_entries.at(i).get<AgentEntry::Approval>();
    if (card->approval.decision != AgentApproval::Decision::Approved)
        return;
    AgentApproval approval = card->approval;
    approval.progress = progress;
    approval.failure = failure;
    if (approval != card->approval)
        replaceEntry(i, AgentEntry::Approval{approval});
}

void AgentThread::cancelApprovals()
{
    const QHash<QUuid, std::function<void(bool)>> waiting = std::exchange(m_approvals, {});
    for (const std::function<void(bool)> &resume : waiting)
        resume(false);
    resolveApprovalEntries(AgentApproval::Decision::Rejected);
}

void AgentThread::resolveApprovalEntries(AgentApproval::Decision decision)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const auto *card = m_entries.at(i).get<AgentEntry::Approval>();
        if (!card || card->approval.decision != AgentApproval::Decision::Pending)
            continue;
        AgentApproval approval = card->approval;
        approval.decision = decision;
        replaceEntry(i, AgentEntry::Approval{approval});
    }
}

// ---- the context block ----

void AgentThread::buildContent(const QString &text, const QList<AgentAttachment> &attachments,
                               std::function<void(const Turn &)> done)
{
    auto build = std::make_shared<ContentBuild>();
    build->context = sessionContext();
    build->remaining = attachments;
    build->text = text;
    build->done = std::move(done);
    continueBuild(build);
}

void AgentThread::continueBuild(const std::shared_ptr<ContentBuild> &build)
{
    while (!build->remaining.isEmpty()) {
        const AgentAttachment attachment = build->remaining.takeFirst();
        if (const auto *code = std::get_if<AgentAttachment::Code>(&attachment.kind)) {
            build->context += QStringLiteral("\n\nAttached code from ") + code->source + QStringLiteral(":\n```r\n")
                + code->code + QStringLiteral("\n```");
        } else if (const auto *object = std::get_if<AgentAttachment::Object>(&attachment.kind)) {
            build->context += QStringLiteral("\n\nAttached object `") + object->name + u'`';
            if (!m_workspace) {
                build->context += u'.';
                continue;
            }
            m_workspace->session().request(
                QStringLiteral("inspect"), {RArgument(object->name)}, {}, this,
                [this, build](const Result<JSONValue> &reply) {
                    if (!reply) {
                        build->context += u'.';
                    } else {
                        build->context += QStringLiteral(":\n");
                        if (const std::optional<QString> str = (*reply)["str"].string())
                            build->context += *str;
                    }
                    continueBuild(build);
                });
            return;
        } else if (const auto *plot = std::get_if<AgentAttachment::Plot>(&attachment.kind)) {
            if (!m_workspace || !m_hub || !m_hub->host().plotFile)
                continue;
            const std::optional<QString> file = m_hub->host().plotFile(plot->page);
            if (!file)
                continue;
            const std::optional<QByteArray> png = AgentToolbox::pngData(*file, attachmentImageSize);
            if (!png)
                continue;
            build->images << JSONValue::object({
                {QStringLiteral("type"), QStringLiteral("image")},
                {QStringLiteral("source"), JSONValue::object({
                    {QStringLiteral("type"), QStringLiteral("base64")},
                    {QStringLiteral("media_type"), QStringLiteral("image/png")},
                    {QStringLiteral("data"), QString::fromLatin1(png->toBase64())},
                })},
            });
            build->context += QStringLiteral("\n\nAttached plot ") + QString::number(plot->page)
                + QStringLiteral(" (image above).");
        } else if (const auto *error = std::get_if<AgentAttachment::Error>(&attachment.kind)) {
            build->context += QStringLiteral("\n\nAttached error:\n") + AgentToolbox::describe(error->info);
            if (error->code)
                build->context += QStringLiteral("\nCode that failed:\n```r\n") + *error->code + QStringLiteral("\n```");
        }
    }
    const QString body = build->text.isEmpty() ? QStringLiteral("Please look at the attached context.") : build->text;
    Turn turn = build->images;
    turn << JSONValue::object({
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("text"),
         QStringLiteral("<vesk_context>\n") + build->context + QStringLiteral("\n</vesk_context>\n\n") + body},
    });
    build->done(turn);
}

QString AgentThread::sessionContext() const
{
    if (!m_workspace)
        return QString();
    Workspace &workspace = *m_workspace;
    QStringList lines;
    const std::optional<RInfo> &info = workspace.session().info();
    lines << QStringLiteral("R: ") + (info ? info->version : QStringLiteral("starting"))
            + QStringLiteral(" \u00B7 working directory: ") + workspace.environment().workingDirectory();

    const QList<REnvObject> &objects = workspace.environment().objects();
    if (objects.isEmpty()) {
        lines << QStringLiteral("Workspace: empty");
    } else {
        QStringList listed;
        for (qsizetype i = 0; i < objects.size() && i < contextObjectLimit; ++i) {
            const REnvObject &object = objects.at(i);
            QString kind = !object.classes.isEmpty() ? object.classes.first() : object.type.value_or(QString());
            if (const std::optional<QString> dimensions = object.dimensionText())
                kind += u' ' + *dimensions;
            listed << object.name + QStringLiteral(" (") + kind + u')';
        }
        QString line = QStringLiteral("Workspace: ") + listed.join(QStringLiteral(", "));
        if (objects.size() > contextObjectLimit)
            line += QStringLiteral(", \u2026");
        lines << line;
    }

    if (const std::optional<OpenItem> selected = workspace.documents().selected(); selected && selected->isScript()) {
        const std::shared_ptr<EditorDocument> &script = selected->script();
        CodeEditorController &controller = script->controller();
        QString line = QStringLiteral("Active script: ") + script->title() + QStringLiteral(", cursor line ")
            + QString::number(controller.cursorLine());
        if (EditorSession *session = controller.session()) {
            const TextRange range = session->selection();
            const QString selection = session->text().mid(range.location, range.length);
            if (!selection.isEmpty())
                line += QStringLiteral(", ") + QString::number(selection.split(u'\n').size())
                    + QStringLiteral(" selected line(s)");
        }
        lines << line;
    }

    if (!workspace.environment().attachedPackages().isEmpty())
        lines << QStringLiteral("Attached packages: ") + workspace.environment().attachedPackages().join(QStringLiteral(", "));
    if (m_hub && m_hub->host().currentPlot) {
        if (const std::optional<std::pair<qint64, qint64>> plot = m_hub->host().currentPlot())
            lines << QStringLiteral("Current plot: ") + QString::number(plot->first) + QStringLiteral(" of ")
                    + QString::number(plot->second);
    }
    if (const std::optional<RErrorInfo> error = workspace.console().lastError())
        lines << QStringLiteral("Most recent error: ") + error->message;
    return lines.join(u'\n');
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
