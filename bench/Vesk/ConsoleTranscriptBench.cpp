// 1,000,000 short lines from R through the session, the console model and
// the console pane on screen (offscreen) until the newest line is shown,
// next to plain R writing them to a pipe; and one line of 10^7 characters
// the same way. While it runs a 5 ms timer
// measures the longest time the event loop was kept from it, and the
// process's resident memory is read once the console's output limits are
// reached and again at the end. Run with R installed (/usr/bin/R).
#include "PlainR.h"
#include "StallWatch.h"

#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "Views/Console/ConsoleItemView.h"
#include "Views/Console/ConsolePane.h"
#include "Views/Console/ConsoleRowView.h"
#include "Views/Console/ConsoleTranscript.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <unistd.h>

using namespace vesk;
using bench::PlainR;
using bench::waitFor;

namespace {

const QString oneMillionLines = QStringLiteral("cat(paste0('line ', seq_len(1e6), '\\n'), sep = '')");
// Ends in "y" so that its last piece is told apart from the rest.
const QString longLine = QStringLiteral("cat(strrep('x', 1e7 - 1), 'y', sep = '')");

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

bool hasOmission(const ConsoleModel::Cell &cell)
{
    return std::any_of(cell.items.begin(), cell.items.end(), [](const ConsoleModel::Item &item) {
        return std::holds_alternative<ConsoleModel::Item::Omitted>(item.kind);
    });
}

struct ShownConsole {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ConsolePane> pane;

    ShownConsole()
    {
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        workspace = std::make_unique<Workspace>(preferences, services);
        pane = std::make_unique<ConsolePane>(*workspace);
        pane->resize(900, 700);
        pane->show();
        workspace->startR(false);
        waitFor([this] { return workspace->session().status() == RSession::Status::idle(); });
    }
    ~ShownConsole()
    {
        pane.reset();
        workspace->shutDown();
    }

    // `now`: the transcript takes the model's latest state at once, instead
    // of in its own turn.
    bool showsNewest(const QString &end, bool now = true)
    {
        ConsoleTranscript &transcript = *pane->transcript();
        if (now)
            transcript.refreshNow();
        if (transcript.rows().isEmpty())
            return false;
        ConsoleRowView *view = transcript.rowView(transcript.rows().last().id);
        return view && view->itemView() && view->itemView()->shownText().endsWith(end) && view->isVisible();
    }
    bool showsNewestLine() { return showsNewest(QStringLiteral("line 1000000")); }
};

void BM_MillionLines_ConsolePane(benchmark::State &state)
{
    ShownConsole console;
    double stall = 0;
    double atLimit = 0;
    double peakAfterLimit = 0;
    for (auto _ : state) {
        console.workspace->console().clear();
        bool finished = false;
        QElapsedTimer since;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        int ticks = 0;
        atLimit = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, since.nsecsElapsed() / 1e6);
            since.restart();
            const QList<ConsoleModel::Cell> &cells = console.workspace->console().cells();
            // Memory is read every tenth tick: reading it costs a system call.
            if (cells.isEmpty() || ++ticks % 10 != 0)
                return;
            if (atLimit == 0 && hasOmission(cells.last()))
                atLimit = residentMB();
            else if (atLimit > 0)
                peakAfterLimit = std::max(peakAfterLimit, residentMB());
        });
        QElapsedTimer timer;
        timer.start();
        since.start();
        ticker.start();
        console.workspace->run(oneMillionLines, ExecOrigin::console(), std::nullopt, 1,
                               [&](const ExecResult &) { finished = true; });
        waitFor([&] { return finished && console.showsNewestLine(); });
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        ticker.stop();
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["rss_at_limit_MB"] = atLimit;
    state.counters["rss_peak_after_MB"] = peakAfterLimit;
    state.counters["rss_end_MB"] = residentMB();
    state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_MillionLines_PlainR(benchmark::State &state)
{
    PlainR r;
    for (auto _ : state)
        state.SetIterationTime(r.run(oneMillionLines));
    state.SetItemsProcessed(state.iterations() * 1000000);
}

// The longest stall is the figure: the window must stay answering while a
// line of ten million characters arrives and is cut into the transcript.
void BM_LongLine_ConsolePane(benchmark::State &state)
{
    ShownConsole console;
    double stall = 0;
    for (auto _ : state) {
        console.workspace->console().clear();
        bool finished = false;
        bench::StallWatch watch;
        QElapsedTimer timer;
        timer.start();
        console.workspace->run(longLine, ExecOrigin::console(), std::nullopt, 1,
                               [&](const ExecResult &) { finished = true; });
        // The transcript follows in its own turns: a refresh forced here
        // would be the benchmark's work, not the window's.
        waitFor([&] { return finished && console.showsNewest(QStringLiteral("xxy"), false); });
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        stall = std::max(stall, watch.longest);
    }
    state.counters["longest_stall_ms"] = stall;
}

void BM_LongLine_PlainR(benchmark::State &state)
{
    PlainR r;
    for (auto _ : state)
        state.SetIterationTime(r.run(longLine));
}

} // namespace

BENCHMARK(BM_LongLine_ConsolePane)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLine_PlainR)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionLines_ConsolePane)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionLines_PlainR)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
