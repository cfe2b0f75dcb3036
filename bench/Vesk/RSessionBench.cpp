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
#include <map>
#include <string>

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
void roundTrip(benchmark::State &state, const QString &code = QStringLiteral("invisible(1)"))
{
    Runner r;
    if (state.range(0) > 0)
        r.run(makeObjects(state.range(0)));
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = r.run(code);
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

// Commands that make, change or remove many objects, each run through the
// session as `cat(system.time(...))`: the round trip less the code's own
// time (printed by R) is the listing's share, what the kernel and the
// session add to describe the result.
void manyObjects(benchmark::State &state)
{
    struct Command {
        const char *name;
        QString code;
    };
    const Command commands[] = {
        {"create_10k",
         QStringLiteral("x <- lapply(1:10000, function(i) i); for (i in 1:10000) assign(paste0('v', i), i)")},
        {"create_10k_more", QStringLiteral("for (i in 1:10000) assign(paste0('w', i), i)")},
        {"change_10k", QStringLiteral("for (i in 1:10000) assign(paste0('w', i), i + 0.5)")},
        {"remove_20001", QStringLiteral("rm(list = ls())")},
    };
    LiveSession r;
    std::map<std::string, std::vector<double>> total, own;
    for (auto _ : state) {
        double all = 0;
        for (const Command &command : commands) {
            const QString wrapped = QStringLiteral("cat(system.time({%1}, gcFirst = FALSE)[['elapsed']], '\\n', sep = '')").arg(command.code);
            QString printed;
            bool done = false;
            QElapsedTimer timer;
            timer.start();
            r.session.enqueueExec(wrapped, ExecOrigin::system(), std::nullopt, 1, nullptr,
                                  [&](const ExecResult &result) {
                                      printed = result.output;
                                      done = true;
                                  });
            waitFor([&] { return done; });
            const double seconds = timer.nsecsElapsed() / 1e9;
            all += seconds;
            total[command.name].push_back(seconds);
            own[command.name].push_back(printed.trimmed().toDouble());
        }
        state.SetIterationTime(all);
    }
    for (const Command &command : commands) {
        const double t = median(total[command.name]);
        const double o = median(own[command.name]);
        state.counters[std::string(command.name) + "_ms"] = t * 1e3;
        state.counters[std::string(command.name) + "_code_ms"] = o * 1e3;
        state.counters[std::string(command.name) + "_listing_ms"] = (t - o) * 1e3;
    }
}

void BM_ManyObjects_RSession(benchmark::State &state) { manyObjects(state); }
void BM_RoundTrip_RSession(benchmark::State &state) { roundTrip<LiveSession>(state); }
void BM_RoundTrip_PlainR(benchmark::State &state) { roundTrip<PlainR>(state); }
// A line near the longest the session sends inline: R reading its input
// a byte at a time showed here.
const QString longLine = QStringLiteral("invisible('%1')").arg(QString(1900, u'x'));
void BM_LongLine_RSession(benchmark::State &state) { roundTrip<LiveSession>(state, longLine); }
void BM_LongLine_PlainR(benchmark::State &state) { roundTrip<PlainR>(state, longLine); }
void BM_MillionLines_RSession(benchmark::State &state) { millionLines<LiveSession>(state); }
void BM_MillionLines_PlainR(benchmark::State &state) { millionLines<PlainR>(state); }

} // namespace

BENCHMARK(BM_RoundTrip_RSession)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_RoundTrip_PlainR)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(10000);
BENCHMARK(BM_LongLine_RSession)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond)->Arg(0);
BENCHMARK(BM_LongLine_PlainR)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond)->Arg(0);
BENCHMARK(BM_ManyObjects_RSession)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionLines_RSession)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionLines_PlainR)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
