// The Workspace tab with 10,000 objects: the object list's share of a
// command that changed one object (the model's update and the repaint of
// the rows in view), next to a plain tree view over a standard model
// changing one item's text; and the object map's rebuild over the same
// objects, half of them in chains, after one changed and on first sight.
// Then the whole window over the real R: the longest stretch of main-thread
// work (the gap between two ticks of a 5 ms timer) while a command creates,
// changes or removes 10,000 objects, from the command sent to the
// Workspace tab and the console showing the outcome. Widgets run on the
// offscreen platform unless QT_QPA_PLATFORM names another (xcb under
// xvfb-run for the real window); the window's rows need R at /usr/bin/R.
#include "App/WindowLifecycle.h"
#include "StallWatch.h"
#include "App/Workspace.h"
#include "App/WorkspaceRegistry.h"
#include "Console/ConsoleModel.h"
#include "Preferences/Preferences.h"
#include "R/ExecOrigin.h"
#include "R/REnvChange.h"
#include "R/RSession.h"
#include "Views/Window/WorkspaceWindow.h"
#include "Views/FlowRows.h"
#include "Views/Navigator/MapNodeSizes.h"
#include "Views/Navigator/WorkspaceMapGraph.h"
#include "Views/Navigator/WorkspaceObjectDelegate.h"
#include "Views/Navigator/WorkspaceObjectModel.h"
#include "BenchMain.h"
#include "BenchWait.h"

#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

using namespace vesk;
using vesk::bench::StallWatch;

namespace {

using bench::waitFor;

constexpr int objectCount = 10000;

REnvObject value(int i, const QString &summary)
{
    REnvObject object;
    object.name = QStringLiteral("v%1").arg(i, 5, 10, QLatin1Char('0'));
    object.kind = REnvObject::Kind::Value;
    object.classes = {QStringLiteral("numeric")};
    object.type = QStringLiteral("double");
    object.summary = summary;
    // Half of them in chains of ten.
    if (i < objectCount / 2 && i % 10)
        object.from = QStringList{QStringLiteral("v%1").arg(i - 1, 5, 10, QLatin1Char('0'))};
    return object;
}

QList<REnvObject> listing()
{
    QList<REnvObject> out;
    for (int i = 0; i < objectCount; ++i)
        out.append(value(i, QStringLiteral("0.1 0.2 0.3 0.4 0.5")));
    return out;
}

QTreeView *shown(QTreeView *view)
{
    view->setHeaderHidden(true);
    view->resize(280, 700);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

void BM_ObjectList_OneChange(benchmark::State &state)
{
    QList<REnvObject> environment = listing();
    WorkspaceObjectModel model;
    model.reset(environment, QString());
    QTreeView view;
    view.setModel(&model);
    view.setItemDelegate(new WorkspaceObjectDelegate(&view));
    view.setRootIsDecorated(false);
    view.expandAll();
    shown(&view);
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    int round = 0;
    for (auto _ : state) {
        // A row in view changes, as after `v00003 <- …`.
        const REnvObject before = environment[3];
        REnvObject after = value(3, QString::number(++round));
        environment[3] = after;
        model.apply(environment, {REnvChange{before, after, 3}});
        view.viewport()->repaint();
    }
    if (resets)
        state.SkipWithError("the model was reset");
}

void BM_PlainTree_OneChange(benchmark::State &state)
{
    QStandardItemModel model;
    QStandardItem *root = model.invisibleRootItem();
    for (int i = 0; i < objectCount; ++i)
        root->appendRow(new QStandardItem(QStringLiteral("v%1").arg(i)));
    QTreeView view;
    view.setModel(&model);
    shown(&view);
    int round = 0;
    for (auto _ : state) {
        model.item(3)->setText(QString::number(++round));
        view.viewport()->repaint();
    }
}

// What the map's rebuild does: the graph, every node measured, the bands
// arranged into rows.
int rebuildMap(const QList<REnvObject> &environment, MapNodeSizes &sizes)
{
    const WorkspaceMapGraph graph(WorkspaceMapGraph::visibleObjects(environment, QString()));
    int height = 0;
    for (const QList<REnvObject> &layer : graph.layers) {
        QList<QSize> measured;
        measured.reserve(layer.size());
        for (const REnvObject &object : layer)
            measured.append(sizes.size(object, false));
        height += FlowRows::height(FlowRows::arrange(measured, 250, 8), 8);
    }
    QList<QSize> measured;
    measured.reserve(graph.unconnected.size());
    for (const REnvObject &object : graph.unconnected)
        measured.append(sizes.size(object, true));
    height += FlowRows::height(FlowRows::arrange(measured, 250, 6), 6);
    sizes.trim(environment.size());
    return height;
}

// After a command that changed one object, as the map sees it: the widths
// of the other objects' texts are kept from the last rebuild.
void BM_ObjectMap_Rebuild(benchmark::State &state)
{
    QList<REnvObject> environment = listing();
    MapNodeSizes sizes;
    rebuildMap(environment, sizes);
    int round = 0;
    for (auto _ : state) {
        ++round;
        REnvObject changed = value(3, QString::number(round));
        changed.name = QStringLiteral("renamed%1").arg(round);
        environment[3] = changed;
        benchmark::DoNotOptimize(rebuildMap(environment, sizes));
    }
}

// The first look at the map: every text measured.
void BM_ObjectMap_FirstBuild(benchmark::State &state)
{
    const QList<REnvObject> environment = listing();
    for (auto _ : state) {
        MapNodeSizes sizes;
        benchmark::DoNotOptimize(rebuildMap(environment, sizes));
    }
}

// A window as the application opens it, over the real R, its Workspace tab
// shown.
struct LiveWindow {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    WorkspaceRegistry registry;
    WindowLifecycle lifecycle;
    std::unique_ptr<WorkspaceWindow> window;

    LiveWindow()
    {
        QStandardPaths::setTestModeEnabled(true);
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        services.registry = &registry;
        window = std::make_unique<WorkspaceWindow>(preferences, services, lifecycle);
        window->resize(WorkspaceWindow::defaultSize);
        window->show();
        workspace().viewState().setNavigatorTab(NavigatorTab::Workspace);
        waitFor([this] { return window->hasStarted() && workspace().session().status() == RSession::Status::idle(); });
    }
    Workspace &workspace() { return window->workspace(); }
    // Runs `code` as typed in the console; the longest stall from sending
    // it to the environment holding `objects` with R idle and the console
    // settled, in milliseconds.
    double stall(const QString &code, qsizetype objects)
    {
        Workspace &w = workspace();
        StallWatch watch;
        w.run(code, ExecOrigin::console(), std::nullopt, 1);
        waitFor([&] {
            return w.environment().objects().size() == objects && w.session().status() == RSession::Status::idle();
        });
        // What was posted for later turns runs too.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return watch.longest;
    }
};

std::unique_ptr<LiveWindow> &liveWindowSlot()
{
    static std::unique_ptr<LiveWindow> instance;
    return instance;
}

LiveWindow &liveWindow()
{
    if (!liveWindowSlot())
        liveWindowSlot() = std::make_unique<LiveWindow>();
    return *liveWindowSlot();
}

// Each round creates 10,000 objects, changes each of them, and removes them
// again; the counters give the longest stall of each step over the rounds.
void BM_Window_TenThousandObjects(benchmark::State &state)
{
    LiveWindow &live = liveWindow();
    std::vector<double> create, change, remove;
    for (auto _ : state) {
        create.push_back(live.stall(QStringLiteral("local(for (i in 1:10000) assign(sprintf('v%05d', i), i, envir = globalenv()))"), 10000));
        change.push_back(live.stall(QStringLiteral("local(for (i in 1:10000) assign(sprintf('v%05d', i), -i, envir = globalenv()))"), 10000));
        remove.push_back(live.stall(QStringLiteral("rm(list = ls())"), 0));
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["create_stall_ms"] = median(create);
    state.counters["change_stall_ms"] = median(change);
    state.counters["remove_stall_ms"] = median(remove);
    state.counters["worst_stall_ms"] =
        std::max({*std::max_element(create.begin(), create.end()), *std::max_element(change.begin(), change.end()),
                  *std::max_element(remove.begin(), remove.end())});
}

} // namespace

BENCHMARK(BM_ObjectList_OneChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTree_OneChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectMap_Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectMap_FirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_TenThousandObjects)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window and its R go before the application object: left to the
// static's destructor after main(), the window was torn down with no
// application left and crashed the exit.
[[maybe_unused]] static const bool programSet = vesk::bench::setProgram({.after = [] { liveWindowSlot().reset(); }});
