// The Workspace tab with 10,000 objects: the object list's share of a
// command that changed one object (the model's update and the repaint of
// the rows in view), next to a plain tree view over a standard model
// changing one item's text; and the object map's rebuild over the same
// objects, half of them in chains. Widgets run on the offscreen platform.
#include "R/REnvChange.h"
#include "Views/FlowRows.h"
#include "Views/Navigator/WorkspaceMapCanvas.h"
#include "Views/Navigator/WorkspaceMapGraph.h"
#include "Views/Navigator/WorkspaceObjectDelegate.h"
#include "Views/Navigator/WorkspaceObjectModel.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

using namespace vesk;

namespace {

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

void BM_ObjectMap_Rebuild(benchmark::State &state)
{
    const QList<REnvObject> environment = listing();
    for (auto _ : state) {
        // What a rebuild does: the graph, every node measured, the bands
        // arranged into rows.
        const WorkspaceMapGraph graph(WorkspaceMapGraph::visibleObjects(environment, QString()));
        int height = 0;
        for (const QList<REnvObject> &layer : graph.layers) {
            QList<QSize> sizes;
            for (const REnvObject &object : layer)
                sizes.append(WorkspaceMapCanvas::measure(object, false));
            height += FlowRows::height(FlowRows::arrange(sizes, 250, 8), 8);
        }
        QList<QSize> sizes;
        for (const REnvObject &object : graph.unconnected)
            sizes.append(WorkspaceMapCanvas::measure(object, true));
        height += FlowRows::height(FlowRows::arrange(sizes, 250, 6), 6);
        benchmark::DoNotOptimize(height);
    }
}

} // namespace

BENCHMARK(BM_ObjectList_OneChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTree_OneChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectMap_Rebuild)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
