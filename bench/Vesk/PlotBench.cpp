// Plots in the pane against R drawing the same to png(), on the platform
// the run gives (offscreen unless QT_QPA_PLATFORM says otherwise), with R
// installed (/usr/bin/R and Rscript): one `plot(rnorm(1e5))` and a loop of
// ten, from Return in the console until the pane shows the last page drawn
// at its size; for the loop also a `1 + 1` typed while it runs, until it
// has answered, and the pages R drew to PNG; next to `Rscript` drawing the
// same to png() at the pane's size with the graphical parameters of the
// session's plot style (filled points cost more to draw), timed inside R
// from opening the device to closing it, so R's start-up is not in the
// anchor, and plain R answering `1 + 1`; medians of seven runs.
// Then the resident memory this process gains over 300 small plots and
// over 300 more once the store's cache of decoded pictures is at its
// bound, next to what plain R gains drawing the same PNGs.
#include "App/ConsoleSession.h"
#include "App/Workspace.h"
#include "Panes/PlotSession.h"
#include "Panes/PlotStore.h"
#include "Preferences/Preferences.h"
#include "Views/Plots/PlotCard.h"
#include "Views/Plots/PlotsPane.h"

#include "PlainR.h"
#include "BenchMain.h"
#include "BenchWait.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace vesk;

namespace {

using bench::waitFor;
// How long the benchmark waits for a drawn page before it gives up.
constexpr int waitLimitMs = 120000;

void pumpFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Resident memory of a process in KB, from /proc.
qint64 residentKB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

struct PlotBench {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<PlotsPane> pane;
    // The session's graphical parameters and palette as R code.
    QString style;

    PlotBench()
    {
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        workspace = std::make_unique<Workspace>(preferences, services);
        workspace->startR(false);
        if (!waitFor([&] { return workspace->session().status() == RSession::Status::idle(); }, waitLimitMs))
            qFatal("R did not start");
        // The inspector column's usual size.
        pane = std::make_unique<PlotsPane>(*workspace);
        pane->resize(420, 820);
        pane->show();
        // Two pages, so the strip of thumbnails is there and the pane's
        // plot area has its lasting size before anything is measured.
        runAndWait(QStringLiteral("plot(1); plot(2)"));
        if (!waitFor([&] { return shownAtSize(); }, waitLimitMs))
            qFatal("the first plots were not shown");
        pumpFor(PlotSession::resizeDelayMs + 200);
        if (!waitFor([&] { return shownAtSize(); }, waitLimitMs))
            qFatal("the first plots were not shown");
        style = runAndWait(QStringLiteral(
                               "cat(deparse(c(par(c('family', 'las', 'bty', 'pch', 'fg', 'col.axis', 'col.lab', 'mar', "
                               "'mgp')), list(palette = palette()))), sep = '')"))
                    .trimmed();
        if (!style.startsWith(QLatin1String("list(")))
            qFatal("the session's plot style was not read");
    }
    ~PlotBench()
    {
        pane.reset();
        workspace->shutDown();
    }

    QSizeF size() const { return workspace->plotSession().lastPlotSize(); }

    // The selected page is on the card, drawn at the pane's size.
    bool shownAtSize() const
    {
        const PlotStore::Page *page = workspace->plots().selected();
        const PlotCard *card = pane->card();
        return page && card && card->page() == page->id && !card->image().isNull()
            && !workspace->plotSession().needsRedraw(page);
    }

    // R's output.
    QString runAndWait(const QString &code)
    {
        std::optional<ExecResult> result;
        workspace->run(code, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { result = r; });
        waitFor([&] { return result.has_value(); }, waitLimitMs);
        return result ? result->output : QString();
    }

    struct Times {
        double shown = 0;
        double answered = 0;
        // From Return until the command's code had ended.
        double ended = 0;
        // From the end of the command's code until the typed line answered.
        double afterEnd = 0;
        int drawings = 0;
    };

    // The pages R has replayed onto a PNG since it started.
    int drawings()
    {
        return runAndWait(QStringLiteral("cat(.vesk$state$plotDrawings)")).trimmed().toInt();
    }

    // A loop of `pages` plots, with `1 + 1` typed `typeAfterMs` after
    // Return: until that has answered (from its typing), until the
    // command's code has ended, and until the last page is shown at the
    // pane's size.
    Times loopWithTyping(const QString &code, int pages, int typeAfterMs)
    {
        const int drawnBefore = drawings();
        const qint64 before = workspace->plots().pages().isEmpty() ? 0 : workspace->plots().pages().last().id;
        QElapsedTimer clock;
        clock.start();
        std::optional<double> ended;
        std::optional<double> answered;
        workspace->consoleSession().setInput(code);
        workspace->submitConsole();
        const QMetaObject::Connection watch =
            QObject::connect(&workspace->session(), &RSession::isExecutingChanged, [&] {
                if (!workspace->session().isExecuting() && !ended)
                    ended = clock.nsecsElapsed() / 1e9;
            });
        pumpFor(typeAfterMs);
        const double typedAt = clock.nsecsElapsed() / 1e9;
        workspace->run(QStringLiteral("1 + 1"), ExecOrigin::console(), std::nullopt, 1,
                       [&](const ExecResult &) { answered = clock.nsecsElapsed() / 1e9 - typedAt; });
        if (!waitFor([&] { return answered.has_value(); }, waitLimitMs))
            qFatal("1 + 1 did not answer");
        waitUntilShown(before + pages);
        Times times;
        times.shown = clock.nsecsElapsed() / 1e9;
        QObject::disconnect(watch);
        times.answered = *answered;
        times.ended = ended.value_or(0);
        times.afterEnd = typedAt + *answered - times.ended;
        waitFor([&] { return workspace->session().status() == RSession::Status::idle(); }, waitLimitMs);
        pumpFor(200);
        times.drawings = drawings() - drawnBefore;
        return times;
    }

    // Until the page of that id (or a later one) is shown at the pane's size.
    void waitUntilShown(qint64 page)
    {
        if (!waitFor([&] {
                const QList<PlotStore::Page> &all = workspace->plots().pages();
                return !all.isEmpty() && all.last().id >= page && shownAtSize();
            }, waitLimitMs))
            qFatal("the plot was not shown");
    }

    // From Return until the last of `pages` new pages is shown at the
    // pane's size, and until a `1 + 1` typed then has answered.
    Times plot(const QString &code, int pages)
    {
        const int drawnBefore = drawings();
        const qint64 before = workspace->plots().pages().isEmpty() ? 0 : workspace->plots().pages().last().id;
        QElapsedTimer clock;
        clock.start();
        workspace->consoleSession().setInput(code);
        workspace->submitConsole();
        waitUntilShown(before + pages);
        Times times;
        times.shown = clock.nsecsElapsed() / 1e9;
        bool answered = false;
        workspace->run(QStringLiteral("1 + 1"), ExecOrigin::console(), std::nullopt, 1,
                       [&](const ExecResult &) { answered = true; });
        waitFor([&] { return answered; }, waitLimitMs);
        times.answered = clock.nsecsElapsed() / 1e9;
        waitFor([&] { return workspace->session().status() == RSession::Status::idle(); }, waitLimitMs);
        pumpFor(200);
        times.drawings = drawings() - drawnBefore;
        return times;
    }

    struct Anchor {
        // Inside R, from opening the PNG device to closing it.
        double drawing = 0;
        // The whole Rscript process, start-up included.
        double process = 0;
    };

    // What Rscript takes to draw `code` to PNGs of the pane's size.
    Anchor rscript(const QString &code) const
    {
        const QSizeF points = size();
        const double scale = PlotSession::screenScale();
        const QString script =
            QStringLiteral("s <- %6; t <- Sys.time(); "
                           "png('%1', width = %2, height = %3, res = %4, type = 'cairo'); "
                           "invisible(do.call(par, s[names(s) != 'palette'])); palette(s$palette); "
                           "%5; invisible(dev.off()); cat(format(as.numeric(Sys.time() - t, units = 'secs'), digits = 9))")
                .arg(folder.path() + QStringLiteral("/rs-%03d.png"))
                .arg(qRound(points.width() * scale))
                .arg(qRound(points.height() * scale))
                .arg(72 * scale)
                .arg(code, style);
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral("Rscript"), {QStringLiteral("--vanilla"), QStringLiteral("-e"), script});
        process.waitForFinished(-1);
        Anchor anchor;
        anchor.process = clock.nsecsElapsed() / 1e9;
        bool ok = false;
        anchor.drawing = QString::fromUtf8(process.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (!ok)
            qFatal("Rscript printed no drawing time");
        return anchor;
    }

    // Every page drawn and decoded, as a user paging through them all
    // would: the store's cache ends at its bound.
    void pageThrough()
    {
        for (const PlotStore::Page &page : workspace->plots().pages()) {
            bool drawn = false;
            workspace->plotSession().drawNow(page.id, nullptr, [&](bool) { drawn = true; });
            waitFor([&] { return drawn; }, waitLimitMs);
            workspace->plots().image(page.id);
        }
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0)
        return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::unique_ptr<PlotBench> s_bench;

PlotBench &bench()
{
    if (!s_bench)
        s_bench = std::make_unique<PlotBench>();
    return *s_bench;
}

void reportPlot(benchmark::State &state, const QString &code, int pages)
{
    PlotBench &b = bench();
    std::vector<double> shown;
    std::vector<double> after;
    std::vector<double> drawing;
    std::vector<double> process;
    std::vector<double> drawn;
    for (auto _ : state) {
        const PlotBench::Times times = b.plot(code, pages);
        drawn.push_back(times.drawings);
        state.SetIterationTime(times.shown);
        shown.push_back(times.shown);
        after.push_back(times.answered - times.shown);
        const PlotBench::Anchor anchor = b.rscript(code);
        drawing.push_back(anchor.drawing);
        process.push_back(anchor.process);
    }
    state.counters["shown_s"] = median(shown);
    state.counters["one_plus_one_after_s"] = median(after);
    state.counters["rscript_drawing_s"] = median(drawing);
    state.counters["rscript_process_s"] = median(process);
    state.counters["ratio"] = median(shown) / median(drawing);
    state.counters["pages_drawn"] = median(drawn);
}

void BM_OnePlot(benchmark::State &state)
{
    reportPlot(state, QStringLiteral("plot(rnorm(1e5))"), 1);
}

void BM_TenPlotLoop(benchmark::State &state)
{
    const QString code = QStringLiteral("for (i in 1:10) plot(rnorm(1e5))");
    PlotBench &b = bench();
    bench::PlainR plain;
    std::vector<double> shown;
    std::vector<double> ended;
    std::vector<double> answered;
    std::vector<double> afterEnd;
    std::vector<double> drawings;
    std::vector<double> drawing;
    std::vector<double> plainAnswer;
    for (auto _ : state) {
        // Typed while the loop's code runs, as a user who goes on would.
        const PlotBench::Times times = b.loopWithTyping(code, 10, 150);
        state.SetIterationTime(times.shown);
        shown.push_back(times.shown);
        ended.push_back(times.ended);
        answered.push_back(times.answered);
        afterEnd.push_back(times.afterEnd);
        drawings.push_back(times.drawings);
        drawing.push_back(b.rscript(code).drawing);
        plainAnswer.push_back(plain.run(QStringLiteral("1 + 1")));
    }
    state.counters["last_shown_s"] = median(shown);
    state.counters["code_ended_s"] = median(ended);
    state.counters["one_plus_one_typed_during_s"] = median(answered);
    state.counters["one_plus_one_after_code_end_s"] = median(afterEnd);
    state.counters["pages_drawn"] = median(drawings);
    state.counters["rscript_drawing_ten_s"] = median(drawing);
    state.counters["plain_r_one_plus_one_s"] = median(plainAnswer);
    state.counters["ratio_shown_to_rscript"] = median(shown) / median(drawing);
}

void BM_Memory300Plots(benchmark::State &state)
{
    PlotBench &b = bench();
    for (auto _ : state) {
        const auto draw300 = [&] {
            b.runAndWait(QStringLiteral("for (i in 1:300) plot(rnorm(100), main = i)"));
            waitFor([&] { return b.shownAtSize(); }, waitLimitMs);
            b.pageThrough();
            // The views settle and paint what is in view.
            pumpFor(500);
            return residentKB(QCoreApplication::applicationPid());
        };
        b.runAndWait(QStringLiteral("invisible(gc())"));
        waitFor([&] { return b.shownAtSize(); }, waitLimitMs);
        const qint64 before = residentKB(QCoreApplication::applicationPid());
        QElapsedTimer clock;
        clock.start();
        const qint64 at300 = draw300();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        const qint64 cacheAt300 = b.workspace->plots().cachedBytes();
        const qint64 at600 = draw300();
        state.counters["vesk_first_300_KB_per_plot"] = double(at300 - before) / 300;
        state.counters["vesk_next_300_KB_per_plot"] = double(at600 - at300) / 300;
        state.counters["store_cache_at_300_KB"] = double(cacheAt300) / 1024;
        state.counters["store_cache_at_600_KB"] = double(b.workspace->plots().cachedBytes()) / 1024;
        state.counters["store_cache_bound_KB"] = double(PlotStore::cacheLimit) / 1024;

        bench::PlainR plain;
        const QSizeF points = b.size();
        const QString code =
            QStringLiteral("for (i in 1:300) { png('%1/plain-%2.png', width = %3, height = %4, type = 'cairo'); "
                           "plot(rnorm(100), main = i); invisible(dev.off()) }")
                .arg(b.folder.path(), QStringLiteral("%03d"))
                .arg(qRound(points.width()))
                .arg(qRound(points.height()));
        plain.run(QStringLiteral("invisible(gc())"));
        const qint64 plainBefore = residentKB(plain.process.processId());
        plain.run(code);
        const qint64 plainAt300 = residentKB(plain.process.processId());
        plain.run(code);
        const qint64 plainAt600 = residentKB(plain.process.processId());
        state.counters["plain_r_first_300_KB_per_plot"] = double(plainAt300 - plainBefore) / 300;
        state.counters["plain_r_next_300_KB_per_plot"] = double(plainAt600 - plainAt300) / 300;
    }
}

} // namespace

BENCHMARK(BM_OnePlot)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenPlotLoop)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory300Plots)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Before the application object, which the views need to the end.
[[maybe_unused]] static const bool programSet = vesk::bench::setProgram({.after = [] { s_bench.reset(); }});
