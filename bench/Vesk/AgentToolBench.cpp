// A tool call's round trip through the official MCP client (node, the SDK
// among the npm test peers) to a conversation's tool set over the real R,
// next to `ping` on the same server in the same run: list_workspace with
// 10,000 objects in the global environment.
#include "Agents/AgentProfile.h"
#include "Agents/AgentToolbox.h"
#include "App/Workspace.h"
#include "MCP/MCPServer.h"
#include "Preferences/Preferences.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>

using namespace vesk;

namespace {

bool waitFor(const std::function<bool()> &done, int timeoutMs = 300000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void BM_ListWorkspaceRoundTrip(benchmark::State &state)
{
    QTemporaryDir folder;
    Preferences preferences(folder.filePath("preferences.json"));
    preferences.registerDefaults();
    Workspace::Services services;
    services.historyFolder = folder.filePath("History");
    Workspace workspace(preferences, services);
    workspace.startR(false);
    if (!waitFor([&] { return workspace.session().status() == RSession::Status::idle(); })) {
        state.SkipWithError("R did not start");
        return;
    }
    // In a function, so that no loop variable joins the 10,000.
    workspace.run(QStringLiteral("invisible(lapply(seq_len(10000), function(i) "
                                 "assign(sprintf('v%05d', i), rnorm(5), envir = globalenv())))"),
                  ExecOrigin::system(), std::nullopt, 1);
    if (!waitFor([&] { return workspace.environment().size() == 10000; })) {
        state.SkipWithError("the listing did not arrive");
        return;
    }

    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().repeated(2);
    MCPServer server("vesk", "0.1", QStringLiteral("Tools for the user's live R session in Vesk."), token);
    AgentToolbox toolbox(nullptr, &workspace);
    for (const MCPTool &tool : toolbox.tools(AgentProfile::analyst()))
        server.registerTool(tool);
    std::optional<Result<QString>> url;
    server.start(0, &workspace, [&url](Result<QString> result) { url = std::move(result); });
    waitFor([&] { return url.has_value(); });
    if (!url || !url->has_value()) {
        state.SkipWithError("the server did not start");
        return;
    }

    for (auto _ : state) {
        QProcess node;
        node.start("/usr/bin/node", {QStringLiteral(VESK_SOURCE_DIR "/bench/Vesk/data/tool-round-trip.mjs"),
                                     url->value(), token, QStringLiteral("list_workspace"), QStringLiteral("200")});
        waitFor([&] { return node.state() == QProcess::NotRunning; });
        const JSONValue seen = JSONValue::parse(node.readAllStandardOutput().trimmed()).value_or(JSONValue());
        if (!seen["ping"].number()) {
            state.SkipWithError(node.readAllStandardError().toStdString().c_str());
            return;
        }
        state.SetIterationTime(*seen["tool"].number() / 1000);
        state.counters["ping_ms"] = *seen["ping"].number();
        state.counters["list_workspace_ms"] = *seen["tool"].number();
    }
    workspace.shutDown();
}

} // namespace

BENCHMARK(BM_ListWorkspaceRoundTrip)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
