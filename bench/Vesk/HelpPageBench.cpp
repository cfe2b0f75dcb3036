// From `?lm` submitted in the console until the help pane has finished
// loading the page, offscreen: cold (the first page of a fresh pane in a
// fresh process, starting the web engine) and warm (the pane already shows
// a page), next to the same R rendering the page alone with its own help
// server, tools:::httpd(). Run with R installed.
#include "App/ConsoleSession.h"
#include "App/Workspace.h"
#include "App/WorkspaceViewState.h"
#include "Panes/HelpModel.h"
#include "Preferences/Preferences.h"
#include "Views/Help/HelpPane.h"
#include "Views/Help/HelpWebView.h"
#include "Views/Web/WindowWebProfile.h"
#include "BenchMain.h"
#include "BenchWait.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

using namespace vesk;

namespace {

using bench::waitFor;
// How long the benchmark waits for a help page before it gives up.
constexpr int waitLimitMs = 60000;

struct HelpBench {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<QWidget> host;
    HelpPane *pane = nullptr;
    int finished = 0;
    QUrl lastFinished;

    HelpBench()
    {
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        workspace = std::make_unique<Workspace>(preferences, services);
        workspace->startR(false);
        if (!waitFor([&] { return workspace->session().status() == RSession::Status::idle(); }, waitLimitMs))
            qFatal("R did not start");
        host = std::make_unique<QWidget>();
        host->resize(520, 800);
        host->show();
    }
    ~HelpBench()
    {
        delete pane;
        host.reset();
        workspace->shutDown();
    }
    void makePane()
    {
        pane = new HelpPane(*workspace, WindowWebProfile::of(host.get(), *workspace), host.get());
        pane->resize(host->size());
        pane->show();
        QObject::connect(pane->webView(), &QWebEngineView::loadFinished, pane, [this](bool) {
            ++finished;
            lastFinished = pane->webView()->url();
        });
    }
    // Milliseconds from the console's submit of `code` until `page` loaded.
    double submitUntilLoaded(const QString &code, const QString &page)
    {
        const int before = finished;
        QElapsedTimer clock;
        clock.start();
        workspace->consoleSession().setInput(code);
        workspace->submitConsole();
        if (!waitFor([&] { return finished > before && lastFinished.path() == page; }, waitLimitMs))
            qFatal("the page did not load");
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        waitFor([&] { return workspace->session().status() == RSession::Status::idle(); }, waitLimitMs);
        return ms;
    }
};

// Made on first use and destroyed before the application object: its web
// pages and their profile cannot outlive it.
std::unique_ptr<HelpBench> s_bench;

HelpBench &bench()
{
    if (!s_bench)
        s_bench = std::make_unique<HelpBench>();
    return *s_bench;
}

const QString lmPage = QStringLiteral("/library/stats/html/lm.html");

void BM_QuestionMarkLm_Cold(benchmark::State &state)
{
    HelpBench &b = bench();
    for (auto _ : state) {
        // As in a window: the Help tab's pane, and with it the web engine,
        // is made when the page asks for the tab.
        QObject::connect(&b.workspace->viewState(), &WorkspaceViewState::inspectorTabChanged, b.host.get(), [&b] {
            if (!b.pane && b.workspace->viewState().inspectorTab() == InspectorTab::Help)
                b.makePane();
        });
        const double ms = b.submitUntilLoaded(QStringLiteral("?lm"), lmPage);
        state.SetIterationTime(ms / 1000);
    }
}

void BM_QuestionMarkLm_Warm(benchmark::State &state)
{
    HelpBench &b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        b.submitUntilLoaded(QStringLiteral("?sd"), QStringLiteral("/library/stats/html/sd.html"));
        state.ResumeTiming();
        state.SetIterationTime(b.submitUntilLoaded(QStringLiteral("?lm"), lmPage) / 1000);
    }
}

void BM_RRendersLmAlone(benchmark::State &state)
{
    HelpBench &b = bench();
    for (auto _ : state) {
        std::optional<ExecResult> result;
        b.workspace->run(QStringLiteral("local({t <- proc.time(); invisible(tools:::httpd('/library/stats/html/lm.html'));"
                                        " cat(sprintf('%.6f', (proc.time() - t)[['elapsed']]))})"),
                         ExecOrigin::system(), std::nullopt, 1, [&](const ExecResult &r) { result = r; });
        waitFor([&] { return result.has_value(); }, waitLimitMs);
        state.SetIterationTime(result->output.trimmed().toDouble());
    }
}

} // namespace

BENCHMARK(BM_QuestionMarkLm_Cold)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuestionMarkLm_Warm)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RRendersLmAlone)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

[[maybe_unused]] static const bool programSet = vesk::bench::setProgram({.after = [] { s_bench.reset(); }});
