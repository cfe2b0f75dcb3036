// Round trips and output throughput through RSession with the real R, next
// to plain R answering the same line over the same kind of pipes without
// the kernel. The round trip is measured with 0 to 10,000 objects in the
// global environment, since the kernel lists it after every command. Run
// with R installed (/usr/bin/R).
#include "PlainR.h"
#include "R/RSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <csignal>

using namespace vesk;
using bench::PlainR;
using bench::waitFor;

namespace {

const QString rPath = QStringLiteral("/usr/bin/R");
const QString oneMillionLines = QStringLiteral("cat(paste0('line ', seq_len(1e6), '\\n'), sep = '')");

// Short numeric vectors, the common case of a long session's workspace.
QString makeObjects(qint64 count)
{
    return QStringLiteral("for (i in seq_len(%1)) assign(sprintf('v%05d', i), rnorm(5), envir = globalenv())").arg(count);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct LiveSession {
    RSession session;
    LiveSession()
    {
        session.start(rPath, QDir::tempPath(), QStringLiteral(":/vesk/kernel.R"), false);
        waitFor([this] { return session.status() == RSession::Status::idle(); });
    }
    // Seconds from submission to the completion.
    double run(const QString &code)
    {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        session.enqueueExec(code, ExecOrigin::system(), std::nullopt, 1, nullptr, [&](const ExecResult &) { done = true; });
        waitFor([&] { return done; });
        return timer.nsecsElapsed() / 1e9;
    }
};

template <typename Runner>
void roundTrip(benchmark::State &state)
{
    Runner r;
    if (state.range(0) > 0)
        r.run(makeObjects(state.range(0)));
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = r.run(QStringLiteral("invisible(1)"));
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["median_us"] = median(times) * 1e6;
}

template <typename Runner>
void millionLines(benchmark::State &state)
{
    Runner r;
    for (auto _ : state)
        state.SetIterationTime(r.run(oneMillionLines));
    state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_RoundTrip_RSession(benchmark::State &state) { roundTrip<LiveSession>(state); }
void BM_RoundTrip_PlainR(benchmark::State &state) { roundTrip<PlainR>(state); }
void BM_MillionLines_RSession(benchmark::State &state) { millionLines<LiveSession>(state); }
void BM_MillionLines_PlainR(benchmark::State &state) { millionLines<PlainR>(state); }

} // namespace

BENCHMARK(BM_RoundTrip_RSession)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_RoundTrip_PlainR)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(10000);
BENCHMARK(BM_MillionLines_RSession)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionLines_PlainR)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
