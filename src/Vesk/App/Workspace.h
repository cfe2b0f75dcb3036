#pragma once

#include "App/BrowseRouter.h"
#include "App/ConsoleHistory.h"
#include "App/ConsoleSession.h"
#include "App/DebuggerState.h"
#include "App/KnitRunner.h"
#include "App/LastRun.h"
#include "Keys/NavigatorTab.h"
#include "App/ProposalReview.h"
#include "App/SidebarMode.h"
#include "App/WorkspaceViewState.h"
#include "Support/WorkspaceAlert.h"
#include "App/WorkspaceHooks.h"
#include "Console/ConsoleModel.h"
#include "Data/RDataSource.h"
#include "Editor/CompletionResult.h"
#include "Editor/EditorCommand.h"
#include "Editor/HistoryDirection.h"
#include "Panes/DocumentHost.h"
#include "Panes/DocumentPlatform.h"
#include "Panes/FileOperations.h"
#include "Panes/PackageStore.h"
#include "Plots/PlotSpan.h"
#include "Plots/PlotZoom.h"
#include "R/EnvironmentListing.h"
#include "R/RArgument.h"
#include "R/REnvObject.h"
#include "R/RSession.h"
#include "R/RouteEvents.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class AgentHub;
struct AgentContext;
class EnvironmentFeed;
class HelpModel;
class ClaudeCLI;
class DocumentStore;
class PlotSession;
class PlotStore;
class EditorDocument;
class FileTreeModel;
class FindModel;
class FindReplacer;
struct FindHost;
class CodeEditorController;
class Preferences;
class WorkspaceRegistry;
class SyntaxChecker;
class HoverService;

// The root object of one window: it owns the window's R session and
// console transcript, is the only receiver of the session's events, the one
// road by which code reaches R, and keeps the console history of the
// window's project. Main thread only.
class Workspace : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Shows an alert and calls the answer once, never after `context` dies.
    using Presenter = std::function<void(const WorkspaceAlert &, QObject *context, WorkspaceAlert::Answer)>;
    // The R executable to start, trying `preferred` (the R path setting made
    // into a path by RLocator::preferredPath) first; none when no R is found.
    // Left empty, RLocator::find: `preferred` when it is an executable file,
    // else the usual install locations.
    using RFinder = std::function<std::optional<QString>(const QString &preferred)>;


    using Tools = KnitRunner::Tools;

    // Collaborators; each one left empty takes the application's own.
    struct Services {
        Clock clock;
        Presenter presenter;
        RFinder findR;
        // Where the history files live.
        QString historyFolder;
        // The desktop as the document store meets it.
        DocumentPlatform documentPlatform;
        // Calls into work outside the window; empty ones do nothing.
        WorkspaceHooks hooks;
        // Where the window registers; the application's own when empty.
        WorkspaceRegistry *registry = nullptr;
        Tools tools;
        // The application's Claude Code CLI status; not owned. Without one,
        // agents find no CLI.
        ClaudeCLI *claudeCLI = nullptr;
    };

    static constexpr int startupTimeoutSeconds = 20;
    static constexpr double restartWindowSeconds = 60.0;

    // Does not start R.
    explicit Workspace(Preferences &preferences, QObject *parent = nullptr);
    Workspace(Preferences &preferences, Services services, QObject *parent = nullptr);
    ~Workspace() override;

    RSession &session() { return m_session; }
    ConsoleModel &console() { return m_console; }
    // The console input's editor; its session exists while the input is on
    // screen.
    CodeEditorController &consoleController() { return *m_consoleController; }
    // R's console events into the transcript, the console input's text and
    // mode, and the width R formats for.
    ConsoleSession &consoleSession() { return *m_consoleSession; }
    // The window's views read their settings here.
    Preferences &preferences() const { return m_preferences; }
    // Pages and profiles of the window's data views, from its R session.
    RDataSource &dataSource() { return m_dataSource; }
    DocumentStore &documents() { return *m_documents; }
    const WorkspaceHooks &hooks() const { return m_services.hooks; }
    WorkspaceRegistry &registry() const { return *m_services.registry; }
    SyntaxChecker &syntax() { return *m_syntax; }
    // The agent proposal under review and the inline assist.
    ProposalReview &proposals() { return *m_proposals; }
    // The navigator column, the inspector, the palette, the object in focus
    // and the viewer pane.
    WorkspaceViewState &viewState() { return *m_viewState; }
    // The code the user ran, for the console's arrow keys and the project.
    ConsoleHistory &consoleHistory() { return *m_history; }
    // R's debugger: its state, debug-on-error, the browser's commands and
    // the scripts' breakpoints.
    DebuggerState &debugger() { return *m_debugger; }
    // Knitting, Pandoc's installation and tool runs.
    KnitRunner &knitting() { return *m_knitting; }
    // The window's plot history, kept for the window's life.
    PlotStore &plots() { return *m_plots; }
    // R's side of the plots: the size R draws at, drawing, zoom, export,
    // removal and the plot theme.
    PlotSession &plotSession() { return *m_plotSession; }
    // The project folder as a live tree, for the file navigator.
    FileTreeModel &files() { return *m_files; }
    // New files and folders, renaming and the trash, for the Files tab.
    FileOperations &fileOperations() { return *m_fileOperations; }
    // Find in files: its query, options and results.
    FindModel &find() { return *m_find; }
    // Replacing what find in files found: the replacement, its runs over
    // open scripts and closed files, and the notice of a run cut short.
    FindReplacer &findReplacer() { return *m_findReplacer; }
    // The help pane's page and history, kept for the window's life.
    HelpModel &help() { return *m_help; }
    // R's installed packages, the repository's index and the updates.
    PackageStore &packages() { return *m_packages; }
    // The cards for hovered names and the jump to a name's definition.
    HoverService &hovers() { return *m_hovers; }
    // The window's agent conversations; made on first use.
    AgentHub &agents();
    ClaudeCLI *claudeCLI() const { return m_services.claudeCLI; }

    // Event routing: each kind of R's events goes to the parts that own it.
    // An owner registers for the kinds it takes; its handlers run in the order
    // they were registered, before the workspace's own handling of that kind,
    // and stop when `owner` is destroyed.
    using EventHandler = std::function<void(const SessionEvent &)>;
    void routeEvents(SessionEvent::Kind kind, QObject *owner, EventHandler handler);

    // R's global environment, working directory and attached packages as
    // R last reported them, with the objects' lineage.
    EnvironmentListing &environment() { return *m_environment; }
    const EnvironmentListing &environment() const { return *m_environment; }
    const std::optional<QUrl> &projectURL() const { return m_projectURL; }
    void setProjectURL(const std::optional<QUrl> &url);
    const std::optional<LastRun> &lastRun() const { return m_lastRun; }

    const std::optional<QString> &startupProblem() const { return m_startupProblem; }
    // Why R is not running, with what to do, as the console said it: R could
    // not start, ended while starting, or stopped too often to be started
    // again. None while R starts or runs.
    const std::optional<QString> &sessionProblem() const { return m_sessionProblem; }

    // Runs code in R: trimmed, recorded in the history unless it is the
    // system's, and queued. While R is not running nothing runs, and the
    // console says so unless the code is the system's. `line` is the 1-based line of the code's first
    // line in `file`; blank lines trimmed from the front are added to it.
    // The completion gets ExecResult::cancelled() when nothing runs.
    void run(const QString &code, const ExecOrigin &origin, const std::optional<QString> &file, qint64 line,
             RSession::ExecCompletion completion = {});
    // Sends what the console input holds.
    void submitConsole();
    // `code` and a line feed in place of the selection of the selected
    // script, as one undo step with the caret after it; into a new script
    // when no script is selected.
    void insertIntoScript(const QString &code);
    // Makes the console history the current project's, saving the previous
    // one first.
    void loadHistory();

    void startR(bool loadInitFile);
    void restartR();
    void shutDown();
    // Executing, queued work, waiting for input or in the debugger.
    bool isBusy() const;
    // Sends the CRAN mirror, digits and (at start-up) the start-up code.
    void refreshROptions(bool startup);

    // ---- R's answers for editors and panes (WorkspaceServices.cpp) ----
    // Each calls `reply` once, never after `context` is gone; an R failure
    // or a reply of the wrong shape is the empty answer.
    // What completes `line`, the caret's line up to the caret. Nothing,
    // and nothing sent, while R runs the user's code, waits for input,
    // debugs or is not running.
    void complete(const QString &line, QObject *context, std::function<void(std::optional<CompletionResult>)> reply);
    // The signature of the function `name` (a name, pkg::f or pkg:::f);
    // nothing, and nothing sent, when complete() would send nothing.
    void signature(const QString &name, QObject *context, std::function<void(std::optional<QString>)> reply);

    // Shows an alert: window-modal on the window while it is visible and
    // shows no other dialog, else application-modal.
    void present(const WorkspaceAlert &alert, WorkspaceAlert::Answer answer);
    // Whether an alert shown through present() still waits for its answer.
    bool showsAlert() const { return m_openAlerts > 0; }

    // ---- the window (WorkspaceWindowLink.cpp) ----
    // The window that shows this workspace; none before it is placed and
    // after it has gone. Not owned.
    QWidget *window() const { return m_window; }
    void setWindow(QWidget *window) { m_window = window; }
    // Whether the window shows a dialog of its own: an alert, a panel or a
    // sheet. Closing the window then only beeps.
    bool hasSheet() const;
    // The close flow: the unsaved scripts are reviewed, the document session
    // ends, the workspace leaves the registry and the window closes.
    // Returns at once; a cancelled review keeps everything as it was.
    void requestCloseWindow();
    // Whether the close flow has let the window go.
    bool mayCloseWindow() const { return m_mayCloseWindow; }

    // ---- project and workspace commands (WorkspaceProject.cpp) ----
    // Makes the folder the project: started R, when it was not running;
    // only moves it to the front of the recent projects when it is the
    // project already; otherwise switches, restarting R, after asking when
    // R holds objects or is busy, and first about unsaved scripts that have
    // no autosave copy (the switch puts the project's scripts away). The
    // `files` open once the folder is the project, in the window that holds
    // it; in this one when the user keeps the old project.
    void openProject(const QUrl &folder, const QList<QUrl> &files = {});
    // Sets the project and the working directory to the folder without
    // anything else: what a launch does before R first starts.
    void setProject(const QUrl &folder);
    // The open panel for a project folder, then openProject().
    void chooseProject();
    // The open panel for a folder, then setwd() in R as console code.
    void chooseWorkingDirectory();
    // Asks, then removes every object from R's global environment.
    void confirmClearWorkspace();

    // ---- documents (WorkspaceDocuments.cpp) ----
    // An alert with one button, shown from a task of its own; returns at once.
    void showProblem(const QString &message, const QString &informativeText);
    // Shows the page in the viewer pane and brings the pane forward.
    void showInViewer(const QUrl &url);
    // Runs the R code that reads a data file and shows it, as typed code.
    void importData(const QUrl &file);

    // ---- running scripts (WorkspaceRuns.cpp) ----
    // An editor command of a script: the run commands, Source and the
    // inline assist; the console's submit is not one of them.
    void perform(EditorCommand command, const std::shared_ptr<EditorDocument> &document);
    // Every closed R chunk of R Markdown, one execution each; any other
    // script as a whole.
    void runAll(const std::shared_ptr<EditorDocument> &document);
    // Saves the script when it needs it and sources its file, sending its
    // breakpoints again afterwards; an untitled script, or one that could
    // not be saved, runs as by runAll; R Markdown is knitted.
    void source(const std::shared_ptr<EditorDocument> &document);

signals:
    void projectURLChanged();
    void lastRunChanged();
    // A line of the console input went to R, in whatever status.
    void consoleSubmitted();
    void startupProblemChanged();
    void sessionProblemChanged();

private:
    void handle(const SessionEvent &event);
    // The run's time and outcome from its finished console cell.
    void recordLastRun(const SessionEvent::ExecFinished &finished);
    // A run that R reports fine but that did not do its job (an install of
    // a package R only warned about) shows failed while it is the last run.
    void markRunFailed(const QString &execID);
    void syncDebugState();
    void sessionEnded(const SessionEvent::Exited &exited);
    // A note in the console that the popover repeats while R is not running.
    void noteProblem(const QString &text);
    void startupStalled(const SessionEvent::StartupStalled &stalled);
    // The R executable that Settings › R names, when it is there: what a
    // failed start names instead of the project's .Rprofile.
    std::optional<QString> configuredR() const;
    void resetSessionState();
    void preferencesChanged();
    void setLastRun(const std::optional<LastRun> &lastRun);
    void setStartupProblem(const std::optional<QString> &problem);
    void setSessionProblem(const std::optional<QString> &problem);
    QDateTime now() const;
    // The window's collaborators with defaults for those left empty.
    static Services completed(Services services);
    // The parts' calls into the window.
    DocumentHost documentHost(const RouteEvents &route);
    FileOperations::Host fileOperationsHost();
    BrowseRouter::Host browseHost(const RouteEvents &route);
    PackageStore::Host packagesHost();
    ConsoleSession::Host consoleHost();
    DebuggerState::Host debuggerHost(const RouteEvents &route);
    // What the agents may touch of the window, for the hub.
    AgentContext agentContext();
    // The find model's and the replacer's calls into the window
    // (WorkspaceFind.cpp).
    FindHost findHost();
    // openProject() once the scripts to put away are safe.
    void openProjectNow(const QUrl &folder, const QList<QUrl> &files);
    void switchProject(const QUrl &folder);
    void confirmProjectSwitch(const QUrl &folder, const QList<QUrl> &files);
    void showAlert(const WorkspaceAlert &alert, QWidget *sheetParent, WorkspaceAlert::Answer answer);
    // Where the run commands say the code comes from: the file, or the title
    // of an untitled script.
    static QString runFile(const EditorDocument &document);
    // The rest of source() once the script is saved.
    void sourceSaved(const std::shared_ptr<EditorDocument> &document);
    void setUpPlots();

    Preferences &m_preferences;
    Services m_services;

    RSession m_session;
    ConsoleModel m_console;
    RDataSource m_dataSource{m_session};

    std::unique_ptr<EnvironmentListing> m_environment;
    std::optional<QUrl> m_projectURL;
    std::optional<LastRun> m_lastRun;
    // The execution that finished last, whether or not it made a last run.
    QString m_finishedRunID;
    std::optional<QString> m_startupProblem;
    std::optional<QString> m_sessionProblem;
    QStringList m_appliedROptions;
    std::optional<QDateTime> m_sessionReadyAt;
    QList<QDateTime> m_automaticRestarts;
    std::unique_ptr<CodeEditorController> m_consoleController;
    std::unique_ptr<ConsoleSession> m_consoleSession;
    bool m_shutDown = false;
    std::unique_ptr<AgentHub> m_agents;
    int m_openAlerts = 0;
    QPointer<QWidget> m_window;
    bool m_mayCloseWindow = false;
    // Destroyed before the session and the console, which they never outlive.
    std::unique_ptr<DocumentStore> m_documents;
    std::unique_ptr<SyntaxChecker> m_syntax;
    std::unique_ptr<FileTreeModel> m_files;
    std::unique_ptr<FileOperations> m_fileOperations;
    // The workspace's parts; they go before the store they use.
    std::unique_ptr<ConsoleHistory> m_history;
    std::unique_ptr<WorkspaceViewState> m_viewState;
    std::unique_ptr<DebuggerState> m_debugger;
    std::unique_ptr<KnitRunner> m_knitting;
    std::unique_ptr<ProposalReview> m_proposals;
    std::unique_ptr<PlotStore> m_plots;
    std::unique_ptr<PlotSession> m_plotSession;
    std::unique_ptr<HelpModel> m_help;
    std::unique_ptr<BrowseRouter> m_browse;
    std::unique_ptr<PackageStore> m_packages;
    // Goes first: its searches read the documents.
    std::unique_ptr<FindModel> m_find;
    // Goes before the find model, whose results it reads.
    std::unique_ptr<FindReplacer> m_findReplacer;
    struct EventRoute
    {
        SessionEvent::Kind kind;
        QPointer<QObject> owner;
        EventHandler handler;
    };
    std::vector<EventRoute> m_routes;
    std::unique_ptr<HoverService> m_hovers;
    // Goes first: it reads the listing, the console, the packages and the
    // documents.
    std::unique_ptr<EnvironmentFeed> m_environmentFeed;
};

} // namespace vesk
