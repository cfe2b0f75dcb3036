// The `vesk` executable: `vesk [PATH…]` opens a window on a project folder
// and the files given, or hands them to the Vesk already running; `vesk
// --help` and `vesk --version` answer without a display.
#include "Preferences/AppAppearance.h"
#include "Keys/LineEditShortcuts.h"
#include "Preferences/Preferences.h"
#include "Shell/AppIdentity.h"
#include "Shell/CommandLine.h"
#include "Shell/FindHooks.h"
#include "Shell/ScriptHooks.h"
#include "Shell/SingleInstance.h"
#include "Shell/StartupWork.h"
#include "Shell/VeskApp.h"
#include "Agents/ClaudeCLI.h"
#include "Shell/WindowMenus.h"
#include "TemporaryLeftovers.h"
#include "Views/DataScreen/DataScreen.h"
#include "Views/Hover/HoverCards.h"
#include "Views/Settings/SettingsWindow.h"
#include "Views/Web/WebEngineSetup.h"
#include "Views/Window/WorkspaceWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace vesk;

namespace {

// VESK_EXIT_WHEN_READY=1: the start-up benchmark's switch. Once the first
// window is on screen and its R is ready, prints the milliseconds since
// the process started and quits.
void exitWhenReady(WorkspaceWindow *window, const QElapsedTimer &clock)
{
    auto check = [window, clock] {
        if (!window->isVisible() || window->workspace().session().status() != RSession::Status::idle())
            return;
        std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    QObject::connect(&window->workspace().session(), &RSession::statusChanged, window, check);
}

// VESK_STARTUP_TRACE=1: each step of the start on standard error, in
// milliseconds since the process started.
struct StartupTrace {
    QElapsedTimer clock;
    void step(const char *what) const
    {
        std::fprintf(stderr, "vesk startup %6lld ms  %s\n", static_cast<long long>(clock.elapsed()), what);
    }
    // R starts while the window is being made: the session is followed
    // from the moment it is launched.
    void followSession(Workspace &workspace) const
    {
        const StartupTrace trace = *this;
        QObject::connect(&workspace.session(), &RSession::statusChanged, &workspace, [&workspace, trace] {
            switch (workspace.session().status().kind()) {
            case RSession::Status::Kind::Starting: trace.step("R launched"); break;
            case RSession::Status::Kind::Busy: trace.step("R busy"); break;
            case RSession::Status::Kind::Idle: trace.step("R idle"); break;
            case RSession::Status::Kind::Stopped: trace.step("R stopped"); break;
            default: break;
            }
        });
        workspace.routeEvents(SessionEvent::Kind::Ready, &workspace,
                              [trace](const SessionEvent &) { trace.step("kernel ready"); });
        workspace.routeEvents(SessionEvent::Kind::State, &workspace,
                              [trace](const SessionEvent &) { trace.step("listing"); });
    }
    void followWindow(WorkspaceWindow *window, StartupWork *work) const
    {
        step(window->isVisible() ? "window shown" : "window made");
        const StartupTrace trace = *this;
        QObject::connect(work, &StartupWork::reachedReady, window, [trace] { trace.step("first ready state"); });
        QObject::connect(work, &StartupWork::released, window, [trace] { trace.step("deferred work released"); });
    }
};

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    std::signal(SIGPIPE, SIG_IGN);
    AppIdentity::name(QStringLiteral(VESK_VERSION));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine = CommandLine::read(arguments);
    if (commandLine.request() != CommandLine::Request::open) {
        // The help's usage line names the program as the application object
        // was given it: "vesk", however it was started. Needs no display.
        char program[] = "vesk";
        char *programOnly[] = {program, nullptr};
        int count = 1;
        QCoreApplication named(count, programOnly);
        const CommandLine::Answer answer = commandLine.answer();
        std::fputs(answer.standardOutput.toLocal8Bit().constData(), stdout);
        std::fputs(answer.standardError.toLocal8Bit().constData(), stderr);
        return answer.status;
    }
    for (const QString &url : commandLine.skipped())
        std::fprintf(stderr, "vesk: %s is not a local file; only local files open\n", url.toLocal8Bit().constData());

    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    app.setWindowIcon(AppIdentity::icon());
    const bool tracing = qEnvironmentVariableIntValue("VESK_STARTUP_TRACE") == 1;
    if (tracing)
        std::fprintf(stderr, "vesk startup %6lld ms  application\n", static_cast<long long>(clock.elapsed()));

    const QStringList &paths = commandLine.paths();
    const std::optional<QString> socket = SingleInstance::socketPath();
    if (socket && SingleInstance::forward(*socket, paths) == SingleInstance::Forwarded::delivered)
        return 0;

    Preferences preferences;
    preferences.registerDefaults();
    AppAppearances::apply(AppAppearances::current(preferences));
    app.installEventFilter(new LineEditShortcuts(&app));

    // Each window's menu bar reaches the application once it exists.
    VeskApp *running = nullptr;
    // Its login-shell lookup and version read wait for the first ready
    // state (StartupWork below).
    ClaudeCLI::Services cliServices;
    cliServices.held = true;
    ClaudeCLI cli(preferences, cliServices);
    VeskApp::Options options;
    options.services.claudeCLI = &cli;
    ScriptHooks::install(options.services.hooks);
    DataScreen::install(options.services.hooks);
    FindHooks::install(options.services.hooks);
    HoverCards::install(options.services.hooks, [&preferences] { return preferences.hoverDelay(); });
    WindowMenus::Application application;
    application.quit = [&running] {
        if (running)
            running->quit();
    };
    application.newWindow = [&running] {
        if (running)
            running->newWindow();
    };
    application.showSettings = [&preferences, &cli] { SettingsWindow::showShared(preferences, cli); };
    options.services.hooks.installMenuBar = WindowMenus::installer(application);
    VeskApp vesk(preferences, std::move(options));
    running = &vesk;
    SingleInstance instance;
    if (socket && !instance.listen(*socket)) {
        // Another launch got there first: hand the paths over after all.
        if (SingleInstance::forward(*socket, paths) == SingleInstance::Forwarded::delivered)
            return 0;
    }
    QObject::connect(&instance, &SingleInstance::pathsReceived, &vesk, &VeskApp::open);
    QObject::connect(&preferences, &Preferences::changed, &app, [&preferences](const QString &key) {
        if (key == QStringLiteral("appearance"))
            AppAppearances::apply(AppAppearances::current(preferences));
    });

    const StartupTrace trace{clock};
    if (tracing)
        vesk.lifecycle().observeStarts([trace](Workspace &workspace) { trace.followSession(workspace); });
    WorkspaceWindow *window = vesk.launch(paths);
    auto *startup = new StartupWork(window->workspace(), cli, &app);
    // A run that was killed left its private files (a tool server's token
    // among them) in the shared temporary folder; off the main thread, so
    // a crowded folder does not hold up the window.
    QThreadPool::globalInstance()->start([] { TemporaryLeftovers::sweep(QDir::tempPath()); });
    if (tracing) {
        trace.followWindow(window, startup);
        vesk.lifecycle().observeStarts({});
    }
    if (qEnvironmentVariableIntValue("VESK_EXIT_WHEN_READY") == 1)
        exitWhenReady(window, clock);
    return app.exec();
}
