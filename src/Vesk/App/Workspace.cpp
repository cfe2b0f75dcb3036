/*
 * Builds and connects the parts of one window and steers its R session. Parts call back through
 * hosts of small functions and hear of R through routes. Session events enter at handle(), which
 * passes them to the registered owners in order, then does its own work and syncs the debugger.
 * Code goes through run(), which records it in the history and queues it; its end comes back as
 * ExecFinished. A restart and the end of R both pass through resetSessionState() before R starts
 * again.
 */
#include "App/Workspace.h"
#include "App/ConsoleSession.h"
#include "App/HoverService.h"
#include "GuardedContinuation.h"

#include "Support/AssignProperty.h"

#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "GraphemeText.h"
#include "Overloaded.h"
#include "R/RLocator.h"
#include "R/ToolLocator.h"

#include "App/ConsoleHistory.h"
#include "App/DebuggerState.h"
#include "App/HistoryStore.h"
#include "App/ProposalReview.h"
#include "App/WorkspaceViewState.h"
#include "App/EnvironmentFeed.h"
#include "Preferences/Preferences.h"
#include "App/WorkspaceRegistry.h"
#include "App/SyntaxChecker.h"
#include "Console/ANSIText.h"
#include "Panes/DocumentStore.h"
#include "Panes/PlotSession.h"
#include "Panes/PlotStore.h"
#include "Panes/FileOperations.h"
#include "Panes/FileTreeModel.h"
#include "Panes/FindModel.h"
#include "Panes/FindReplacer.h"
#include "Panes/HelpModel.h"
#include "Panes/PackageStore.h"
#include "App/BrowseRouter.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

#include <memory>
#include <utility>

namespace vesk {

namespace {

// The line feeds in `text` (a CR LF pair or a lone CR counts as one).
qint64 lineBreaks(QStringView text)
{
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A CR before a line feed is left for the line feed to count: "a CR LF b CR c LF" gives 3.
        // The size test comes first, so a CR at the very end counts without a look past the text.
        if (text[i] == QLatin1Char('\n'))
            ++count;
        else if (text[i] == QLatin1Char('\r') && (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n')))
            ++count;
    }
    return count;
}

std::optional<QString> originText(const ExecOrigin &origin)
{
    // Runs from an editor or an agent carry their label into the history and the last run; runs of
    // other kinds are recorded without one.
    if (origin.kind() == ExecOrigin::Kind::Editor || origin.kind() == ExecOrigin::Kind::Agent)
        return origin.label();
    return std::nullopt;
}

} // namespace

Workspace::Workspace(Preferences &preferences, QObject *parent) : Workspace(preferences, Services(), parent) {}

// The defaults are filled in before the parts are made, which take the clock, the history folder
// and the tools from m_services without testing them.
Workspace::Workspace(Preferences &preferences, Services services, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_services(completed(std::move(services))), m_session(this),
      m_console(this), m_consoleController(std::make_unique<CodeEditorController>())
{
    // Parts register their handlers through this while they are being built, so the order of
    // construction below is also the order in which they hear of an event.
    const RouteEvents route = [this](SessionEvent::Kind kind, QObject *owner, EventHandler handler) {
        routeEvents(kind, owner, std::move(handler));
    };
    m_environment = std::make_unique<EnvironmentListing>(route, QDir::homePath());
    m_documents = std::make_unique<DocumentStore>(m_preferences, m_services.documentPlatform, documentHost(route));
    m_files = std::make_unique<FileTreeModel>();
    m_fileOperations = std::make_unique<FileOperations>(*m_files, *m_documents, fileOperationsHost());
    m_history = std::make_unique<ConsoleHistory>(m_services.historyFolder, m_services.clock);
    connect(m_history.get(), &ConsoleHistory::saveFailed, this, [this](const QString &message) {
        showProblem(message, QStringLiteral("The history file keeps what it held; Vesk tries again after the next "
                                            "command."));
    });
    m_viewState = std::make_unique<WorkspaceViewState>();
    m_proposals = std::make_unique<ProposalReview>(*m_documents);
    m_knitting = std::make_unique<KnitRunner>(
        *m_documents, *m_proposals, *m_viewState,
        [this](const QString &code, const QString &title, const ExecOrigin &origin,
               RSession::ExecCompletion completion) {
            // The title is handed over before the run, because run() asks the console for it by
            // the code.
            m_console.titleCode(code, title);
            run(code, origin, std::nullopt, 1, std::move(completion));
        },
        m_services.tools);
    // A workspace that never made its hub has no inline assist to end.
    connect(m_proposals.get(), &ProposalReview::inlineAssistEnded, this, [this] {
        if (m_agents)
            m_agents->endInlineAssist();
    });
    setUpPlots();
    m_find = std::make_unique<FindModel>(findHost());
    m_findReplacer = std::make_unique<FindReplacer>(*m_find, findHost());
    m_help = std::make_unique<HelpModel>(m_session);
    connect(m_help.get(), &HelpModel::shownRequested, this, [this] {
        m_viewState->setInspectorTab(InspectorTab::Help);
        m_viewState->setShowInspector(true);
    });
    // The help model and the hover service need each other, and the hover service is made later.
    // Each reaches the other through a function that reads the member only when called.
    m_help->setHoverHost({[this] { return m_preferences.hoverDelay(); },
                          [this](const QString &token, QObject *context, auto reply) {
                              m_hovers->hover(token, std::nullopt, context, std::move(reply));
                          }});
    m_hovers = std::make_unique<HoverService>(
        m_session, *m_documents, *m_environment,
        HoverService::Host{[this](const QString &topic, const std::optional<QString> &package) { m_help->showTopic(topic, package); },
                           [this](const QString &package) { m_help->showPackageDocumentation(package); }});
    m_browse = std::make_unique<BrowseRouter>(*m_help, browseHost(route));
    m_packages = std::make_unique<PackageStore>(packagesHost());
    m_environmentFeed =
        std::make_unique<EnvironmentFeed>(*m_environment, m_console, *m_packages, *m_documents, m_preferences);

    // Registered after the parts above: R hears of the console's width
    // after what a new R is told first, and the transcript takes R's output
    // after its other owners.
    m_consoleSession = std::make_unique<ConsoleSession>(m_session, m_console, *m_consoleController, *m_history, route,
                                                        consoleHost());
    connect(m_consoleSession.get(), &ConsoleSession::submitted, this, &Workspace::consoleSubmitted);
    // The console's route has finished the command's cell.
    routeEvents(SessionEvent::Kind::ExecFinished, this, [this](const SessionEvent &event) {
        if (const auto *finished = event.get<SessionEvent::ExecFinished>())
            recordLastRun(*finished);
    });
    // After the console's routes and the last run: a new R hears of
    // debug-on-error after the console's width, and a finished run ends the
    // browser once its cell is complete; the syntax checks come last.
    m_debugger = std::make_unique<DebuggerState>(m_session, *m_viewState, debuggerHost(route));
    m_syntax = std::make_unique<SyntaxChecker>(m_session, *m_documents, m_preferences, route);

    // Connected once the parts are made, so that neither an event of the session nor a changed
    // preference can meet a part that does not exist yet.
    m_session.setOnEvent(guarded(this, [this](const SessionEvent &event) { handle(event); }));
    connect(&m_preferences, &Preferences::changed, this, &Workspace::preferencesChanged);
}

Workspace::~Workspace()
{
    // Conversations go first: their tools and CLIs read the workspace.
    m_agents.reset();
    // The session reports its end while it goes; nobody listens any more.
    m_session.setOnEvent({});
}

// Fills in what the caller left empty and keeps what was given, so a single service can be
// replaced. The presenter and the hooks get no default; whoever calls them tests them first.
Workspace::Services Workspace::completed(Services services)
{
    if (!services.clock)
        services.clock = [] { return QDateTime::currentDateTimeUtc(); };
    if (!services.registry)
        services.registry = &WorkspaceRegistry::shared();
    if (!services.findR)
        services.findR = [](const QString &preferred) { return RLocator::find(preferred); };
    if (services.historyFolder.isEmpty())
        services.historyFolder = HistoryStore::folder();
    Tools &tools = services.tools;
    if (!tools.quarto)
        tools.quarto = [] { return ToolLocator().quarto(); };
    if (!tools.pandocDirectory)
        tools.pandocDirectory = [] { return ToolLocator().pandocDirectory(); };
    if (!tools.homebrew)
        tools.homebrew = [] { return ToolLocator().homebrew(); };
    return services;
}

// The parts die before the workspace, so the hosts' calls need no guard.

DocumentHost Workspace::documentHost(const RouteEvents &route)
{
    DocumentHost host;
    host.route = route;
    host.projectFolder = [this]() -> std::optional<QString> {
        return m_projectURL ? std::optional<QString>(m_projectURL->toLocalFile()) : std::nullopt;
    };
    host.hasSheet = [this] { return hasSheet(); };
    host.present = [this](const WorkspaceAlert &alert, WorkspaceAlert::Answer answer) {
        present(alert, std::move(answer));
    };
    host.showProblem = [this](const QString &message, const QString &informativeText) {
        showProblem(message, informativeText);
    };
    host.bringForward = [this] {
        // Without a window the answer is false, which tells the caller that nothing was brought
        // forward.
        if (!m_window)
            return false;
        // raise() changes only the stacking order, so a minimized window has to be restored first.
        if (m_window->isMinimized())
            m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
        return true;
    };
    host.note = [this](const QString &text) { m_console.note(text); };
    host.showInViewer = [this](const QUrl &url) { showInViewer(url); };
    host.importData = [this](const QUrl &file) { importData(file); };
    host.waitsForReview = [this](const EditorDocument &document, const QString &action) {
        return m_proposals->waitsForReview(document, action);
    };
    host.reviewedText = [this](const EditorDocument &document) { return m_proposals->reviewedText(document); };
    host.documentClosed = [this](const EditorDocument &document) { m_proposals->documentClosed(document); };
    host.textEdited = [this](EditorDocument &document) {
        if (m_services.hooks.scheduleSyntaxCheck)
            m_services.hooks.scheduleSyntaxCheck(*this, document, SyntaxChecker::editDelayMs);
    };
    host.dataSource = [this]() -> DataSource * { return &m_dataSource; };
    host.dropView = [this](const QString &expr) {
        using Kind = RSession::Status::Kind;
        const Kind status = m_session.status().kind();
        // A drop is passed on only in the four states in which R is up; in others, such as
        // Starting or Stopped, it is ignored.
        if (status == Kind::Idle || status == Kind::Busy || status == Kind::WaitingForInput || status == Kind::Debugging)
            m_dataSource.dropView(expr);
    };
    // Beginning and claiming a session go through agents(), which makes the hub when there is none
    // yet.
    host.agentsBeginSession = [this](const QString &key, bool claimed) { agents().beginSession(key, claimed); };
    // A workspace that never made its hub has no conversations to save.
    host.agentsEndSession = [this] {
        if (m_agents)
            m_agents->endSession();
    };
    host.agentsClaimSession = [this] { agents().claimSession(); };
    return host;
}

FileOperations::Host Workspace::fileOperationsHost()
{
    FileOperations::Host host;
    host.showProblem = [this](const QString &message, const QString &informativeText) {
        showProblem(message, informativeText);
    };
    host.present = [this](const WorkspaceAlert &alert, WorkspaceAlert::Answer answer) {
        present(alert, std::move(answer));
    };
    host.hasSheet = [this] { return hasSheet(); };
    host.showFiles = [this] {
        if (m_viewState->navigatorTab() != NavigatorTab::Files)
            m_viewState->setNavigatorTab(NavigatorTab::Files);
        if (m_viewState->sidebarMode() != SidebarMode::Navigator)
            m_viewState->setSidebarMode(SidebarMode::Navigator);
        m_viewState->setShowSidebar(true);
        // The filter is emptied as well, so the Files tab opens unfiltered.
        m_viewState->setNavigatorFilter(QString());
    };
    host.filter = [this] { return m_viewState->navigatorFilter(); };
    return host;
}

BrowseRouter::Host Workspace::browseHost(const RouteEvents &route)
{
    BrowseRouter::Host host;
    host.route = route;
    host.showInViewer = [this](const QUrl &url) { showInViewer(url); };
    host.openURL = [this](const QUrl &url) {
        // The platform's openURL is looked up at each call and may be empty; the URL is then
        // dropped.
        if (const auto &open = m_documents->platform().openURL)
            open(url);
    };
    host.note = [this](const QString &text) { m_console.note(text); };
    return host;
}

PackageStore::Host Workspace::packagesHost()
{
    return PackageStore::Host{
        [this](const QString &name, QObject *context, std::function<void(const Result<JSONValue> &)> done) {
            m_session.request(name, {}, {}, context, std::move(done));
        },
        [this](const QString &code, PackageStore::RunDone done) {
            run(code, ExecOrigin::console(), std::nullopt, 1, [this, done = std::move(done)](const ExecResult &result) {
                if (!done)
                    return;
                // A run's completion follows its own finish, so the run just
                // recorded is this one.
                const QString id = m_finishedRunID;
                // The id is copied because a later run may replace m_finishedRunID before the
                // caller decides. markRunFailed() then ignores the id, as it no longer names the
                // last run.
                done(result, guarded(this, [this, id] { markRunFailed(id); }));
            });
        }};
}

ConsoleSession::Host Workspace::consoleHost()
{
    ConsoleSession::Host host;
    host.run = [this](const QString &code) { run(code, ExecOrigin::console(), std::nullopt, 1); };
    host.ask = [this](const QString &text) { agents().askFromConsole(text); };
    host.browserLineSent = [this](const QString &line) { m_debugger->browserLineSent(line); };
    return host;
}

DebuggerState::Host Workspace::debuggerHost(const RouteEvents &route)
{
    DebuggerState::Host host;
    host.route = route;
    host.run = [this](const QString &code, RSession::ExecCompletion completion) {
        // Runs with the console's origin, so run() records the code in the history as it does for
        // a command typed there.
        run(code, ExecOrigin::console(), std::nullopt, 1, std::move(completion));
    };
    host.note = [this](const QString &text) { m_console.note(text); };
    return host;
}

QDateTime Workspace::now() const
{
    return m_services.clock();
}

void Workspace::setProjectURL(const std::optional<QUrl> &url) { assignProperty(this, m_projectURL, url, &Workspace::projectURLChanged); }
void Workspace::setLastRun(const std::optional<LastRun> &lastRun) { assignProperty(this, m_lastRun, lastRun, &Workspace::lastRunChanged); }
void Workspace::setStartupProblem(const std::optional<QString> &problem)
{
    assignProperty(this, m_startupProblem, problem, &Workspace::startupProblemChanged);
}
void Workspace::setSessionProblem(const std::optional<QString> &problem)
{
    assignProperty(this, m_sessionProblem, problem, &Workspace::sessionProblemChanged);
}
// MARK: Event dispatch

void Workspace::routeEvents(SessionEvent::Kind kind, QObject *owner, EventHandler handler)
{
    // Appended at the end, since handle() calls the owners in order of registration. The owner
    // also limits the route's life: once it is destroyed, the route is skipped and then erased.
    m_routes.push_back(EventRoute{kind, owner, std::move(handler)});
}

void Workspace::handle(const SessionEvent &event)
{
    // Registered owners first; a handler may register or destroy others, so
    // the routes are walked by index over a snapshot of their count.
    const SessionEvent::Kind kind = event.kind();
    const size_t routeCount = m_routes.size();
    // Routes added by a handler lie past the snapshot and hear only later events. The second bound
    // keeps the index valid if the list has become shorter in the meantime.
    for (size_t i = 0; i < routeCount && i < m_routes.size(); ++i) {
        if (m_routes[i].kind != kind || !m_routes[i].owner)
            continue;
        // Copied, because a handler that registers a route can make the list move its elements
        // while the handler is still running.
        const EventHandler handler = m_routes[i].handler;
        handler(event);
    }
    // Erased after the walk, so that no index shifts under the loop.
    std::erase_if(m_routes, [](const EventRoute &route) { return route.owner.isNull(); });
    using E = SessionEvent;
    // The last lambda names its events one by one instead of taking whatever comes, so a new kind
    // of event does not compile until it is given a place here.
    std::visit(Overloaded{
                   [this](const E::Ready &ready) {
                       // sessionEnded() reads this time to tell an end after a complete start from
                       // an end during it.
                       m_sessionReadyAt = now();
                       m_console.note(ready.info.version + QStringLiteral(" is ready."));
                       // A new R has none of the options yet. The empty list differs from the two
                       // values refreshROptions() compares, so a preference change before the
                       // startup call is not taken for one already applied.
                       m_appliedROptions.clear();
                       // Deferred, so the configure request goes out after this event has been
                       // handled through, the debugger sync included.
                       QTimer::singleShot(0, this, guarded(this, [this] { refreshROptions(true); }));
                   },
                   [this](const E::Exited &exited) { sessionEnded(exited); },
                   [this](const E::StartupStalled &stalled) { startupStalled(stalled); },
                   // These went to the parts that own them through their
                   // routes: the console's events to the transcript (and a
                   // finished run to the last run, the debugger and the syntax
                   // checks), State to the environment listing, Debug and
                   // DebugLocation to the debugger; Plot, View, OpenFile,
                   // Browse and Viewer to the parts that show them. With no
                   // owner registered this is where they are dropped, unseen
                   // by the console. Interrupted and Prompted need only the
                   // debugger sync below.
                   [](const OneOf<E::ExecStarted, E::Output, E::Stderr, E::Echo, E::Message, E::Warning, E::Error,
                                  E::Plot, E::State, E::View, E::OpenFile, E::Browse, E::Viewer, E::Debug,
                                  E::DebugLocation, E::ExecFinished, E::Interrupted, E::Prompted> auto &) {},
               },
               event.value());
    syncDebugState();
}

void Workspace::markRunFailed(const QString &execID)
{
    // Only the run with this id may be changed: if another has finished since, its outcome stays
    // as it is. An empty id means that no finished run was noted.
    if (!m_lastRun || execID.isEmpty() || m_lastRun->execID != execID)
        return;
    LastRun failed = *m_lastRun;
    failed.outcome = LastRun::Outcome::failed;
    setLastRun(failed);
}

void Workspace::recordLastRun(const SessionEvent::ExecFinished &finished)
{
    // Noted even when no cell or duration is found, because the package host reads it in the
    // completion that follows.
    m_finishedRunID = finished.id;
    const QList<ConsoleModel::Cell> &cells = m_console.cells();
    // Walked backwards, as the cell of a run that has just finished is likely to be near the end.
    for (qsizetype i = cells.size() - 1; i >= 0; --i) {
        if (cells[i].execID != finished.id)
            continue;
        using Outcome = LastRun::Outcome;
        // Stopped on purpose is no failure: Stop interrupts, the debugger's
        // Stop leaves the browser.
        const Outcome outcome = finished.result.ok               ? Outcome::ok
                                : m_debugger->stoppedByUser()    ? Outcome::stopped
                                : finished.result.interrupted    ? Outcome::interrupted
                                                                 : Outcome::failed;
        // The outcomes above are tested in order: a failed run that the user stopped and that is
        // also marked interrupted counts as stopped. A cell without a duration leaves the last run
        // as it was.
        if (const std::optional<double> duration = cells[i].duration())
            setLastRun(LastRun{*duration, now(), outcome, originText(cells[i].origin), finished.id});
        break;
    }
}

void Workspace::syncDebugState()
{
    m_debugger->syncDebugState();
    if (m_session.status().kind() == RSession::Status::Kind::Idle)
        m_console.settle();
}

// MARK: Running code and history

void Workspace::run(const QString &code, const ExecOrigin &origin, const std::optional<QString> &file, qint64 line,
                    RSession::ExecCompletion completion)
{
    const QString trimmed = code.trimmed();
    // There is nothing to send, but the completion is still called, with a cancelled result, so
    // that a caller waiting for it can go on.
    if (trimmed.isEmpty()) {
        if (completion)
            completion(ExecResult::cancelled());
        return;
    }
    // R's source references count from the first line that is sent.
    const qsizetype leading = code.indexOf(trimmed.front());
    line += lineBreaks(QStringView(code).first(leading));
    const std::optional<QString> title = m_console.titleOf(trimmed);
    // System runs stay out of the history, and the note below is not written for them either.
    if (origin.kind() != ExecOrigin::Kind::System)
        m_history->record(trimmed, originText(origin), title);
    // The session cancels it; the user hears why, and finds it again in
    // the history.
    const RSession::Status::Kind status = m_session.status().kind();
    if ((status == RSession::Status::Kind::NotStarted || status == RSession::Status::Kind::Stopped)
        && origin.kind() != ExecOrigin::Kind::System) {
        const QString named = title.value_or(trimmed);
        // The note shows the first line only, cut to 60. Its length is compared with the whole
        // text, so the ellipsis also appears when just later lines were left out: "a" followed by
        // a second line is shown as "a…".
        const QString first = named.section(QLatin1Char('\n'), 0, 0);
        const QString shown = GraphemeText::prefix(first, 60);
        m_console.note(QStringLiteral("R isn\u2019t running, so \u201C") + shown
                       + (shown.size() < named.size() ? QStringLiteral("\u2026") : QString())
                       + QStringLiteral("\u201D was not run. Use Session \u203A Restart R to start it."));
    }
    // Reached even when R is not running, so in that case too the completion is left to the
    // session.
    m_session.enqueueExec(trimmed, origin, file, line, this, std::move(completion));
}

void Workspace::submitConsole()
{
    m_consoleSession->submit();
}

void Workspace::loadHistory()
{
    m_history->loadHistory(m_projectURL ? std::optional<QString>(m_projectURL->toLocalFile()) : std::nullopt);
}

// MARK: R lifecycle

void Workspace::startR(bool loadInitFile)
{
    // A restart deferred by sessionEnded() or an answer to an open alert can arrive after
    // shutDown(); this keeps them from starting R again.
    if (m_shutDown)
        return;
    m_environment->sessionStarting();
    const QString configured = RLocator::preferredPath(m_preferences.rPath(), QDir::homePath());
    const std::optional<QString> executable = m_services.findR(configured);
    // Without an R the method ends before it touches the session. The next start that finds one
    // takes the problem away again.
    if (!executable) {
        setStartupProblem(QStringLiteral("R is not installed. Install it from CRAN, then restart Vesk."));
        return;
    }
    setStartupProblem(std::nullopt);
    setSessionProblem(std::nullopt);
    // A set path that is not there falls back to the R found elsewhere;
    // the user must know which R runs.
    if (!configured.isEmpty() && *executable != configured)
        m_console.note(QStringLiteral("The R set in Settings \u203A R, ") + DocumentStore::quoted(configured)
                       + QStringLiteral(", isn\u2019t there or can\u2019t be run. Using ") + *executable
                       + QStringLiteral(" instead."));
    // Reset before the start, so that an end during it is not taken for the end of a session that
    // had been ready.
    m_sessionReadyAt.reset();
    const QString folder = m_projectURL ? m_projectURL->toLocalFile() : m_environment->workingDirectory();
    m_session.start(*executable, folder, RSession::kernelURL(), loadInitFile);
}

std::optional<QString> Workspace::configuredR() const
{
    const QString configured = RLocator::preferredPath(m_preferences.rPath(), QDir::homePath());
    // A path that is set but not there gives nothing, because startR() then runs another R, and a
    // message naming the configured one would blame the wrong program.
    if (configured.isEmpty() || RLocator::isMissing(configured, QDir::homePath()))
        return std::nullopt;
    return configured;
}

void Workspace::startupStalled(const SessionEvent::StartupStalled &stalled)
{
    // Matches ESC and a bracket, then digits, semicolons or question marks up to a closing letter,
    // such as ESC [?25l. It takes out the sequences that strip() has left, so output made only of
    // them counts as nothing printed.
    static const QRegularExpression leftover(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]"));
    QString cleaned = ANSIText::strip(stalled.output);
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
    if (stalled.readingKernel) {
        // R's own start-up is over: the user's start-up files are not what
        // waits, and starting without them would change nothing.
        alert.informativeText = QStringLiteral("R has read its start-up files and is still reading Vesk\u2019s "
                                               "kernel: the computer may be very busy, or short of memory.");
    } else if (const std::optional<QString> chosen = configuredR()) {
        alert.informativeText = DocumentStore::quoted(*chosen)
                                + QStringLiteral(", the R set in Settings \u203A R, may not be R, or a startup file "
                                                 "such as the project\u2019s .Rprofile may be waiting for input or stuck.");
    } else {
        alert.informativeText = QStringLiteral("A startup file such as the project\u2019s .Rprofile may be waiting for input or stuck.");
    }
    // The alert gets only the last 600 characters, to stay small; the console note above holds the
    // whole cleaned output.
    if (!cleaned.isEmpty())
        alert.informativeText += QStringLiteral("\n\nThe last thing R printed:\n") + cleaned.right(600);
    const bool readingKernel = stalled.readingKernel;
    // The answer below is the index of the button, so the restart must stay first, at 0. Its label
    // and its effect both follow readingKernel.
    alert.buttons = {readingKernel ? QStringLiteral("Restart R") : QStringLiteral("Restart Without .Rprofile"),
                     QStringLiteral("Keep Waiting")};
    // Deferred, so that the event has been handled through before a dialog opens.
    QTimer::singleShot(0, this, guarded(this, [this, alert, readingKernel] {
        present(alert, guarded(this, [this, readingKernel](int answer) {
            // R may have finished starting, or ended, while the alert was open; a restart would
            // then hit the wrong session.
            if (answer != 0 || m_session.status().kind() != RSession::Status::Kind::Starting)
                return;
            if (readingKernel) {
                restartR();
                return;
            }
            // The same steps as in restartR(), except that the console is not cleared and the
            // start-up file is left out.
            m_console.note(QStringLiteral("Restarting R without .Rprofile\u2026"));
            resetSessionState();
            startR(false);
        }));
    }));
}

void Workspace::noteProblem(const QString &text)
{
    // Said in two places: the console keeps the line among its notes, while the session problem
    // lasts only until a startR() that finds an R.
    m_console.note(text);
    setSessionProblem(text);
}

// Chooses what follows by how far R had come: it never ran, it ended before Ready, or it ended
// after it. Only the last case starts R again without being asked, and only while recent restarts
// are few.
void Workspace::sessionEnded(const SessionEvent::Exited &exited)
{
    const QString &reason = exited.reason;
    const bool byQuitting = exited.byQuitting;
    // Comes before the cases below, so the old session's state is gone whether or not a new R
    // follows.
    resetSessionState();
    // Taken before the next line forgets the time it is derived from.
    const bool wasReady = m_sessionReadyAt.has_value();
    m_sessionReadyAt.reset();
    // Its files could not be written, or the program could not be run: the
    // reason says why and, where Vesk knows, what to do.
    if (!exited.started) {
        QString text = reason;
        // A reason may come with or without its full stop, and one has to stand before the
        // sentence added here.
        if (!text.endsWith(QLatin1Char('.')))
            text += QLatin1Char('.');
        noteProblem(text + QStringLiteral(" Use Session \u203A Restart R to try again."));
        return;
    }
    if (!wasReady) {
        QString text = byQuitting ? QStringLiteral("R quit") : reason;
        // Here the sentence goes on after the reason, so a full stop is taken off: "R stopped."
        // becomes "R stopped while starting", followed by the advice.
        if (!byQuitting && text.endsWith(QLatin1Char('.')))
            text.chop(1);
        if (const std::optional<QString> chosen = configuredR())
            noteProblem(text + QStringLiteral(" while starting ") + DocumentStore::quoted(*chosen)
                        + QStringLiteral(", the R set in Settings \u203A R. Check that it is R, then use Session "
                                         "\u203A Restart R."));
        else
            noteProblem(text + QStringLiteral(" while starting. Check the project\u2019s .Rprofile, then use Session \u203A Restart R."));
        return;
    }
    const QDateTime current = now();
    // Restarts older than the window are forgotten. The first three ends within it find 0, 1 and 2
    // entries and restart R; the fourth finds 3, which is above 2, and R stays down. That fourth
    // end is not recorded, so the entries simply age out.
    m_automaticRestarts.removeIf([&](const QDateTime &at) { return at.msecsTo(current) > qint64(restartWindowSeconds * 1000); });
    const QString text = byQuitting ? QStringLiteral("R session ended.") : reason;
    if (m_automaticRestarts.size() > 2) {
        noteProblem(text + QStringLiteral(" R stopped several times in a minute, so Vesk did not start it again. Use "
                                          "Session \u203A Restart R when you\u2019re ready."));
        return;
    }
    // Only automatic restarts are counted; restartR() adds nothing, so restarting by hand does not
    // use up the allowance.
    m_automaticRestarts.append(current);
    m_console.note(text + QStringLiteral(" Starting a new session\u2026"));
    // The user may have restarted R before this runs, and the status test keeps that new R from
    // being replaced. The delay also lets handle() finish with the Exited event first.
    QTimer::singleShot(0, this, guarded(this, [this] {
        if (m_session.status().kind() == RSession::Status::Kind::Stopped)
            startR(true);
    }));
}

// Makes the parts forget what they hold of the old R; callers that start R again do so after this.
// The console and the history are not touched, so their contents carry over to the next session.
void Workspace::resetSessionState()
{
    m_help->sessionEnded();
    m_hovers->cache().clear();
    m_documents->dataSessionEnded();
    m_plotSession->reset();
    m_environment->reset();
    m_viewState->setFocusedObject(std::nullopt);
    m_debugger->clear();
    setLastRun(std::nullopt);
    m_viewState->setViewerActivity(std::nullopt);
    // A page served by R cannot be reached once that R has gone, so it is taken out of the viewer;
    // other addresses stay.
    if (m_viewState->viewerURL() && BrowseRouter::isServedByR(*m_viewState->viewerURL()))
        m_viewState->setViewerURL(std::nullopt);
}

void Workspace::restartR()
{
    // Cleared before the note is written, or the note would vanish with the rest.
    if (m_preferences.clearConsoleOnRestart())
        m_console.clear();
    m_console.note(QStringLiteral("Restarting R\u2026"));
    resetSessionState();
    startR(true);
}

void Workspace::shutDown()
{
    m_history->saveHistory();
    // Set before the session goes, so that an end it reports cannot lead startR() to launch a new
    // R.
    m_shutDown = true;
    m_session.shutDown();
    // Tested directly, since agents() would make a hub just to shut it down.
    if (m_agents) {
        for (AgentThread *thread : m_agents->threads())
            thread->shutDown();
    }
}

// Makes the hub at the first call and returns that same one afterwards. Code that must not bring a
// hub into being tests m_agents instead.
AgentHub &Workspace::agents()
{
    if (!m_agents) {
        m_agents = std::make_unique<AgentHub>(agentContext());
        connect(m_agents.get(), &AgentHub::saveFailed, this, [this](const QString &message) {
            showProblem(message, QStringLiteral("The saved copies keep what they held; Vesk tries again after the next "
                                                "change."));
        });
        AgentHub::Host host;
        host.plotFile = [this](qint64 page) -> std::optional<QString> {
            // Pages are looked up by their id, not by their position; a page that is no longer
            // there gives no file.
            for (const PlotStore::Page &candidate : m_plots->pages()) {
                if (candidate.id == page)
                    return candidate.file.toLocalFile();
            }
            return std::nullopt;
        };
        host.currentPlot = [this]() -> std::optional<std::pair<qint64, qint64>> {
            const std::optional<qint64> selected = m_plots->selectedPage();
            if (!selected)
                return std::nullopt;
            // The first number is the id of the selected page, the second how many pages there
            // are.
            return std::pair<qint64, qint64>(*selected, m_plots->pages().size());
        };
        host.showsAssistant = [this] { return m_viewState->sidebarMode() == SidebarMode::Assistant; };
        host.showAssistant = [this] {
            m_viewState->setSidebarMode(SidebarMode::Assistant);
            m_viewState->setShowSidebar(true);
        };
        m_agents->setHost(std::move(host));
    }
    return *m_agents;
}

// Dereferences the documents, plots, help and packages, so agents() must not be called before the
// constructor has made them.
AgentContext Workspace::agentContext()
{
    // The hub dies before the workspace's parts, so the calls need no guard.
    return AgentContext{
        .session = m_session,
        .console = m_console,
        .documents = *m_documents,
        .plots = *m_plots,
        .help = *m_help,
        .packages = *m_packages,
        .preferences = m_preferences,
        .claudeCLI = m_services.claudeCLI,
        .run = [this](const QString &code, const ExecOrigin &origin,
                      RSession::ExecCompletion completion) { run(code, origin, std::nullopt, 1, std::move(completion)); },
        .environment = [this]() -> const QList<REnvObject> & { return m_environment->objects(); },
        .workingDirectory = [this] { return m_environment->workingDirectory(); },
        .attachedPackages = [this] { return m_environment->attachedPackages(); },
        .projectURL = [this] { return projectURL(); },
        .propose = [this](const ScriptProposal &proposal) { return m_proposals->propose(proposal); },
        .window = [this] { return window(); },
        .hasSheet = [this] { return hasSheet(); },
        .drawPlot = [this](qint64 page, QObject *context,
                           std::function<void(bool)> done) { m_plotSession->drawNow(page, context, std::move(done)); },
        .owner = this,
    };
}

bool Workspace::isBusy() const
{
    // Queued code, a prompt for input and the debugger count as busy too, since in each of them R
    // still has work of the user's to finish.
    const RSession::Status::Kind kind = m_session.status().kind();
    return m_session.isExecuting() || m_session.queuedExecutions() > 0 ||
           kind == RSession::Status::Kind::WaitingForInput || kind == RSession::Status::Kind::Debugging;
}

void Workspace::preferencesChanged()
{
    // Nothing is sent in the other states: an R that is still starting gets the values of that
    // moment after its Ready event.
    switch (m_session.status().kind()) {
    case RSession::Status::Kind::Idle:
    case RSession::Status::Kind::Busy:
    case RSession::Status::Kind::WaitingForInput:
    case RSession::Status::Kind::Debugging: {
        // Several changes in one turn each queue a call; the first one sends the new values and
        // the rest find nothing different.
        QTimer::singleShot(0, this, guarded(this, [this] { refreshROptions(false); }));
        break;
    }
    default: break;
    }
}

void Workspace::refreshROptions(bool startup)
{
    // These two values decide whether there is anything to send, so a change of some other
    // preference costs no request. A startup call skips the comparison and adds the startup code;
    // later calls leave that code empty, so it does not run twice in one session.
    const QStringList options = {m_preferences.cranMirror(), QString::number(m_preferences.digits())};
    QString startupCode;
    if (startup) {
        m_appliedROptions = options;
        startupCode = m_preferences.startupCode();
    } else {
        if (options == m_appliedROptions)
            return;
        // Noted when sent, not when answered, so a further change is compared with what is already
        // on its way.
        m_appliedROptions = options;
    }
    m_session.request(QStringLiteral("configure"),
                      {RArgument(options[0]), RArgument(m_preferences.digits()), RArgument(startupCode)}, {}, this,
                      guarded(this, [this](const Result<JSONValue> &reply) {
                          if (!reply.has_value()) {
                              // The R it was sent to is gone (a restart, R's
                              // end), which is said on its own.
                              if (reply.error().message == RSessionError::notRunning().message())
                                  return;
                              m_console.note(QStringLiteral("Startup code failed: ") + reply.error().message);
                              return;
                          }
                          const std::optional<QString> output = (*reply)["output"].string();
                          if (output && !output->isEmpty())
                              m_console.note(*output);
                      }));
}

void Workspace::present(const WorkspaceAlert &alert, WorkspaceAlert::Answer answer)
{
    // Decided before this alert counts as the window's dialog.
    QWidget *sheetParent = m_window && m_window->isVisible() && !hasSheet() ? m_window.data() : nullptr;
    // Raised before the alert is shown, so that a second one arriving meanwhile finds this one
    // counted.
    ++m_openAlerts;
    WorkspaceAlert::Answer counted = [this, answer = std::move(answer)](int index) {
        // Lowered before the answer is passed on, so an answer that opens another alert no longer
        // finds this one in the way. Each alert must be answered exactly once, by a presenter as
        // well, or the count no longer matches the open alerts.
        --m_openAlerts;
        answer(index);
    };
    if (m_services.presenter)
        m_services.presenter(alert, this, std::move(counted));
    else
        showAlert(alert, sheetParent, std::move(counted));
}

} // namespace vesk
