// The `vesk` executable: `vesk [PATH…]` opens a window on a project folder
// and the files given, or hands them to the Vesk already running.
#include "Preferences/AppAppearance.h"
#include "Keys/LineEditShortcuts.h"
#include "Preferences/Preferences.h"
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
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>

using namespace vesk;

namespace {

// The arguments as absolute paths against this launch's working folder; a
// file URL (what some desktop entries pass) stands for its path.
QStringList absolutePaths(const QStringList &arguments)
{
    QStringList paths;
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        const QUrl url(argument);
        const QString path = url.isLocalFile() && argument.startsWith(QLatin1String("file:")) ? url.toLocalFile() : argument;
        paths.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    }
    return paths;
}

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
    QApplication::setApplicationName(QStringLiteral("Vesk"));
    QApplication::setDesktopFileName(QStringLiteral("vesk"));
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    const bool tracing = qEnvironmentVariableIntValue("VESK_STARTUP_TRACE") == 1;
    if (tracing)
        std::fprintf(stderr, "vesk startup %6lld ms  application\n", static_cast<long long>(clock.elapsed()));

    const QStringList paths = absolutePaths(QApplication::arguments().mid(1));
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
