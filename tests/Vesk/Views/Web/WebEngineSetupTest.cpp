// The application's start-up on a real display: the test starts an Xvfb of
// its own and its own executable on it as the application, which makes its
// first window as `vesk` does and then shows a web view in it. A window that
// comes to hold a web view is destroyed and made again, losing its place on
// the screen and its maximized state, and repaints through the graphics
// interface after; the view lives in an embedded window of its own instead,
// with no window made for that interface from the start. Offscreen has no
// such surfaces, so only a real display shows it.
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
    // Plain raster, as every window is made: no setting forces the
    // graphics interface on every window.
    if (qEnvironmentVariableIsSet("QT_WIDGETS_RHI") || window->windowHandle()->surfaceType() != QSurface::RasterSurface)
        return 7;
    Workspace &workspace = window->workspace();
    if (workspace.viewState().inspectorTab() != InspectorTab::Plots || window->findChild<HelpWebView *>())
        return 4;

    SurfaceWatch watch;
    QPointer<QWindow> handle = window->windowHandle();
    handle->installEventFilter(&watch);
    const WId id = window->winId();
    const QRect place = window->geometry();
    workspace.viewState().showInspectorTab(InspectorTab::Help);
    if (!waitUntil([&] {
            auto *view = window->findChild<HelpWebView *>();
            return view && view->isVisible();
        }, 30000))
        return 5;
    test::pumpEvents(1000);
    auto *view = window->findChild<HelpWebView *>();
    // The view's own window sits inside the workspace window, where the
    // pane is, and is painted.
    QWindow *embedded = view->window()->windowHandle();
    const bool inside = embedded && embedded != handle && embedded->parent() == handle && embedded->isExposed()
                        && embedded->geometry().size() == view->size() && view->width() > 100;
    const bool kept = handle && handle == window->windowHandle() && window->winId() == id;
    std::printf("surfaces destroyed %d, window %s, %s, view %s\n", watch.destroyed, kept ? "kept" : "made again",
                window->geometry() == place ? "in place" : "moved", inside ? "embedded" : "not embedded");
    std::fflush(stdout);
    return watch.destroyed == 0 && kept && window->geometry() == place && inside ? 0 : 6;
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
