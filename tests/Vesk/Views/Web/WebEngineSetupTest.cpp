// The application's start-up on a real display: the test starts an Xvfb of
// its own and its own executable on it as the application, which makes its
// first window as `vesk` does and then shows a web view in it. A window made
// without the surface web views compose into is destroyed and made again
// when its first web view comes, losing its place on the screen and its
// maximized state; offscreen has no such surface, so only a real display
// shows it.
#include "App/Workspace.h"
#include "App/WorkspaceViewState.h"
#include "Preferences/Preferences.h"
#include "Shell/VeskApp.h"
#include "Views/Help/HelpPane.h"
#include "Views/Help/HelpWebView.h"
#include "Views/Web/WebEngineSetup.h"
#include "Views/Window/WorkspaceWindow.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>

using namespace vesk;
using test::waitUntil;

namespace {

// Counts the native surfaces of one window that are destroyed.
struct SurfaceWatch : QObject {
    int destroyed = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                   == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            ++destroyed;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// 0 when the window kept its native surface while its first web view came;
// other numbers name the step that failed.
VESK_TEST_STANDIN(firstWebViewInAShownWindow)
{
    const QString folder = arguments.value(0);
    QStandardPaths::setTestModeEnabled(true);
    // As main() starts the application.
    WebEngineSetup::prepare();
    int argc = 1;
    char name[] = "vesk";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    WebEngineSetup::prepareWindows();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return 2;
    Preferences preferences(folder + QStringLiteral("/preferences.json"));
    preferences.registerDefaults();
    VeskApp::Options options;
    options.services.historyFolder = folder + QStringLiteral("/History");
    options.services.findR = [](const QString &) { return std::nullopt; };
    VeskApp vesk(preferences, std::move(options));
    WorkspaceWindow *window = vesk.launch({});
    if (!QTest::qWaitForWindowExposed(window, 30000))
        return 3;
    Workspace &workspace = window->workspace();
    if (workspace.viewState().inspectorTab() != InspectorTab::Plots || window->findChild<HelpWebView *>())
        return 4;

    SurfaceWatch watch;
    QPointer<QWindow> handle = window->windowHandle();
    handle->installEventFilter(&watch);
    const WId id = window->winId();
    workspace.viewState().showInspectorTab(InspectorTab::Help);
    if (!waitUntil([&] {
            auto *view = window->findChild<HelpWebView *>();
            return view && view->isVisible();
        }, 30000))
        return 5;
    test::pumpEvents(1000);
    std::printf("surfaces destroyed %d, window %s\n", watch.destroyed,
                handle && handle == window->windowHandle() && window->winId() == id ? "kept" : "made again");
    std::fflush(stdout);
    return watch.destroyed == 0 && handle == window->windowHandle() && window->winId() == id ? 0 : 6;
}

TEST(WebEngineSetup, AWindowOnARealDisplayKeepsItsSurfaceWhenItsFirstWebViewComes)
{
    QProcess display;
    // Xvfb picks a free display and writes its number once it serves.
    display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1280x800x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(display.waitForStarted(10000)) << "Xvfb is missing; run scripts/setup";
    ASSERT_TRUE(waitUntil([&] { return display.canReadLine() || display.state() == QProcess::NotRunning; }, 30000));
    const QByteArray number = display.readLine().trimmed();
    ASSERT_FALSE(number.isEmpty()) << display.readAllStandardError().toStdString();

    QTemporaryDir folder;
    QProcess app;
    app.setProgram(test::standInProgram());
    app.setArguments({folder.path()});
    QStringList environment = test::standInEnvironment(QStringLiteral("firstWebViewInAShownWindow"));
    environment.removeIf([](const QString &entry) {
        return entry.startsWith(QLatin1String("QT_QPA_PLATFORM=")) || entry.startsWith(QLatin1String("DISPLAY="))
               || entry.startsWith(QLatin1String("WAYLAND_DISPLAY="));
    });
    environment << QStringLiteral("QT_QPA_PLATFORM=xcb") << QStringLiteral("DISPLAY=:") + QString::fromLatin1(number);
    app.setEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start();
    ASSERT_TRUE(app.waitForStarted(30000));
    const bool ended = waitUntil([&] { return app.state() == QProcess::NotRunning; }, 120000);
    if (!ended) {
        app.kill();
        app.waitForFinished(10000);
    }
    display.terminate();
    display.waitForFinished(10000);
    const QByteArray output = app.readAll();
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString();
}
