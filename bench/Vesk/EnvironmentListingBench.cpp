// The application's share of one environment state with 10,000 objects:
// a command that changed one object, as the kernel now sends it (decoding
// the changes, applying them to the session's and the workspace's
// listings, the change chips), next to the whole listing it used to send
// (decoding it, comparing it with the one held, the chips by comparing
// the two listings).
#include "Console/WorkspaceChange.h"
#include "R/REnvDelta.h"
#include "R/RSessionState.h"

#include <benchmark/benchmark.h>

using namespace vesk;

namespace {

constexpr int objectCount = 10000;

QByteArray objectJson(int i, const char *summary)
{
    return QStringLiteral(R"({"name":"v%1","kind":"value","class":["numeric"],"type":"double","size":96,)"
                          R"("length":5,"summary":"%2"})")
        .arg(i, 5, 10, QLatin1Char('0'))
        .arg(QLatin1String(summary))
        .toUtf8();
}

QByteArray wholeState(const char *changedSummary)
{
    QByteArray env;
    for (int i = 0; i < objectCount; ++i) {
        if (i)
            env += ',';
        env += objectJson(i, i == 5000 ? changedSummary : "0.1 0.2 0.3 0.4 0.5");
    }
    return R"({"wd":"/home/user","attached":["stats","graphics","utils","methods","base"],"loaded":["base"],"env":[)" + env +
        "]}";
}

QByteArray changedState()
{
    return R"({"wd":"/home/user","attached":["stats","graphics","utils","methods","base"],"loaded":["base"],)"
           R"("revision":2,"base":1,"count":10000,"changed":[)" +
        objectJson(5000, "9 9 9 9 9") + R"(],"at":[5000],"removed":[]})";
}

QList<REnvObject> listing()
{
    return RSessionState::fromJson(*JSONValue::parse(wholeState("0.1 0.2 0.3 0.4 0.5"))).value().env;
}

void BM_OneChange_Changes(benchmark::State &state)
{
    const QByteArray text = changedState();
    QList<REnvObject> session = listing();
    QList<REnvObject> workspace = session;
    workspace.detach();
    for (auto _ : state) {
        REnvDelta delta = REnvDelta::fromJson(*JSONValue::parse(text)).value();
        Result<QList<REnvChange>> changes = delta.applyTo(session);
        benchmark::DoNotOptimize(REnvChange::apply(workspace, *changes));
        benchmark::DoNotOptimize(WorkspaceChange::diff(*changes));
    }
}

void BM_OneChange_WholeListing(benchmark::State &state)
{
    const QByteArray text = wholeState("9 9 9 9 9");
    const QList<REnvObject> held = listing();
    for (auto _ : state) {
        RSessionState decoded = RSessionState::fromJson(*JSONValue::parse(text)).value();
        benchmark::DoNotOptimize(WorkspaceChange::diff(held, decoded.env));
        benchmark::DoNotOptimize(held == decoded.env);
    }
}

} // namespace

BENCHMARK(BM_OneChange_Changes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneChange_WholeListing)->Unit(benchmark::kMillisecond);
