#include "BenchMain.h"

#include <QStandardPaths>

#ifdef VESK_BENCH_WIDGETS
#include "Views/Web/WebEngineSetup.h"

#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <benchmark/benchmark.h>

#include <csignal>

namespace vesk::bench {

namespace {

Program &program()
{
    static Program set;
    return set;
}

} // namespace

bool setProgram(Program made)
{
    program() = std::move(made);
    return true;
}

} // namespace vesk::bench

int main(int argc, char **argv)
{
    using vesk::bench::program;
    std::signal(SIGPIPE, SIG_IGN);
    if (program().early) {
        if (const int status = program().early(argc, argv); status >= 0)
            return status;
    }
    // A benchmark never reads or writes the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
#ifdef VESK_BENCH_WIDGETS
    // Offscreen unless the run names a platform: the real window with
    // QT_QPA_PLATFORM=xcb under xvfb-run and a window manager.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the application starts: web views need it before the application.
    vesk::WebEngineSetup::prepare();
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (program().before)
        program().before();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (program().after)
        program().after();
    return 0;
}
