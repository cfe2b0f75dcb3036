// The application quits cleanly after its window has shown web pages: the
// test starts its own executable as the application, which opens a window
// on a project with the real R, shows a help page and then a viewer page,
// and quits as the menu's Quit does; the whole teardown — the windows with
// their web pages and profile, then the application object — runs as in
// `vesk`, and the test sees how the process ended. Offscreen.
#include "App/WorkspaceViewState.h"
#include "App/ConsoleSession.h"
#include "Preferences/Preferences.h"
#include "Shell/VeskApp.h"
#include "Views/Help/HelpPane.h"
#include "Views/Help/HelpWebView.h"
#include "Views/Viewer/ViewerPane.h"
#include "Views/Viewer/ViewerWebView.h"
#include "Views/Web/WebEngineSetup.h"
#include "Views/Window/WorkspaceWindow.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include <cstdio>

using namespace vesk;
using test::waitUntil;

namespace {

// The value of a script in a web view's page; invalid when it gives none.
QVariant evaluate(QWebEngineView *view, const QString &script)
{
    if (!view)
        return {};
    std::optional<QVariant> result;
    QPointer<QWebEngineView> guard(view);
    view->page()->runJavaScript(script, [&result](const QVariant &value) { result = value; });
    waitUntil([&] { return result.has_value() || !guard; }, 10000);
    return result.value_or(QVariant());
}

const QString bodyText = QStringLiteral("document.body ? document.body.innerText : ''");

} // namespace

// The application's life with the folder given: 0 when it quit by itself,
// other numbers name the step that failed.
VESK_TEST_STANDIN(quitAfterWebPages)
{
    const QString folder = arguments.value(0);
    QStandardPaths::setTestModeEnabled(true);
    WebEngineSetup::prepare();
    int argc = 1;
    char name[] = "vesk";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Preferences preferences(folder + QStringLiteral("/preferences.json"));
    preferences.registerDefaults();
    VeskApp::Options options;
    options.services.historyFolder = folder + QStringLiteral("/History");
    VeskApp vesk(preferences, std::move(options));
    WorkspaceWindow *window = vesk.launch({folder + QStringLiteral("/project")});
    Workspace &workspace = window->workspace();
    if (!waitUntil([&] { return workspace.session().status() == RSession::Status::idle(); }, 120000))
        return 2;

    workspace.consoleSession().setInput(QStringLiteral("?lm"));
    workspace.submitConsole();
    if (!waitUntil([&] {
            auto *pane = window->findChild<HelpPane *>();
            return pane && pane->webView() && pane->webView()->url().path().endsWith(QLatin1String("/lm.html"))
                && evaluate(pane->webView(), bodyText).toString().contains(QLatin1String("Fitting Linear Models"));
        }, 120000))
        return 3;

    const QString page = folder + QStringLiteral("/project/page.html");
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly))
        return 4;
    file.write("<p>Viewer page</p>");
    file.close();
    workspace.viewState().setViewerURL(QUrl::fromLocalFile(page));
    workspace.viewState().setInspectorTab(InspectorTab::Viewer);
    if (!waitUntil([&] {
            auto *pane = window->findChild<ViewerPane *>();
            return pane && evaluate(pane->webView(), bodyText).toString() == QLatin1String("Viewer page");
        }, 120000))
        return 5;

    QTimer::singleShot(0, &vesk, [&vesk] { vesk.quit(); });
    const int status = app.exec();
    std::printf("quit with %d\n", status);
    std::fflush(stdout);
    return status;
}

TEST(AppExit, QuitsWithStatusZeroAfterHelpAndViewerPages)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("project"))));
    QProcess app;
    app.setProgram(test::standInProgram());
    app.setArguments({folder.path()});
    // A temporary folder of the run's own, to see what it leaves there.
    QTemporaryDir temporary;
    QStringList environment = test::standInEnvironment(QStringLiteral("quitAfterWebPages"));
    environment.removeIf([](const QString &entry) { return entry.startsWith(QLatin1String("TMPDIR=")); });
    environment << QStringLiteral("TMPDIR=") + temporary.path();
    app.setEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start();
    ASSERT_TRUE(app.waitForStarted(60000));
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 300000));
    const QByteArray output = app.readAll();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("quit with 0")) << output.toStdString();
    // R's temporary folder went with R.
    EXPECT_EQ(QDir(temporary.path()).entryList({QStringLiteral("vesk-rtmp-*"), QStringLiteral("Rtmp*")},
                                               QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{});
}
