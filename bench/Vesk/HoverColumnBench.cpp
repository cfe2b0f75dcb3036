// A hover card over a column of the 10,000,000 × 6 frame of the data view
// benchmarks, through RSession and the real R: from the request to the card
// built, for a number and a text column, next to R's own summary() of the
// same column in the same session. Run with R installed (/usr/bin/R);
// VESK_BENCH_ROWS sets another row count for a quick run.
#include "BigFrameR.h"
#include "R/HoverInfo.h"
#include "Views/Hover/ColumnFacts.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

using namespace vesk;

namespace {

bench::BigFrameR &live()
{
    static bench::BigFrameR instance;
    return instance;
}

template <typename Seconds>
void timed(benchmark::State &state, Seconds seconds)
{
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(seconds());
        state.SetIterationTime(times.back());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
}

// Seconds from the request to the column's facts built.
double hoverCard(const QString &column)
{
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    live().session.request(QStringLiteral("hover"), {RArgument(column)},
                           {{QStringLiteral("qualifier"), RArgument(QStringLiteral("big"))}}, nullptr,
                           [&done](const Result<JSONValue> &reply) {
                               const std::optional<HoverInfo> info =
                                   reply ? HoverInfo::fromJSON(*reply) : std::nullopt;
                               if (!info || !info->profile)
                                   qFatal("no column card");
                               const auto facts = std::make_unique<ColumnFacts>(*info->profile);
                               facts->adjustSize();
                               done = true;
                           });
    bench::waitFor([&] { return done; });
    return timer.nsecsElapsed() / 1e9;
}

void BM_HoverNumberColumn(benchmark::State &state)
{
    timed(state, [] { return hoverCard(QStringLiteral("num")); });
}

void BM_HoverNumberColumn_PlainR_summary(benchmark::State &state)
{
    timed(state, [] { return live().timedInR(QStringLiteral("summary(big$num)")); });
}

void BM_HoverTextColumn(benchmark::State &state)
{
    timed(state, [] { return hoverCard(QStringLiteral("txt")); });
}

void BM_HoverTextColumn_PlainR_summary(benchmark::State &state)
{
    timed(state, [] { return live().timedInR(QStringLiteral("summary(big$txt)")); });
}

} // namespace

BENCHMARK(BM_HoverNumberColumn)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverNumberColumn_PlainR_summary)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverTextColumn)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverTextColumn_PlainR_summary)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
