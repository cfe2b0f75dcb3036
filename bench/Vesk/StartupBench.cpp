// From starting `vesk` on a project to its window shown with R ready, next
// to plain R started with the same options in the same folder until its
// first prompt. `vesk` runs offscreen and quits by itself once R is ready
// (VESK_EXIT_WHEN_READY). Both sides run twice: with HOME as it is (the
// machine's own shell start-up files) and with an empty HOME. Vesk's trace
// (VESK_STARTUP_TRACE) gives the median time of each step. Run with R
// installed (/usr/bin/R) and `vesk` built next to the benchmarks.
#include "R/RProcess.h"
#include "BenchWait.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

using namespace vesk;

namespace {

using bench::waitFor;

// A small project: two scripts and nothing R reads at start-up.
struct Project {
    QTemporaryDir folder;
    Project()
    {
        for (const char *name : {"analysis.R", "helpers.R"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            file.open(QIODevice::WriteOnly);
            file.write("x <- rnorm(100)\nsummary(x)\n");
        }
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The steps of one traced start, in milliseconds since `vesk` began; the
// first time each step is named.
void readTrace(const QByteArray &trace, std::map<std::string, std::vector<double>> &steps)
{
    static const QRegularExpression line(QStringLiteral("^vesk startup +(\\d+) ms  (.+)$"),
                                         QRegularExpression::MultilineOption);
    std::map<std::string, double> seen;
    for (auto it = line.globalMatch(QString::fromUtf8(trace)); it.hasNext();) {
        const auto match = it.next();
        const std::string step = match.captured(2).trimmed().toStdString();
        if (!seen.count(step))
            seen[step] = match.captured(1).toDouble();
    }
    for (const auto &[step, ms] : seen)
        steps[step].push_back(ms);
}

void startVesk(benchmark::State &state, bool emptyHome)
{
    const QString vesk = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/Vesk/vesk");
    Project project;
    QTemporaryDir home;
    QTemporaryDir emptyFolder;
    std::vector<double> times;
    std::map<std::string, std::vector<double>> steps;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VESK_EXIT_WHEN_READY"), QStringLiteral("1"));
        env.insert(QStringLiteral("VESK_STARTUP_TRACE"), QStringLiteral("1"));
        if (emptyHome)
            env.insert(QStringLiteral("HOME"), emptyFolder.path());
        // A fresh user: no preferences, no restored session, no other Vesk.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        QDir().mkpath(home.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        process.setProcessEnvironment(env);
        QByteArray out;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { out += process.readAllStandardOutput(); });
        QElapsedTimer timer;
        timer.start();
        process.start(vesk, {project.folder.path()});
        waitFor([&] { return out.contains('\n') || process.state() == QProcess::NotRunning; });
        const double seconds = timer.nsecsElapsed() / 1e9;
        process.waitForFinished(10000);
        readTrace(process.readAllStandardError(), steps);
        if (!out.contains('\n')) {
            state.SkipWithError("vesk did not report R ready");
            return;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["median_ms"] = median(times) * 1e3;
    for (const auto &[step, ms] : steps) {
        std::string name = step;
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name] = median(ms);
    }
}

void startPlainR(benchmark::State &state, bool emptyHome)
{
    Project project;
    QTemporaryDir emptyFolder;
    std::vector<double> times;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment env = RProcess::environment();
        if (emptyHome)
            env.insert(QStringLiteral("HOME"), emptyFolder.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(project.folder.path());
        QByteArray out;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { out += process.readAllStandardOutput(); });
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral("/usr/bin/R"), RProcess::arguments(true));
        waitFor([&] { return out.contains("> ") || process.state() == QProcess::NotRunning; });
        const double seconds = timer.nsecsElapsed() / 1e9;
        process.write("q('no')\n");
        process.waitForFinished(5000);
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["median_ms"] = median(times) * 1e3;
}

void BM_Startup_Vesk(benchmark::State &state) { startVesk(state, false); }
void BM_Startup_PlainR(benchmark::State &state) { startPlainR(state, false); }
void BM_Startup_Vesk_EmptyHome(benchmark::State &state) { startVesk(state, true); }
void BM_Startup_PlainR_EmptyHome(benchmark::State &state) { startPlainR(state, true); }

} // namespace

BENCHMARK(BM_Startup_Vesk)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_PlainR)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_Vesk_EmptyHome)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_PlainR_EmptyHome)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
