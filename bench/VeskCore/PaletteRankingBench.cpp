// One keystroke's ranking in the command palette at the sizes it meets: the
// command table, 10,000 R objects, the listing's 2000 files and 30,000 help
// topics in 30 packages. The reference scans the same names with a plain
// case-insensitive substring test, the least any ranking must do.
#include "Search/PaletteRanking.h"

#include <benchmark/benchmark.h>

using namespace vesk;

namespace {

// Built on the first call and shared by both benchmarks, so the ranking and the plain scan go over
// identical names.
const PaletteRanking::Sources &sources()
{
    static const PaletteRanking::Sources made = [] {
        PaletteRanking::Sources s;
        for (int i = 0; i < 27; ++i)
            s.commandTitles.append(QStringLiteral("Command number %1\u2026").arg(i));
        for (int i = 0; i < 10'000; ++i)
            s.objectNames.append(QStringLiteral("object_%1_value").arg(i));
        // Integer division puts 50 scripts in each of 40 folders: script_120.R lies in folder2.
        for (int i = 0; i < 2000; ++i)
            s.filePaths.append(QStringLiteral("/home/ann/projects/demo/R/folder%1/script_%2.R").arg(i / 50).arg(i));
        for (int p = 0; p < 30; ++p) {
            QStringList topics;
            for (int i = 0; i < 1000; ++i)
                topics.append(QStringLiteral("topic.%1.%2").arg(p).arg(i));
            // The same topic name in all 30 packages gives the query "df" an exact match 30 times
            // over, on top of the 1000 numbered topics in each.
            topics.append(QStringLiteral("df"));
            s.topics.insert(QStringLiteral("package%1").arg(p), topics);
        }
        return s;
    }();
    return made;
}

// The queries differ in how much they match. In the plain scan "d" hits 27 titles, 2000 paths and
// 30 topics, "df" just the 30 topics, "valu" all 10,000 objects, and the last two nothing; the
// last also holds a non-ASCII letter.
const char *const queries[] = {"d", "df", "valu", "zqx", "caf\u00e9"};

void BM_Rank(benchmark::State &state)
{
    const QString query = QString::fromUtf8(queries[state.range(0)]);
    state.SetLabel(queries[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(PaletteRanking::rank(query, sources()));
}
// The range includes both ends and indexes `queries`, so it must be changed here and for the plain
// scan when a query is added or removed.
BENCHMARK(BM_Rank)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_PlainScan(benchmark::State &state)
{
    const QString query = QString::fromUtf8(queries[state.range(0)]);
    state.SetLabel(queries[state.range(0)]);
    const PaletteRanking::Sources &s = sources();
    for (auto _ : state) {
        qsizetype hits = 0;
        for (const QString &name : s.commandTitles)
            hits += name.contains(query, Qt::CaseInsensitive);
        for (const QString &name : s.objectNames)
            hits += name.contains(query, Qt::CaseInsensitive);
        for (const QString &path : s.filePaths)
            hits += path.contains(query, Qt::CaseInsensitive);
        // Topics are tested by a case-sensitive prefix, unlike the substring test of the other
        // three lists.
        for (auto it = s.topics.cbegin(); it != s.topics.cend(); ++it) {
            for (const QString &topic : it.value())
                hits += topic.startsWith(query);
        }
        // Using the sum keeps the compiler from dropping the scans as dead code.
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_PlainScan)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

} // namespace
