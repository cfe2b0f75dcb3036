// Data view requests on a data frame of 10,000,000 rows and 6 columns
// through RSession and the real R, next to the same work done by plain R
// in the same session (timed inside R): the first page, the first page
// sorted by a number column, a sorted page past the first rows and the
// one after it, a filter, and the
// first page again after a state event; and the profile of each column
// class next to table() of the same column. Run with R installed (/usr/bin/R);
// VESK_BENCH_ROWS sets another row count for a quick run.
#include "BigFrameR.h"
#include "Data/RDataSource.h"
#include "R/RSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <optional>

using namespace vesk;

namespace {

using bench::waitFor;

using Live = bench::BigFrameR;

// Records each iteration's seconds and reports their median, which a
// stall of the loaded machine does not move.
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

Live &live()
{
    static Live instance;
    return instance;
}

const DataQuery firstPage(0, 200, std::nullopt, false, QString());
const DataQuery firstSorted(0, 200, 0, false, QString());
// Past the first rows a sort shows from its sampled threshold: these need
// the whole order.
const DataQuery deepSorted(5000000, 200, 0, false, QString());
const DataQuery nextSorted(5000200, 200, 0, false, QString());

void BM_RoundTrip_Request(benchmark::State &state)
{
    timed(state, [] {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        live().session.request(QStringLiteral("setDebugOnError"), {RArgument(false)}, {}, nullptr,
                               [&done](const Result<JSONValue> &) { done = true; });
        waitFor([&] { return done; });
        return timer.nsecsElapsed() / 1e9;
    });
}

void BM_FirstPage_Session(benchmark::State &state)
{
    timed(state, [] { return live().page(live().freshAlias(), firstPage); });
}

void BM_KeptPage_Session(benchmark::State &state)
{
    live().page(QStringLiteral("big"), firstPage);
    timed(state, [] { return live().page(QStringLiteral("big"), firstPage); });
}

void BM_FirstPage_PlainR_head(benchmark::State &state)
{
    timed(state, [] { return live().timedInR(QStringLiteral("head(big, 200)")); });
}

void BM_FirstSortedPage_Session(benchmark::State &state)
{
    timed(state, [] { return live().page(live().freshAlias(), firstSorted); });
}

void BM_DeepSortedPage_Session(benchmark::State &state)
{
    timed(state, [] { return live().page(live().freshAlias(), deepSorted); });
}

void BM_FirstSortedPage_PlainR_order(benchmark::State &state)
{
    timed(state, [] { return 
            live().timedInR(QStringLiteral("{ o <- order(big$num, method = 'radix'); big[o[1:200], ] }")); });
}

void BM_NextSortedPage_Session(benchmark::State &state)
{
    live().page(QStringLiteral("big"), deepSorted);
    timed(state, [] { return live().page(QStringLiteral("big"), nextSorted); });
}

void BM_NextSortedPage_PlainR_index(benchmark::State &state)
{
    live().run(QStringLiteral("o <- order(big$num, method = 'radix')"));
    timed(state, [] { return live().timedInR(QStringLiteral("big[o[5000201:5000400], ]")); });
}

// A new filter text each time, so nothing is kept from before: it can be
// in the text, factor and date columns and in none of the others.
void BM_Filter_Session(benchmark::State &state)
{
    int n = 0;
    timed(state, [&n] {
        const QString filter = QStringLiteral("item%1").arg(11 + 7 * n++);
        return live().page(QStringLiteral("big"), DataQuery(0, 200, std::nullopt, false, filter));
    });
}

void BM_Filter_PlainR_match(benchmark::State &state)
{
    int n = 0;
    timed(state, [&n] {
        const QString filter = QStringLiteral("item%1").arg(11 + 7 * n++);
        return live().timedInR(
            QStringLiteral("{ f <- '%1'; keep <- grepl(f, tolower(big$txt), fixed = TRUE) |\n"
                           "  grepl(f, tolower(as.character(big$fct)), fixed = TRUE) |\n"
                           "  grepl(f, format(big$date), fixed = TRUE); big[which(keep)[1:200], ] }")
                .arg(filter));
    });
}

// Every command ends with a state event, after which each open view asks
// for its visible page again.
void BM_ReloadAfterState_Session(benchmark::State &state)
{
    live().page(QStringLiteral("big"), firstSorted);
    timed(state, [] {
        live().run(QStringLiteral("x <- 1"));
        return live().page(QStringLiteral("big"), firstSorted);
    });
}

void BM_ReloadAfterState_PlainR_index(benchmark::State &state)
{
    live().run(QStringLiteral("o <- order(big$num, method = 'radix')"));
    timed(state, [] { return live().timedInR(QStringLiteral("big[o[1:200], ]")); });
}

// One column's profile through the session, nothing kept from before.
void profileColumn(benchmark::State &state, int column)
{
    timed(state, [column] {
        const QString name = live().freshAlias();
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        live().session.request(QStringLiteral("profile"), {RArgument(name), RArgument(column)}, {}, nullptr,
                               [&done](const Result<JSONValue> &reply) {
                                   if (!reply)
                                       qFatal("no profile: %s", qPrintable(reply.error().message));
                                   done = true;
                               });
        waitFor([&] { return done; });
        return timer.nsecsElapsed() / 1e9;
    });
}

void tableColumn(benchmark::State &state, const char *column)
{
    timed(state, [column] { return live().timedInR(QStringLiteral("table(big$%1)").arg(QLatin1String(column))); });
}

void BM_Profile_Numeric_Session(benchmark::State &state) { profileColumn(state, 1); }
void BM_Profile_Numeric_PlainR_table(benchmark::State &state) { tableColumn(state, "num"); }
void BM_Profile_Integer_Session(benchmark::State &state) { profileColumn(state, 2); }
void BM_Profile_Integer_PlainR_table(benchmark::State &state) { tableColumn(state, "int"); }
void BM_Profile_Factor_Session(benchmark::State &state) { profileColumn(state, 3); }
void BM_Profile_Factor_PlainR_table(benchmark::State &state) { tableColumn(state, "fct"); }
void BM_Profile_Character_Session(benchmark::State &state) { profileColumn(state, 4); }
void BM_Profile_Character_PlainR_table(benchmark::State &state) { tableColumn(state, "txt"); }
void BM_Profile_Date_Session(benchmark::State &state) { profileColumn(state, 5); }
void BM_Profile_Date_PlainR_table(benchmark::State &state) { tableColumn(state, "date"); }
void BM_Profile_Logical_Session(benchmark::State &state) { profileColumn(state, 6); }
void BM_Profile_Logical_PlainR_table(benchmark::State &state) { tableColumn(state, "lgl"); }

} // namespace

BENCHMARK(BM_RoundTrip_Request)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstPage_Session)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeptPage_Session)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage_PlainR_head)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSortedPage_Session)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepSortedPage_Session)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSortedPage_PlainR_order)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextSortedPage_Session)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextSortedPage_PlainR_index)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_Session)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_PlainR_match)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadAfterState_Session)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadAfterState_PlainR_index)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Numeric_Session)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Numeric_PlainR_table)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Integer_Session)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Integer_PlainR_table)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Factor_Session)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Factor_PlainR_table)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Character_Session)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Character_PlainR_table)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Date_Session)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Date_PlainR_table)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Logical_Session)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Logical_PlainR_table)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
