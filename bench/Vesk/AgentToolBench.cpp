// A tool call's round trip through the official MCP client (node, the SDK
// among the npm test peers) to a conversation's tool set over the real R,
// next to `ping` on the same server in the same run: list_workspace with
// 10,000 objects in the global environment; get_data of 200 rows of a
// 10,000,000-row frame and read_console of 50 cells, beside the kernel's
// data request alone through RSession.
#include "BuildPaths.h"
#include "Agents/AgentProfile.h"
#include "Agents/AgentHub.h"
#include "Agents/AgentToolbox.h"
#include "App/Workspace.h"
#include "MCP/MCPServer.h"
#include "Preferences/Preferences.h"
#include "R/RArgument.h"
#include "BenchWait.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace vesk;

namespace {

using bench::waitFor;
// How long the benchmark waits for R's answers on a loaded machine before it gives up.
constexpr int waitLimitMs = 300000;

// A workspace of its own with R started, as a window has it.
struct LiveWorkspace {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath("preferences.json")};
    std::unique_ptr<Workspace> workspace;

    // False when R did not reach its first prompt.
    bool start()
    {
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath("History");
        workspace = std::make_unique<Workspace>(preferences, services);
        workspace->startR(false);
        return waitFor([&] { return workspace->session().status() == RSession::Status::idle(); }, waitLimitMs);
    }
};

// The Analyst's tools served over the workspace, as a conversation's launch
// serves them, each call timed from its handler's start to its answer: the
// server's share of a call, without HTTP.
struct ToolServer {
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().repeated(2);
    MCPServer server{"vesk", "0.1", QStringLiteral("Tools for the user's live R session in Vesk."), token};
    AgentToolbox toolbox;
    std::optional<Result<QString>> url;
    Workspace &workspace;
    QElapsedTimer clock;
    std::mutex timesLock;
    std::map<QString, std::vector<double>> handlerMs;

    explicit ToolServer(Workspace &workspace) : toolbox(nullptr, workspace.agents().context()), workspace(workspace)
    {
        clock.start();
        for (MCPTool tool : toolbox.tools(AgentProfile::analyst())) {
            tool.handler = [this, name = tool.name, inner = tool.handler](
                               const JSONValue &arguments, const MCPRequestContext &context, MCPToolCompletion done) {
                const qint64 start = clock.nsecsElapsed();
                inner(arguments, context, [this, name, start, done](MCPToolResult result) {
                    {
                        const std::lock_guard<std::mutex> hold(timesLock);
                        handlerMs[name].push_back((clock.nsecsElapsed() - start) / 1e6);
                    }
                    done(std::move(result));
                });
            };
            server.registerTool(tool);
        }
    }
    // The median handler time of a tool's calls so far, forgetting them.
    double takeHandlerMedian(const QString &name)
    {
        const std::lock_guard<std::mutex> hold(timesLock);
        std::vector<double> times = std::move(handlerMs[name]);
        handlerMs[name].clear();
        std::sort(times.begin(), times.end());
        return times.empty() ? 0 : times[times.size() / 2];
    }
    // False when the server did not start listening.
    bool start()
    {
        server.start(0, &workspace, [this](Result<QString> result) { url = std::move(result); });
        waitFor([&] { return url.has_value(); }, waitLimitMs);
        return url && url->has_value();
    }
};

void BM_ListWorkspaceRoundTrip(benchmark::State &state)
{
    LiveWorkspace live;
    if (!live.start()) {
        state.SkipWithError("R did not start");
        return;
    }
    Workspace &workspace = *live.workspace;
    // In a function, so that no loop variable joins the 10,000.
    workspace.run(QStringLiteral("invisible(lapply(seq_len(10000), function(i) "
                                 "assign(sprintf('v%05d', i), rnorm(5), envir = globalenv())))"),
                  ExecOrigin::system(), std::nullopt, 1);
    if (!waitFor([&] { return workspace.environment().objects().size() == 10000; }, waitLimitMs)) {
        state.SkipWithError("the listing did not arrive");
        return;
    }

    ToolServer tools(workspace);
    if (!tools.start()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const QString &token = tools.token;

    for (auto _ : state) {
        QProcess node;
        node.start("/usr/bin/node", {vesk::test::sourceDir() + QStringLiteral("/bench/Vesk/data/tool-round-trip.mjs"),
                                     tools.url->value(), token, QStringLiteral("list_workspace"), QStringLiteral("200")});
        waitFor([&] { return node.state() == QProcess::NotRunning; }, waitLimitMs);
        const JSONValue seen = JSONValue::parse(node.readAllStandardOutput().trimmed()).value_or(JSONValue());
        if (!seen["ping"].number()) {
            state.SkipWithError(node.readAllStandardError().toStdString().c_str());
            return;
        }
        state.SetIterationTime(*seen["tool"].number() / 1000);
        state.counters["ping_ms"] = *seen["ping"].number();
        state.counters["list_workspace_ms"] = *seen["tool"].number();
        state.counters["list_workspace_raw_ms"] = seen["raw"].number().value_or(0);
        state.counters["list_workspace_server_ms"] = tools.takeHandlerMedian(QStringLiteral("list_workspace"));
    }
    workspace.shutDown();
}

// The median of `count` kernel data requests through the session alone,
// asking what get_data asks.
double kernelDataMs(RSession &session, int count)
{
    QList<double> times;
    for (int i = 0; i < count; ++i) {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        session.request(QStringLiteral("data"), {RArgument("big")},
                        {{QStringLiteral("offset"), RArgument(0)},
                         {QStringLiteral("limit"), RArgument(200)},
                         {QStringLiteral("filter"), RArgument("")},
                         {QStringLiteral("reference"), RArgument(true)},
                         {QStringLiteral("exact"), RArgument(true)}},
                        nullptr, [&done](const Result<JSONValue> &) { done = true; });
        waitFor([&] { return done; }, waitLimitMs);
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void BM_ReadToolsRoundTrip(benchmark::State &state)
{
    LiveWorkspace live;
    if (!live.start()) {
        state.SkipWithError("R did not start");
        return;
    }
    Workspace &workspace = *live.workspace;
    bool made = false;
    workspace.run(QStringLiteral(
                      "set.seed(1); n <- as.numeric(Sys.getenv('VESK_BENCH_ROWS', '1e7'))\n"
                      "big <- data.frame(num = rnorm(n), int = sample.int(1e6, n, TRUE),\n"
                      "  fct = factor(sample(c('alpha', 'beta', 'gamma', 'delta'), n, TRUE)),\n"
                      "  txt = paste0('item', sample.int(1e5, n, TRUE)), date = as.Date('2000-01-01') + "
                      "sample.int(9000, n, TRUE),\n  lgl = sample(c(TRUE, FALSE, NA), n, TRUE))\nrm(n)\ninvisible(gc())"),
                  ExecOrigin::system(), std::nullopt, 1, [&made](const ExecResult &) { made = true; });
    waitFor([&] { return made; }, waitLimitMs);
    // Fifty console cells with some output each.
    int ran = 0;
    for (int i = 1; i <= 50; ++i)
        workspace.run(QStringLiteral("print(summary(c(%1, 2, 3)))").arg(i), ExecOrigin::console(), std::nullopt, 1,
                      [&ran](const ExecResult &) { ++ran; });
    waitFor([&] { return ran == 50; }, waitLimitMs);

    ToolServer tools(workspace);
    if (!tools.start()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const QString &token = tools.token;
    const auto roundTrip = [&](const QString &tool, const QString &arguments) -> std::optional<JSONValue> {
        QProcess node;
        node.start("/usr/bin/node", {vesk::test::sourceDir() + QStringLiteral("/bench/Vesk/data/tool-round-trip.mjs"),
                                     tools.url->value(), token, tool, QStringLiteral("50"), arguments});
        waitFor([&] { return node.state() == QProcess::NotRunning; }, waitLimitMs);
        const JSONValue seen = JSONValue::parse(node.readAllStandardOutput().trimmed()).value_or(JSONValue());
        if (!seen["ping"].number()) {
            state.SkipWithError(node.readAllStandardError().toStdString().c_str());
            return std::nullopt;
        }
        return seen;
    };

    for (auto _ : state) {
        const std::optional<JSONValue> data =
            roundTrip(QStringLiteral("get_data"), QStringLiteral(R"({"expression":"big","limit":200})"));
        const std::optional<JSONValue> console =
            roundTrip(QStringLiteral("read_console"), QStringLiteral(R"({"cells":50})"));
        if (!data || !console)
            return;
        state.SetIterationTime(*(*data)["tool"].number() / 1000);
        state.counters["get_data_ms"] = *(*data)["tool"].number();
        state.counters["get_data_raw_ms"] = (*data)["raw"].number().value_or(0);
        state.counters["get_data_server_ms"] = tools.takeHandlerMedian(QStringLiteral("get_data"));
        state.counters["kernel_data_ms"] = kernelDataMs(workspace.session(), 50);
        state.counters["read_console_ms"] = *(*console)["tool"].number();
        state.counters["ping_ms"] = *(*data)["ping"].number();
    }
    workspace.shutDown();
}

} // namespace

BENCHMARK(BM_ReadToolsRoundTrip)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListWorkspaceRoundTrip)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
