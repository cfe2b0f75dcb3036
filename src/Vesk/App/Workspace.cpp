#include "App/Workspace.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "Agents/GraphemeText.h"
#include "R/RLocator.h"
#include "R/ToolLocator.h"

#include "App/HistoryStore.h"
#include "Preferences/Preferences.h"
#include "App/WorkspaceRegistry.h"
#include "App/SyntaxChecker.h"
#include "Console/ANSIText.h"
#include "Console/WorkspaceChange.h"
#include "Panes/DocumentStore.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace vesk {

namespace {

template <typename T, typename Signal>
void assign(Workspace *workspace, T &member, const T &value, Signal signal)
{
    if (member == value)
        return;
    member = value;
    emit(workspace->*signal)();
}

// The line feeds in `text` (a CR LF pair or a lone CR counts as one).
qint64 lineBreaks(QStringView text)
{
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            ++count;
        else if (text[i] == QLatin1Char('\r') && (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n')))
            ++count;
    }
    return count;
}

std::optional<QString> originText(const ExecOrigin &origin)
{
    if (origin.kind() == ExecOrigin::Kind::Editor || origin.kind() == ExecOrigin::Kind::Agent)
        return origin.label();
    return std::nullopt;
}

} // namespace

Workspace::Workspace(Preferences &preferences, QObject *parent) : Workspace(preferences, Services(), parent) {}

Workspace::Workspace(Preferences &preferences, Services services, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_services(std::move(services)), m_session(this),
      m_console(this), m_workingDirectory(QDir::homePath()),
      m_consoleController(std::make_unique<CodeEditorController>())
{
    if (!m_services.clock)
        m_services.clock = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_services.registry)
        m_services.registry = &WorkspaceRegistry::shared();
    if (!m_services.findR)
        m_services.findR = &Workspace::findR;
    if (m_services.historyFolder.isEmpty())
        m_services.historyFolder = HistoryStore::folder();
    Tools &tools = m_services.tools;
    if (!tools.quarto)
        tools.quarto = [] { return ToolLocator().quarto(); };
    if (!tools.pandocDirectory)
        tools.pandocDirectory = [] { return ToolLocator().pandocDirectory(); };
    if (!tools.homebrew)
        tools.homebrew = [] { return ToolLocator().homebrew(); };
    m_documents = std::make_unique<DocumentStore>(m_preferences, m_services.documentPlatform);
    m_documents->setWorkspace(this);
    m_syntax = std::make_unique<SyntaxChecker>(*this, m_preferences);

    m_historySaveTimer.setSingleShot(true);
    m_historySaveTimer.setInterval(historySaveDelayMs);
    connect(&m_historySaveTimer, &QTimer::timeout, this, &Workspace::saveHistory);
    m_consoleWidthTimer.setSingleShot(true);
    m_consoleWidthTimer.setInterval(consoleWidthDelayMs);
    connect(&m_consoleWidthTimer, &QTimer::timeout, this, &Workspace::refreshConsoleWidth);

    QPointer<Workspace> self(this);
    m_session.setOnEvent([self](const SessionEvent &event) {
        if (self)
            self->handle(event);
    });
    connect(&m_preferences, &Preferences::changed, this, &Workspace::preferencesChanged);
}

Workspace::~Workspace()
{
    // Conversations go first: their tools and CLIs read the workspace.
    m_agents.reset();
    // The session reports its end while it goes; nobody listens any more.
    m_session.setOnEvent({});
}

QDateTime Workspace::now() const
{
    return m_services.clock();
}

void Workspace::setProjectURL(const std::optional<QUrl> &url) { assign(this, m_projectURL, url, &Workspace::projectURLChanged); }
void Workspace::setViewerURL(const std::optional<QUrl> &url) { assign(this, m_viewerURL, url, &Workspace::viewerURLChanged); }
void Workspace::setViewerActivity(const std::optional<QString> &text)
{
    assign(this, m_viewerActivity, text, &Workspace::viewerActivityChanged);
}
void Workspace::setViewerProblem(const std::optional<ViewerProblem> &problem)
{
    assign(this, m_viewerProblem, problem, &Workspace::viewerProblemChanged);
}
void Workspace::setPendingKnit(const std::shared_ptr<EditorDocument> &document)
{
    assign(this, m_pendingKnit, document, &Workspace::pendingKnitChanged);
}
void Workspace::setInspectorTab(InspectorTab tab) { assign(this, m_inspectorTab, tab, &Workspace::inspectorTabChanged); }
void Workspace::setFocusedObject(const std::optional<QString> &name)
{
    assign(this, m_focusedObject, name, &Workspace::focusedObjectChanged);
}
void Workspace::setShowInspector(bool show) { assign(this, m_showInspector, show, &Workspace::showInspectorChanged); }
void Workspace::setShowPalette(bool show) { assign(this, m_showPalette, show, &Workspace::showPaletteChanged); }
void Workspace::setConsoleInput(const QString &text) { assign(this, m_consoleInput, text, &Workspace::consoleInputChanged); }
void Workspace::setConsoleAskMode(bool on) { assign(this, m_consoleAskMode, on, &Workspace::consoleAskModeChanged); }
void Workspace::setEnvironment(const QList<REnvObject> &environment)
{
    assign(this, m_environment, environment, &Workspace::environmentChanged);
}

void Workspace::setWorkingDirectory(const QString &path)
{
    assign(this, m_workingDirectory, path, &Workspace::workingDirectoryChanged);
}
void Workspace::setAttachedPackages(const QStringList &packages)
{
    assign(this, m_attachedPackages, packages, &Workspace::attachedPackagesChanged);
}
void Workspace::setDebug(const std::optional<DebugState> &debug) { assign(this, m_debug, debug, &Workspace::debugChanged); }
void Workspace::setLastRun(const std::optional<LastRun> &lastRun) { assign(this, m_lastRun, lastRun, &Workspace::lastRunChanged); }
void Workspace::setStartupProblem(const std::optional<QString> &problem)
{
    assign(this, m_startupProblem, problem, &Workspace::startupProblemChanged);
}
void Workspace::bumpStateRevision()
{
    ++m_stateRevision;
    emit stateRevisionChanged();
}

// MARK: Event dispatch

void Workspace::routeEvents(SessionEvent::Kind kind, QObject *owner, EventHandler handler)
{
    m_routes.push_back(EventRoute{kind, owner, std::move(handler)});
}

void Workspace::handle(const SessionEvent &event)
{
    // Registered owners first; a handler may register or destroy others, so
    // the routes are walked by index over a snapshot of their count.
    const SessionEvent::Kind kind = event.kind();
    const size_t routeCount = m_routes.size();
    for (size_t i = 0; i < routeCount && i < m_routes.size(); ++i) {
        if (m_routes[i].kind != kind || !m_routes[i].owner)
            continue;
        const EventHandler handler = m_routes[i].handler;
        handler(event);
    }
    std::erase_if(m_routes, [](const EventRoute &route) { return route.owner.isNull(); });
    using E = SessionEvent;
    using Item = ConsoleModel::Item;
    std::visit(
        [this](const auto &payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, E::Ready>) {
                m_sessionReadyAt = now();
                m_console.note(payload.info.version + QStringLiteral(" is ready."));
                m_environmentIsCurrent = true;
                m_appliedROptions.clear();
                refreshConsoleWidth();
                // A new R starts without the window's debug-on-error, which
                // the menu's check mark still shows.
                if (m_debugOnError)
                    sendDebugOnError();
                QPointer<Workspace> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (self)
                        self->refreshROptions(true);
                });
                m_syntax->sessionBecameAvailable();
            } else if constexpr (std::is_same_v<T, E::ExecStarted>) {
                m_console.begin(payload.id, payload.code, payload.origin);
            } else if constexpr (std::is_same_v<T, E::Output>) {
                m_console.append(Item::Output{payload.text});
            } else if constexpr (std::is_same_v<T, E::Stderr>) {
                m_console.append(Item::Stderr{payload.text});
            } else if constexpr (std::is_same_v<T, E::Echo>) {
                m_console.append(Item::Echo{payload.text});
            } else if constexpr (std::is_same_v<T, E::Message>) {
                m_console.append(Item::Message{payload.text});
            } else if constexpr (std::is_same_v<T, E::Warning>) {
                m_console.append(Item::Warning{payload.text, payload.call});
            } else if constexpr (std::is_same_v<T, E::Error>) {
                m_console.append(Item::Error{payload.error});
            } else if constexpr (std::is_same_v<T, E::State>) {
                bumpStateRevision();
                // The session's changes lead from its previous listing, which
                // is the one held here unless a reset emptied it.
                const bool follows = payload.changes && m_environmentFollowsSession;
                if (m_environmentIsCurrent && m_preferences.showWorkspaceChanges())
                    m_console.attach(follows ? WorkspaceChange::diff(*payload.changes)
                                             : WorkspaceChange::diff(m_environment, payload.state.env));
                // Applied to the listing held here rather than taking the
                // session's: while both share one list, the session's next
                // change would copy all of it.
                if (!follows)
                    setEnvironment(payload.state.env);
                else if (!payload.changes->isEmpty() && REnvChange::apply(m_environment, *payload.changes))
                    emit environmentChanged();
                else if (!payload.changes->isEmpty())
                    setEnvironment(payload.state.env);
                m_environmentFollowsSession = true;
                m_environmentIsCurrent = true;
                setWorkingDirectory(payload.state.wd);
                if (payload.state.attached != m_attachedPackages)
                    setAttachedPackages(payload.state.attached);
                stateReported();
            } else if constexpr (std::is_same_v<T, E::Debug>) {
                DebugState debug = m_debug.value_or(DebugState{});
                debug.frames = payload.frames;
                debug.variables = payload.variables;
                setDebug(debug);
            } else if constexpr (std::is_same_v<T, E::DebugLocation>) {
                DebugState debug = m_debug.value_or(DebugState{});
                // Code with no source file reports an empty file name.
                debug.file = payload.file.isEmpty() ? std::nullopt : std::optional<QString>(payload.file);
                debug.line = payload.line;
                setDebug(debug);
            } else if constexpr (std::is_same_v<T, E::ExecFinished>) {
                m_console.finish(payload.id, payload.result);
                const QList<ConsoleModel::Cell> &cells = m_console.cells();
                for (qsizetype i = cells.size() - 1; i >= 0; --i) {
                    if (cells[i].execID != payload.id)
                        continue;
                    if (const std::optional<double> duration = cells[i].duration())
                        setLastRun(LastRun{*duration, now(), payload.result.ok, originText(cells[i].origin)});
                    break;
                }
                setDebug(std::nullopt);
                m_syntax->sessionBecameAvailable();
            } else if constexpr (std::is_same_v<T, E::Exited>) {
                sessionEnded(payload.reason, payload.byQuitting);
            } else if constexpr (std::is_same_v<T, E::StartupStalled>) {
                startupStalled(payload.output);
            }
            // Plot, View, OpenFile, Browse and Viewer belong to the parts that
            // show them, which take them through routeEvents; with no owner
            // registered they are dropped here. Interrupted and prompted need
            // only the debugger sync below.
        },
        event.value());
    syncDebugState();
}

void Workspace::syncDebugState()
{
    const RSession::Status status = m_session.status();
    if (status.kind() == RSession::Status::Kind::Debugging) {
        const qint64 level = status.level();
        if (m_lastDebugLevel == level && m_debug)
            return;
        m_lastDebugLevel = level;
        DebugState debug = m_debug.value_or(DebugState{});
        debug.level = level;
        setDebug(debug);
        m_session.sendRaw(QStringLiteral(".vesk$debugState()"));
    } else if (status.kind() == RSession::Status::Kind::Idle) {
        m_lastDebugLevel.reset();
        setDebug(std::nullopt);
        m_console.settle();
    }
}

// MARK: Running code and history

void Workspace::run(const QString &code, const ExecOrigin &origin, const std::optional<QString> &file, qint64 line,
                    RSession::ExecCompletion completion)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) {
        if (completion)
            completion(ExecResult::cancelled());
        return;
    }
    // R's source references count from the first line that is sent.
    const qsizetype leading = code.indexOf(trimmed.front());
    line += lineBreaks(QStringView(code).first(leading));
    if (origin.kind() != ExecOrigin::Kind::System) {
        if (m_history.isEmpty() || m_history.last().code != trimmed) {
            appendHistory(trimmed, originText(origin));
            if (m_history.size() > historyLimit) {
                m_history.remove(0, m_history.size() - historyLimit);
                emit historyChanged();
            }
            scheduleHistorySave();
        }
    }
    m_session.enqueueExec(trimmed, origin, file, line, this, std::move(completion));
}

void Workspace::appendHistory(const QString &code, const std::optional<QString> &origin)
{
    m_history.append(HistoryEntry::make(code, now(), origin));
    emit historyChanged();
}

void Workspace::submitConsole()
{
    const QString text = m_consoleInput;
    const RSession::Status::Kind kind = m_session.status().kind();
    const bool debugging = kind == RSession::Status::Kind::Debugging;
    const bool waiting = kind == RSession::Status::Kind::WaitingForInput;
    if (GraphemeText::trimmedSpacesAndTabs(text).isEmpty() && !debugging && !waiting)
        return;
    // Ask mode hands the text to the agents; until the window has its agent
    // hub the text stays in the input rather than being lost.
    if (m_consoleAskMode)
        return;
    setConsoleInput(QString());
    m_historyCursor.reset();
    if (!debugging && !waiting) {
        run(text, ExecOrigin::console(), std::nullopt, 1);
        return;
    }
    if (debugging && !text.isEmpty() && (m_history.isEmpty() || m_history.last().code != text))
        appendHistory(text, QStringLiteral("debugger"));
    m_session.sendRaw(text);
}

std::optional<QString> Workspace::consoleHistory(HistoryDirection direction)
{
    if (m_history.isEmpty())
        return std::nullopt;
    if (direction == HistoryDirection::previous) {
        if (!m_historyCursor) {
            m_historyDraft = m_consoleInput;
            m_historyCursor = m_history.size();
        }
        m_historyCursor = std::max<qsizetype>(0, *m_historyCursor - 1);
        return m_history[*m_historyCursor].code;
    }
    if (!m_historyCursor)
        return std::nullopt;
    *m_historyCursor += 1;
    if (*m_historyCursor >= m_history.size()) {
        m_historyCursor.reset();
        return m_historyDraft;
    }
    return m_history[*m_historyCursor].code;
}

void Workspace::scheduleHistorySave()
{
    m_historySaveTimer.start();
}

void Workspace::saveHistory()
{
    m_historySaveTimer.stop();
    if (!m_historyProjectPath)
        return;
    HistoryStore::save(m_history, *m_historyProjectPath, m_services.historyFolder);
}

void Workspace::loadHistory()
{
    const std::optional<QString> path =
        m_projectURL ? std::optional<QString>(m_projectURL->toLocalFile()) : std::nullopt;
    if (m_historyProjectPath && *m_historyProjectPath == path)
        return;
    if (m_historyProjectPath)
        saveHistory();
    m_historyProjectPath = path;
    m_history = HistoryStore::load(path, m_services.historyFolder);
    m_historyCursor.reset();
    emit historyChanged();
}

// MARK: R lifecycle

QString Workspace::kernelURL()
{
    return QStringLiteral(":/vesk/kernel.R");
}

std::optional<QString> Workspace::findR(const QString &preferred)
{
    return RLocator::find(preferred);
}

void Workspace::startR(bool loadInitFile)
{
    if (m_shutDown)
        return;
    m_environmentIsCurrent = false;
    const std::optional<QString> executable =
        m_services.findR(RLocator::preferredPath(m_preferences.rPath(), QDir::homePath()));
    if (!executable) {
        setStartupProblem(QStringLiteral("R is not installed. Install it from CRAN, then restart Vesk."));
        return;
    }
    setStartupProblem(std::nullopt);
    m_sessionReadyAt.reset();
    const QString folder = m_projectURL ? m_projectURL->toLocalFile() : m_workingDirectory;
    m_session.start(*executable, folder, kernelURL(), loadInitFile);
}

void Workspace::startupStalled(const QString &output)
{
    static const QRegularExpression leftover(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]"));
    QString cleaned = ANSIText::strip(output);
    cleaned.remove(leftover);
    cleaned = cleaned.trimmed();
    const QString seconds = QString::number(startupTimeoutSeconds);
    if (!cleaned.isEmpty())
        m_console.note(QStringLiteral("R has not started after ") + seconds + QStringLiteral(" seconds. It printed:\n") +
                       cleaned);
    else
        m_console.note(QStringLiteral("R has not started after ") + seconds + QStringLiteral(" seconds and printed nothing."));
    WorkspaceAlert alert;
    alert.message = QStringLiteral("R hasn\u2019t started after ") + seconds + QStringLiteral(" seconds");
    alert.informativeText = QStringLiteral("A startup file such as the project\u2019s .Rprofile may be waiting for input or stuck.");
    if (!cleaned.isEmpty())
        alert.informativeText += QStringLiteral("\n\nThe last thing R printed:\n") + cleaned.right(600);
    alert.buttons = {QStringLiteral("Restart Without .Rprofile"), QStringLiteral("Keep Waiting")};
    QPointer<Workspace> self(this);
    QTimer::singleShot(0, this, [self, alert] {
        if (!self)
            return;
        self->present(alert, [self](int answer) {
            if (!self || answer != 0 || self->m_session.status().kind() != RSession::Status::Kind::Starting)
                return;
            self->m_console.note(QStringLiteral("Restarting R without .Rprofile\u2026"));
            self->resetSessionState();
            self->startR(false);
        });
    });
}

void Workspace::sessionEnded(const QString &reason, bool byQuitting)
{
    resetSessionState();
    const bool wasReady = m_sessionReadyAt.has_value();
    m_sessionReadyAt.reset();
    if (!wasReady) {
        QString text = byQuitting ? QStringLiteral("R quit") : reason;
        if (!byQuitting && text.endsWith(QLatin1Char('.')))
            text.chop(1);
        m_console.note(text + QStringLiteral(" while starting. Check the project\u2019s .Rprofile, then use Session \u203A Restart R."));
        return;
    }
    const QDateTime current = now();
    m_automaticRestarts.removeIf([&](const QDateTime &at) { return at.msecsTo(current) > qint64(restartWindowSeconds * 1000); });
    const QString text = byQuitting ? QStringLiteral("R session ended.") : reason;
    if (m_automaticRestarts.size() > 2) {
        m_console.note(text + QStringLiteral(" R stopped several times in a minute, so Vesk did not start it again. Use "
                                             "Session \u203A Restart R when you\u2019re ready."));
        return;
    }
    m_automaticRestarts.append(current);
    m_console.note(text + QStringLiteral(" Starting a new session\u2026"));
    QPointer<Workspace> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_session.status().kind() == RSession::Status::Kind::Stopped)
            self->startR(true);
    });
}

void Workspace::resetSessionState()
{
    m_helpTopicsCache.reset();
    setEnvironment({});
    m_environmentFollowsSession = false;
    setAttachedPackages({});
    setFocusedObject(std::nullopt);
    bumpStateRevision();
    setDebug(std::nullopt);
    setLastRun(std::nullopt);
    setViewerActivity(std::nullopt);
    if (m_viewerURL && isServedByR(*m_viewerURL))
        setViewerURL(std::nullopt);
}

void Workspace::restartR()
{
    if (m_preferences.clearConsoleOnRestart())
        m_console.clear();
    m_console.note(QStringLiteral("Restarting R\u2026"));
    resetSessionState();
    startR(true);
}

void Workspace::shutDown()
{
    saveHistory();
    m_shutDown = true;
    m_session.shutDown();
    if (m_agents) {
        for (AgentThread *thread : m_agents->threads())
            thread->shutDown();
    }
}

AgentHub &Workspace::agents()
{
    if (!m_agents)
        m_agents = std::make_unique<AgentHub>(*this);
    return *m_agents;
}

bool Workspace::isBusy() const
{
    const RSession::Status::Kind kind = m_session.status().kind();
    return m_session.isExecuting() || m_session.queuedExecutions() > 0 ||
           kind == RSession::Status::Kind::WaitingForInput || kind == RSession::Status::Kind::Debugging;
}

void Workspace::preferencesChanged()
{
    switch (m_session.status().kind()) {
    case RSession::Status::Kind::Idle:
    case RSession::Status::Kind::Busy:
    case RSession::Status::Kind::WaitingForInput:
    case RSession::Status::Kind::Debugging: {
        QPointer<Workspace> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->refreshROptions(false);
        });
        break;
    }
    default: break;
    }
}

void Workspace::refreshROptions(bool startup)
{
    const QStringList options = {m_preferences.cranMirror(), QString::number(m_preferences.digits())};
    QString startupCode;
    if (startup) {
        m_appliedROptions = options;
        startupCode = m_preferences.startupCode();
    } else {
        if (options == m_appliedROptions)
            return;
        m_appliedROptions = options;
    }
    QPointer<Workspace> self(this);
    m_session.request(QStringLiteral("configure"),
                      {RArgument(options[0]), RArgument(m_preferences.digits()), RArgument(startupCode)}, {}, this,
                      [self](const Result<JSONValue> &reply) {
                          if (!self)
                              return;
                          if (!reply.has_value()) {
                              self->m_console.note(QStringLiteral("Startup code failed: ") + reply.error().message);
                              return;
                          }
                          const std::optional<QString> output = (*reply)["output"].string();
                          if (output && !output->isEmpty())
                              self->m_console.note(*output);
                      });
}

void Workspace::present(const WorkspaceAlert &alert, WorkspaceAlert::Answer answer)
{
    // Decided before this alert counts as the window's dialog.
    QWidget *sheetParent = m_window && m_window->isVisible() && !hasSheet() ? m_window.data() : nullptr;
    ++m_openAlerts;
    WorkspaceAlert::Answer counted = [this, answer = std::move(answer)](int index) {
        --m_openAlerts;
        answer(index);
    };
    if (m_services.presenter)
        m_services.presenter(alert, this, std::move(counted));
    else
        showAlert(alert, sheetParent, std::move(counted));
}

// MARK: Pure helpers

bool Workspace::isServedByR(const QUrl &url)
{
    if (url.isLocalFile())
        return url.path().contains(QStringLiteral("/Rtmp"));
    const QString host = url.host();
    return host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost");
}

RArgument Workspace::limits(const std::optional<PlotSpan> &span)
{
    if (!span)
        return RArgument::null();
    return RArgument(QList<double>{span->from, span->to});
}

} // namespace vesk
