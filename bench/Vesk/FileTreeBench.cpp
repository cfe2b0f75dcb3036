// The file tree over 100,000 files in 5,000 folders made in a temporary
// folder: the first level after setRoot, every folder opened as its listing
// arrives until all 105,000 rows are in the list (with the longest stall of
// the event loop), a file made by another process in a deep open folder
// until its row is in the list, one filter keystroke over all listings, and
// the resident memory and watches with everything open; and a filter typed
// over the same tree with no folder opened, which reads the whole tree in
// the background, until its last row is in (with the longest stall), for a
// name of 100 folders and for one of 55,000 files, and a second filter
// after a file was made in a folder never opened. `find` listing the same
// tree is the reference. Widgets are not involved: the list's model is.
#include "Panes/FileListModel.h"
#include "Panes/FileTreeModel.h"
#include "BenchWait.h"
#include "StallWatch.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using namespace vesk;

namespace {

using bench::waitFor;

constexpr int topFolders = 100, subFolders = 50, filesPerFolder = 20;

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

const QString &tree()
{
    static QTemporaryDir dir;
    static const QString root = [] {
        for (int top = 0; top < topFolders; ++top) {
            for (int sub = 0; sub < subFolders; ++sub) {
                const QString folder = dir.path() + QStringLiteral("/project%1/part%2").arg(top).arg(sub);
                QDir().mkpath(folder);
                for (int file = 0; file < filesPerFolder; ++file)
                    QFile(folder + QStringLiteral("/analysis_%1.R").arg(file)).open(QIODevice::WriteOnly);
            }
        }
        return dir.path();
    }();
    return root;
}

void BM_FileTree(benchmark::State &state)
{
    const QString root = tree();
    for (auto _ : state) {
        FileTreeModel model;
        FileListModel list(model);
        QElapsedTimer timer;
        timer.start();
        model.setRoot(root);
        waitFor([&] { return list.rowCount() == topFolders; });
        const double firstLevel = timer.nsecsElapsed() / 1e6;

        // Every folder opens as its listing arrives.
        QObject::connect(&model, &FileTreeModel::listingChanged, &model, [&](const QString &folder) {
            for (const FileItem &item : model.listings().value(folder)) {
                if (item.isDirectory && !model.isExpanded(item.path))
                    model.setExpanded(item.path, true);
            }
        });
        timer.restart();
        bench::StallWatch watch;
        for (const FileItem &item : model.listings().value(model.root().value()))
            model.setExpanded(item.path, true);
        const int all = topFolders + topFolders * subFolders * (1 + filesPerFolder);
        waitFor([&] { return list.rowCount() == all; });
        const double expanded = timer.nsecsElapsed() / 1e6;
        // The turn that ended the wait counts too.
        const double stall = watch.untilNow();

        const QString deep = root + QStringLiteral("/project77/part33");
        timer.restart();
        QProcess::execute(QStringLiteral("touch"), {deep + QStringLiteral("/new_file.R")});
        waitFor([&] { return list.indexOf(deep + QStringLiteral("/new_file.R")) >= 0; });
        const double change = timer.nsecsElapsed() / 1e6;

        timer.restart();
        list.setFilter(QStringLiteral("analysis_1"));
        const double keystroke = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(expanded / 1000);
        state.counters["first_level_ms"] = firstLevel;
        state.counters["all_expanded_ms"] = expanded;
        state.counters["longest_stall_ms"] = stall;
        state.counters["change_in_view_ms"] = change;
        state.counters["filter_keystroke_ms"] = keystroke;
        state.counters["filtered_rows"] = list.rowCount();
        state.counters["rss_MB"] = residentMB();
        state.counters["watches"] = double(model.watchedFolders().size());
        list.setFilter(QString());
        QProcess::execute(QStringLiteral("rm"), {deep + QStringLiteral("/new_file.R")});
    }
}

// Typed into the filter of a tree just rooted, nothing opened: the rows
// come as the tree reads its folders in the background.
void filterUnopened(benchmark::State &state, const QString &filter, int expectedRows)
{
    const QString root = tree();
    for (auto _ : state) {
        FileTreeModel model;
        FileListModel list(model);
        model.setRoot(root);
        waitFor([&] { return list.rowCount() == topFolders; });
        double firstRow = -1;
        QObject::connect(&list, &QAbstractItemModel::rowsInserted, &list, [&] {
            if (firstRow < 0)
                firstRow = 0;
        });
        QElapsedTimer timer;
        timer.start();
        bench::StallWatch watch;
        list.setFilter(filter);
        if (list.rowCount() > 0)
            firstRow = timer.nsecsElapsed() / 1e6;
        waitFor([&] {
            if (firstRow == 0)
                firstRow = timer.nsecsElapsed() / 1e6;
            return !list.isSearching() && list.rowCount() == expectedRows;
        });
        const double done = timer.nsecsElapsed() / 1e6;
        // The turn that ended the wait counts too.
        const double stall = watch.untilNow();
        state.SetIterationTime(done / 1000);
        state.counters["first_rows_ms"] = firstRow;
        state.counters["all_rows_ms"] = done;
        state.counters["longest_stall_ms"] = stall;
        state.counters["rows"] = list.rowCount();
        state.counters["listed_folders"] = double(model.listings().size());
    }
}

// 100 folders of the name, each shown closed below its open parent.
void BM_FileFilter_UnopenedFolderName(benchmark::State &state)
{
    filterUnopened(state, QStringLiteral("part49"), 2 * topFolders);
}

// Every folder holds eleven matches: 55,000 rows and their 5,100 folders.
void BM_FileFilter_UnopenedFileName(benchmark::State &state)
{
    filterUnopened(state, QStringLiteral("analysis_1"),
                   topFolders + topFolders * subFolders * (1 + 11));
}

// The whole tree walked by one filter, then a file made in a folder never
// opened and another filter typed: the walk reads every folder again, and
// the new file's row comes in (with the longest stall).
void BM_FileFilter_AgainAfterAChange(benchmark::State &state)
{
    const QString root = tree();
    const QString made = root + QStringLiteral("/project77/part33/analysis_made.R");
    for (auto _ : state) {
        FileTreeModel model;
        FileListModel list(model);
        model.setRoot(root);
        waitFor([&] { return list.rowCount() == topFolders; });
        list.setFilter(QStringLiteral("part49"));
        waitFor([&] { return !list.isSearching(); });
        list.setFilter(QString());
        QFile(made).open(QIODevice::WriteOnly);
        QElapsedTimer timer;
        timer.start();
        bench::StallWatch watch;
        list.setFilter(QStringLiteral("analysis_made"));
        waitFor([&] { return list.indexOf(made) >= 0; });
        const double found = timer.nsecsElapsed() / 1e6;
        waitFor([&] { return !list.isSearching(); });
        const double done = timer.nsecsElapsed() / 1e6;
        const double stall = watch.untilNow();
        state.SetIterationTime(done / 1000);
        state.counters["found_ms"] = found;
        state.counters["walk_ms"] = done;
        state.counters["longest_stall_ms"] = stall;
        QFile::remove(made);
    }
}

void BM_FileTree_Find(benchmark::State &state)
{
    const QString root = tree();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess find;
        find.start(QStringLiteral("find"), {root});
        find.waitForFinished(-1);
        const qsizetype lines = find.readAllStandardOutput().count('\n');
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["entries"] = double(lines);
    }
    state.counters["debounce_ms"] = FileTreeModel::reloadDelayMs;
}

} // namespace

BENCHMARK(BM_FileTree_Find)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileTree)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileFilter_UnopenedFolderName)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileFilter_UnopenedFileName)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileFilter_AgainAfterAChange)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

