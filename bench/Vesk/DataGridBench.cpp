// The data grid, shown offscreen, over a data frame of 10,000,000 rows and
// 6 columns in the real R through RSession: from making the grid to its
// first page painted, from a scroll to the page painted, from a click on a
// number column's header to the first sorted page painted, each next to
// the same work without the grid in the same session; the longest
// event-loop stall while scrolling and sorting; and the process's growth
// for a grid over 10 rows and over 10^7; and from View() of a 10^7 × 3
// frame (a number, a text and a date column) to its first page painted and
// on to a typed 1 + 1 answered while the grid's profiles are pending, next
// to head() and plain R's 1 + 1. Run with R installed
// (/usr/bin/R); VESK_BENCH_ROWS sets another row count for a quick run.
#include "BigFrameR.h"
#include "StallWatch.h"
#include "Data/DataGridController.h"
#include "Data/DataGridContainerView.h"
#include "Data/DataGridModel.h"
#include "Data/DataHeaderView.h"
#include "Data/DataTableView.h"
#include "Data/DataSource.h"
#include "Data/RDataSource.h"
#include "R/RSession.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QScrollBar>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>

using namespace vesk;
using vesk::bench::StallWatch;

namespace {

using bench::waitFor;

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

struct Live : bench::BigFrameR {
    qint64 rows = 0;

    Live()
        : BigFrameR(QStringLiteral("small <- big[1:10, ]; rownames(small) <- NULL\n"
                                   "three <- data.frame(x = runif(n), g = sample(letters, n, TRUE), d = Sys.Date() + seq_len(n))\n"))
    {
        rows = run(QStringLiteral("cat(nrow(big))")).trimmed().toLongLong();
    }
};

Live &live()
{
    static Live instance;
    return instance;
}

// The session's data source, timing each page's fetch from the request to
// its decoded page, and saying whether a profile was being made meanwhile.
struct TimedSource : DataSource {
    DataSource &source;
    QElapsedTimer clock;
    // Milliseconds on `clock`: each fetch's start and end.
    std::vector<std::pair<double, double>> fetches;
    int profiling = 0;
    bool profiledDuringFetch = false;
    explicit TimedSource(DataSource &source) : source(source) { clock.start(); }
    double now() const { return clock.nsecsElapsed() / 1e6; }
    void fetchPage(const QString &expression, const DataQuery &query, const QString &activity, QObject *context,
                   PageCompletion completion) override
    {
        const double start = now();
        profiledDuringFetch = profiledDuringFetch || profiling > 0;
        source.fetchPage(expression, query, activity, context,
                         [this, start, completion = std::move(completion)](const Result<DataPage> &page) {
                             fetches.emplace_back(start, now());
                             completion(page);
                         });
    }
    void fetchProfile(const QString &expression, qint64 column, const QString &activity, QObject *context,
                      ProfileCompletion completion) override
    {
        ++profiling;
        source.fetchProfile(expression, column, activity, context,
                            [this, completion = std::move(completion)](const Result<ColumnProfile> &profile) {
                                --profiling;
                                completion(profile);
                            });
    }
    // The longest fetch that ended within [from, to].
    double longestEndingIn(double from, double to) const
    {
        double longest = 0;
        for (const auto &[start, end] : fetches) {
            if (end >= from && end <= to)
                longest = std::max(longest, end - start);
        }
        return longest;
    }
};

// The grid as a data tab makes it, shown offscreen at a window's size. A
// paint of the table's viewport counts once the top row's cells it draws
// have arrived (and, when `sorted`, the model is sorted).
struct ShownGrid : QObject {
    std::unique_ptr<DataGridModel> model;
    DataGridController *grid = nullptr;
    std::unique_ptr<QWidget> container;
    bool sorted = false;
    bool painted = false;

    explicit ShownGrid(const QString &expression, DataSource &source = live().source)
    {
        model = std::make_unique<DataGridModel>(expression, expression, source);
        grid = new DataGridController(model.get());
        container.reset(grid->containerView());
        grid->tableView()->viewport()->installEventFilter(this);
        container->resize(1000, 700);
        container->show();
    }
    ~ShownGrid() override
    {
        grid->tableView()->viewport()->removeEventFilter(this);
        container.reset();
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const qint64 top = grid->tableView()->verticalScrollBar()->value();
            if (model->cell(top, 0).kind() != CellState::Kind::Loading && (!sorted || model->sortColumn() == 0))
                painted = true;
        }
        return false;
    }
    // Returns once a paint with the wanted cells has been done.
    void waitPainted()
    {
        waitFor([this] { return painted; });
    }
    void clickHeader(int section)
    {
        DataHeaderView *header = grid->headerView();
        const QPointF at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2.0,
                         header->height() / 2.0);
        const QPointF global = header->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &press);
        QApplication::sendEvent(header->viewport(), &release);
    }
};

void report(benchmark::State &state, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["worst_ms"] = times.back() * 1e3;
}

template <typename Seconds>
void timed(benchmark::State &state, Seconds seconds)
{
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(seconds());
        state.SetIterationTime(times.back());
    }
    report(state, times);
}

const DataQuery firstPage(0, 200, std::nullopt, false, QString());

void BM_Open_Grid(benchmark::State &state)
{
    timed(state, [] {
        const QString name = live().freshAlias();
        QElapsedTimer timer;
        timer.start();
        ShownGrid shown(name);
        shown.waitPainted();
        return timer.nsecsElapsed() / 1e9;
    });
}

void BM_Open_SourceFetch(benchmark::State &state)
{
    timed(state, [] { return live().page(live().freshAlias(), firstPage); });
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

// The wall-clock seconds R has spent collecting garbage since it started
// timing it.
double collectedSeconds()
{
    return live().run(QStringLiteral("cat(gc.time()[[3]])")).toDouble();
}

// The worst scroll says what it waited for: the longest page fetch that
// ended within it (the rest is the grid's own layout and paint), whether a
// column's profile was being made in a forked R meanwhile, and R's garbage
// collection over all 100 scrolls.
void BM_Scroll_Grid(benchmark::State &state)
{
    for (auto _ : state) {
        TimedSource source(live().source);
        ShownGrid shown(live().freshAlias(), source);
        shown.waitPainted();
        const double collectedBefore = collectedSeconds();
        StallWatch stalls;
        std::vector<double> times;
        double worst = 0, worstFetch = 0;
        bool worstWhileProfiling = false;
        for (qint64 row : scrollRows()) {
            shown.painted = false;
            source.profiledDuringFetch = false;
            const double from = source.now();
            shown.grid->tableView()->verticalScrollBar()->setValue(int(row));
            shown.waitPainted();
            const double to = source.now();
            times.push_back((to - from) / 1e3);
            if (to - from > worst) {
                worst = to - from;
                worstFetch = source.longestEndingIn(from, to);
                worstWhileProfiling = source.profiledDuringFetch;
            }
        }
        const double collected = collectedSeconds() - collectedBefore;
        double total = 0;
        for (double t : times)
            total += t;
        state.SetIterationTime(total);
        report(state, times);
        state.counters["longest_stall_ms"] = stalls.longest;
        state.counters["worst_fetch_ms"] = worstFetch;
        state.counters["worst_while_profiling"] = worstWhileProfiling;
        state.counters["r_gc_ms"] = collected * 1e3;
    }
}

void BM_Scroll_SourceFetch(benchmark::State &state)
{
    for (auto _ : state) {
        const QString name = live().freshAlias();
        const double collectedBefore = collectedSeconds();
        std::vector<double> times;
        for (qint64 row : scrollRows())
            times.push_back(live().page(name, DataQuery(row / 200 * 200, 200, std::nullopt, false, QString())));
        const double collected = collectedSeconds() - collectedBefore;
        double total = 0;
        for (double t : times)
            total += t;
        state.SetIterationTime(total);
        report(state, times);
        state.counters["r_gc_ms"] = collected * 1e3;
    }
}

void BM_Sort_Grid(benchmark::State &state)
{
    double stall = 0;
    timed(state, [&stall] {
        ShownGrid shown(live().freshAlias());
        shown.waitPainted();
        StallWatch stalls;
        shown.painted = false;
        shown.sorted = true;
        QElapsedTimer timer;
        timer.start();
        shown.clickHeader(1);
        if (shown.model->sortColumn() != 0)
            qFatal("the header click did not sort");
        shown.waitPainted();
        const double seconds = timer.nsecsElapsed() / 1e9;
        stall = std::max(stall, stalls.longest);
        return seconds;
    });
    state.counters["longest_stall_ms"] = stall;
}

// Seconds from sending `code` as the console does to its result.
double answered(const QString &code)
{
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    live().session.enqueueExec(code, ExecOrigin::console(), std::nullopt, 1, nullptr,
                               [&done](const ExecResult &) { done = true; });
    waitFor([&done] { return done; });
    return timer.nsecsElapsed() / 1e9;
}

// View(three) to the first page painted (manual time), then a typed 1 + 1
// answered while the grid profiles its columns (one_plus_one_ms).
void BM_ViewBig_FirstPage_Grid(benchmark::State &state)
{
    std::vector<double> typed;
    timed(state, [&typed] {
        const QString name = live().freshAlias(QStringLiteral("three"));
        QElapsedTimer timer;
        timer.start();
        live().run(QStringLiteral("View(%1)").arg(name));
        ShownGrid shown(name);
        shown.waitPainted();
        const double page = timer.nsecsElapsed() / 1e9;
        typed.push_back(answered(QStringLiteral("1 + 1")));
        // What R still had to do for the grid is not the next one's.
        waitFor([&shown] { return shown.model->waitingFor().isEmpty(); });
        return page;
    });
    std::sort(typed.begin(), typed.end());
    state.counters["one_plus_one_median_ms"] = typed[typed.size() / 2] * 1e3;
    state.counters["one_plus_one_worst_ms"] = typed.back() * 1e3;
}

void BM_ViewBig_PlainR_head(benchmark::State &state)
{
    timed(state, [] { return live().timedInR(QStringLiteral("head(three, 200)")); });
}

void BM_OnePlusOne_PlainR(benchmark::State &state)
{
    timed(state, [] { return answered(QStringLiteral("1 + 1")); });
}

void BM_Sort_PlainR_order(benchmark::State &state)
{
    timed(state, [] {
        return live().timedInR(QStringLiteral("{ o <- order(big$num, method = 'radix'); big[o[1:200], ] }"));
    });
}

// The process's growth for a grid shown with its first page, and the pages
// its cache then holds (200 rows × 6 columns each).
void memory(benchmark::State &state, const QString &expression)
{
    // The first grid of the process also pays for Qt's one-time costs
    // (fonts, style, the offscreen backing store): one made and dropped
    // first keeps them out of either figure.
    static const bool warmed = [] {
        ShownGrid first(QStringLiteral("small"));
        first.waitPainted();
        return true;
    }();
    (void)warmed;
    for (auto _ : state) {
        live().run(QStringLiteral("invisible(0)"));
        const double before = residentMB();
        ShownGrid shown(expression);
        shown.waitPainted();
        // Let the prefetch settle.
        waitFor([&shown] { return !shown.model->isLoading(); }, 1000);
        QCoreApplication::processEvents();
        state.counters["growth_MB"] = residentMB() - before;
        state.counters["cached_pages"] = double(shown.model->cache().count());
        state.counters["rows"] = double(shown.model->filteredRows());
    }
}

void BM_Memory_Grid10Rows(benchmark::State &state)
{
    memory(state, QStringLiteral("small"));
}

void BM_Memory_GridAllRows(benchmark::State &state)
{
    memory(state, live().freshAlias());
}

} // namespace

BENCHMARK(BM_Memory_Grid10Rows)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_GridAllRows)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_Grid)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_SourceFetch)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scroll_Grid)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scroll_SourceFetch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort_Grid)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort_PlainR_order)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewBig_FirstPage_Grid)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewBig_PlainR_head)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePlusOne_PlainR)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
