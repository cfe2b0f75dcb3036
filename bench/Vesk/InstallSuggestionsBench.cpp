// One keystroke's suggestions in the install sheet over a repository index
// of 21,000 names, which the sheet filters whole each time, next to a plain
// case-insensitive prefix scan of the same names.
#include "Panes/InstallPackageNames.h"

#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

using namespace vesk;

namespace {

// Names shaped like CRAN's: letters, digits and dots, mixed case.
const QStringList &index()
{
    static const QStringList names = [] {
        QStringList out;
        QRandomGenerator random(7);
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.");
        for (int i = 0; i < 21000; ++i) {
            QString name(QLatin1Char('a' + char(random.bounded(26))));
            const int length = 2 + int(random.bounded(10));
            for (int j = 0; j < length; ++j)
                name += letters[int(random.bounded(letters.size()))];
            out.append(name);
        }
        // Some names that a query finds.
        for (const char *name : {"ggplot2", "ggally", "GGrepel", "ggthemes", "dplyr", "data.table"})
            out.append(QString::fromLatin1(name));
        return out;
    }();
    return names;
}

const char *queries[] = {"gg", "ggplo"};

void Suggestions(benchmark::State &state)
{
    const QString query = QString::fromLatin1(queries[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(InstallPackageNames::suggestions(index(), query));
    state.SetLabel(query.toStdString());
}

void PlainPrefixScan(benchmark::State &state)
{
    const QString query = QString::fromLatin1(queries[state.range(0)]);
    for (auto _ : state) {
        QStringList matches;
        for (const QString &name : index()) {
            if (name.startsWith(query, Qt::CaseInsensitive))
                matches.append(name);
        }
        benchmark::DoNotOptimize(matches);
    }
    state.SetLabel(query.toStdString());
}

} // namespace

BENCHMARK(Suggestions)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainPrefixScan)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
