// The data view in the application's window over its own R, on the
// platform the run gives: the real window with QT_QPA_PLATFORM=xcb under
// xvfb-run and a window manager, offscreen otherwise. View() of a
// 10,000,000 × 3 frame (a number, a text and a date column) typed in the
// console until the tab's first page is painted, then 1 + 1 typed 0, 1, 2
// or 5 s after the page (each a run of its own) until answered, next to
// plain R answering 1 + 1 and head() of the frame; a click on the number
// column's header until the sorted first page is painted, next to
// order(method = "radix") and the first 200 rows in the window's R; and 100
// scrolls to pages not fetched before, next to the same fetches alone. The
// grid's profiles are at work behind all of them, as they are for a user.
// Needs R at /usr/bin/R; VESK_BENCH_ROWS sets another row count.
#include "PlainR.h"
#include "StallWatch.h"

#include "App/WindowLifecycle.h"
#include "App/Workspace.h"
#include "App/WorkspaceRegistry.h"
#include "Data/DataGridController.h"
#include "Data/DataGridModel.h"
#include "Data/DataHeaderView.h"
#include "Data/DataTableView.h"
#include "Data/RDataSource.h"
#include "Panes/DocumentStore.h"
#include "Preferences/Preferences.h"
#include "R/ExecOrigin.h"
#include "R/RSession.h"
#include "Views/DataScreen/DataScreen.h"
#include "Views/Window/WorkspaceWindow.h"
#include "BenchMain.h"
#include "BenchWait.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace vesk;
using vesk::bench::StallWatch;

namespace {

using bench::waitFor;

// Lets the window do what it has to for `ms`.
void spend(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(std::max<qint64>(1, ms - timer.elapsed())));
}

// A window as the application opens it, over its own R.
struct LiveWindow {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    WorkspaceRegistry registry;
    WindowLifecycle lifecycle;
    std::unique_ptr<WorkspaceWindow> window;
    int aliases = 0;
    qint64 rows = 0;

    LiveWindow()
    {
        QStandardPaths::setTestModeEnabled(true);
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        services.registry = &registry;
        DataScreen::install(services.hooks);
        window = std::make_unique<WorkspaceWindow>(preferences, services, lifecycle);
        window->resize(WorkspaceWindow::defaultSize);
        window->show();
        waitFor([this] { return window->hasStarted() && workspace().session().status() == RSession::Status::idle(); });
        run(QStringLiteral("set.seed(1); n <- as.numeric(Sys.getenv('VESK_BENCH_ROWS', '1e7'))\n"
                           "three <- data.frame(x = runif(n), g = sample(letters, n, TRUE), d = Sys.Date() + seq_len(n))\n"
                           "invisible(gc())"),
            ExecOrigin::system());
        rows = run(QStringLiteral("cat(nrow(three))"), ExecOrigin::system()).trimmed().toLongLong();
    }
    Workspace &workspace() { return window->workspace(); }
    QString run(const QString &code, const ExecOrigin &origin)
    {
        std::optional<ExecResult> result;
        workspace().run(code, origin, std::nullopt, 1, [&result](const ExecResult &r) { result = r; });
        waitFor([&] { return result.has_value(); });
        return result->output;
    }
    // Seconds from typing `code` in the console to its answer.
    double typed(const QString &code)
    {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        workspace().run(code, ExecOrigin::console(), std::nullopt, 1, [&done](const ExecResult &) { done = true; });
        waitFor([&done] { return done; });
        return timer.nsecsElapsed() / 1e9;
    }
    // Seconds R itself takes for `code`, in the window's R.
    double timedInR(const QString &code)
    {
        return run(QStringLiteral("local({ t0 <- Sys.time(); invisible(%1); "
                                  "cat(sprintf('%.9f', as.numeric(Sys.time()) - as.numeric(t0))) })")
                       .arg(code),
                   ExecOrigin::system())
            .trimmed()
            .toDouble();
    }
    // A new name for the frame: R keeps nothing for it yet.
    QString freshAlias()
    {
        const QString name = QStringLiteral("three_%1").arg(++aliases);
        run(name + QStringLiteral(" <- three"), ExecOrigin::system());
        return name;
    }
    // Closes the data tabs; what R still does for them is let go of.
    void closeTabs()
    {
        DocumentStore &documents = workspace().documents();
        for (const OpenItem &item : QList<OpenItem>(documents.items())) {
            if (item.data())
                documents.close(item);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitFor([this] { return workspace().session().backgroundRequests() == 0; });
        run(QStringLiteral("invisible(gc())"), ExecOrigin::system());
    }
};

std::unique_ptr<LiveWindow> &liveWindow()
{
    static std::unique_ptr<LiveWindow> instance;
    return instance;
}

LiveWindow &live()
{
    if (!liveWindow())
        liveWindow() = std::make_unique<LiveWindow>();
    return *liveWindow();
}

// The window's data tab once it shows: a paint of its table counts once
// the top row's cells it draws have arrived (and, when `sorted`, the view
// is sorted).
struct ShownTab : QObject {
    DataScreen *screen = nullptr;
    bool sorted = false;
    bool painted = false;

    // Waits for the tab of `expression` to show.
    explicit ShownTab(const QString &expression)
    {
        waitFor([&] {
            for (DataScreen *candidate : live().window->findChildren<DataScreen *>()) {
                if (candidate->document()->expr() == expression && candidate->isVisible())
                    screen = candidate;
            }
            return screen != nullptr;
        });
        table()->viewport()->installEventFilter(this);
        table()->viewport()->update();
    }
    ~ShownTab() override
    {
        if (screen)
            table()->viewport()->removeEventFilter(this);
    }
    DataGridModel &model() { return screen->document()->model(); }
    DataTableView *table() { return screen->grid().tableView(); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const qint64 top = table()->verticalScrollBar()->value();
            if (model().cell(top, 0).kind() != CellState::Kind::Loading && (!sorted || model().sortColumn() == 0))
                painted = true;
        }
        return false;
    }
    void waitPainted()
    {
        waitFor([this] { return painted; });
    }
    void clickHeader(int section)
    {
        DataHeaderView *header = screen->grid().headerView();
        const QPointF at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2.0,
                         header->height() / 2.0);
        const QPointF global = header->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &press);
        QApplication::sendEvent(header->viewport(), &release);
    }
};

// Types View() of a fresh name and returns its tab once the first page is
// painted, with the seconds that took.
std::pair<std::unique_ptr<ShownTab>, double> viewBig()
{
    const QString name = live().freshAlias();
    QElapsedTimer timer;
    timer.start();
    live().workspace().run(QStringLiteral("View(%1)").arg(name), ExecOrigin::console(), std::nullopt, 1);
    auto shown = std::make_unique<ShownTab>(name);
    shown->waitPainted();
    return {std::move(shown), timer.nsecsElapsed() / 1e9};
}

void report(benchmark::State &state, std::vector<double> times, const char *prefix = "")
{
    std::sort(times.begin(), times.end());
    state.counters[std::string(prefix) + "median_ms"] = times[times.size() / 2] * 1e3;
    state.counters[std::string(prefix) + "worst_ms"] = times.back() * 1e3;
}

// View() until the first page is painted (the manual time), then 1 + 1
// typed `delay` ms after the page, until answered (one_plus_one_ms).
void BM_Window_ViewBig_ThenOnePlusOne(benchmark::State &state)
{
    std::vector<double> pages;
    std::vector<double> typed;
    for (auto _ : state) {
        auto [shown, page] = viewBig();
        spend(int(state.range(0)));
        typed.push_back(live().typed(QStringLiteral("1 + 1")));
        pages.push_back(page);
        state.SetIterationTime(page);
        shown.reset();
        live().closeTabs();
    }
    report(state, pages, "page_");
    report(state, typed, "one_plus_one_");
}

void BM_Window_PlainR_OnePlusOne(benchmark::State &state)
{
    bench::PlainR plain;
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(plain.run(QStringLiteral("1 + 1")));
        state.SetIterationTime(times.back());
    }
    report(state, times);
}

void BM_Window_PlainR_head(benchmark::State &state)
{
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(live().timedInR(QStringLiteral("head(three, 200)")));
        state.SetIterationTime(times.back());
    }
    report(state, times);
}

// A click on the number column's header as soon as the first page shows,
// until the sorted first page is painted.
void BM_Window_SortClick(benchmark::State &state)
{
    std::vector<double> times;
    double stall = 0;
    for (auto _ : state) {
        auto [shown, page] = viewBig();
        (void)page;
        StallWatch stalls;
        shown->painted = false;
        shown->sorted = true;
        QElapsedTimer timer;
        timer.start();
        shown->clickHeader(1);
        if (shown->model().sortColumn() != 0)
            qFatal("the header click did not sort");
        shown->waitPainted();
        times.push_back(timer.nsecsElapsed() / 1e9);
        state.SetIterationTime(times.back());
        stall = std::max(stall, stalls.longest);
        shown.reset();
        live().closeTabs();
    }
    report(state, times);
    state.counters["longest_stall_ms"] = stall;
}

void BM_Window_PlainR_order(benchmark::State &state)
{
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(live().timedInR(QStringLiteral("{ o <- order(three$x, method = 'radix'); three[o[1:200], ] }")));
        state.SetIterationTime(times.back());
    }
    report(state, times);
}

// 100 rows spread over the frame, none in a page fetched before.
std::vector<qint64> scrollRows()
{
    std::vector<qint64> rows;
    const qint64 n = live().rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back(std::min(n - 40, (n / 100) * i + (n / 100) / 2 + 37 * i));
    std::shuffle(rows.begin(), rows.end(), std::default_random_engine(7));
    return rows;
}

// 100 scrolls as soon as the first page shows, each until its page is
// painted.
void BM_Window_Scroll100(benchmark::State &state)
{
    for (auto _ : state) {
        auto [shown, page] = viewBig();
        (void)page;
        StallWatch stalls;
        std::vector<double> times;
        for (qint64 row : scrollRows()) {
            shown->painted = false;
            QElapsedTimer timer;
            timer.start();
            shown->table()->verticalScrollBar()->setValue(int(row));
            shown->waitPainted();
            times.push_back(timer.nsecsElapsed() / 1e9);
        }
        double total = 0;
        for (double t : times)
            total += t;
        state.SetIterationTime(total);
        report(state, times);
        state.counters["longest_stall_ms"] = stalls.longest;
        shown.reset();
        live().closeTabs();
    }
}

// The same 100 pages through the window's session alone, no tab open.
void BM_Window_Scroll100_FetchAlone(benchmark::State &state)
{
    RDataSource source(live().workspace().session());
    for (auto _ : state) {
        const QString name = live().freshAlias();
        std::vector<double> times;
        for (qint64 row : scrollRows()) {
            bool done = false;
            QElapsedTimer timer;
            timer.start();
            source.fetchPage(name, DataQuery(row / 200 * 200, 200, std::nullopt, false, QString()), QString(), nullptr,
                             [&done](const Result<DataPage> &page) {
                                 if (!page || page->rowCount() == 0)
                                     qFatal("no page");
                                 done = true;
                             });
            waitFor([&done] { return done; });
            times.push_back(timer.nsecsElapsed() / 1e9);
        }
        double total = 0;
        for (double t : times)
            total += t;
        state.SetIterationTime(total);
        report(state, times);
    }
}

} // namespace

BENCHMARK(BM_Window_ViewBig_ThenOnePlusOne)->Arg(0)->Arg(1000)->Arg(2000)->Arg(5000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_PlainR_OnePlusOne)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_PlainR_head)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_SortClick)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_PlainR_order)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_Scroll100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_Scroll100_FetchAlone)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The window and its R go before the application object.
[[maybe_unused]] static const bool programSet = vesk::bench::setProgram({.after = [] { liveWindow().reset(); }});
