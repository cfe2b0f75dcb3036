// Find in files over a hit-heavy tree of real R text, made from the
// installed R library (each function of each namespace deparsed into
// <package>/R/<name>.R, each help page into <package>/man/): the walk alone
// next to grep -rnF of the same word, and from Return in the Find tab's
// query field to the last result row shown, offscreen, with the longest
// event-loop stall meanwhile. Last, `(` with the model's match limit raised
// to 100,000: the time to the last row, the longest stall, and a scroll and
// a click on a row while the matches stream in. Best of three, warm cache.
#include "BuildPaths.h"
#include "Panes/FindListModel.h"
#include "Panes/FindModel.h"
#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "Search/FindInFiles.h"
#include "Views/Controls/SearchField.h"
#include "Views/FindNavigator/FindNavigator.h"
#include "Views/FindNavigator/FindResultsList.h"
#include "Views/Navigator/NavigatorView.h"
#include "BenchMain.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace vesk;

namespace {

// Set by makeTree() before a benchmark runs. The walk, grep and the tab's project all read it, so
// they search the same folder.
QString treeFolder;

// The folder arrives as the argument after the script. `safe` turns function names into file
// names: `%in%` becomes `_in_.R`, and `.onLoad` becomes `_onLoad.R`, so it is no hidden file. Two
// names that map to the same file leave only the later one. Packages whose namespace does not load
// are skipped, and `man` is made only when there are help pages.
const char *treeScript = R"R(
out <- commandArgs(TRUE)[1]
safe <- function(x) sub("^\\.", "_", gsub("[^A-Za-z0-9._-]", "_", x))
for (p in rownames(installed.packages())) {
  ns <- tryCatch(suppressMessages(asNamespace(p)), error = function(e) NULL)
  if (is.null(ns)) next
  dir.create(file.path(out, p, "R"), recursive = TRUE, showWarnings = FALSE)
  for (n in ls(ns, all.names = TRUE)) {
    f <- tryCatch(get(n, envir = ns), error = function(e) NULL)
    if (!is.function(f)) next
    writeLines(deparse(f), file.path(out, p, "R", paste0(safe(n), ".R")))
  }
  db <- tryCatch(tools::Rd_db(p), error = function(e) list())
  if (length(db)) {
    dir.create(file.path(out, p, "man"), showWarnings = FALSE)
    for (name in names(db))
      writeLines(paste(as.character(db[[name]]), collapse = ""), file.path(out, p, "man", basename(name)))
  }
}
)R";

// Makes the tree once and keeps it between runs. A library that has changed since is not picked up
// until `.done` or the folder is removed.
void makeTree()
{
    treeFolder = vesk::test::sourceDir() + QStringLiteral("/build/bench-data/r-library-tree");
    if (QFileInfo::exists(treeFolder + QStringLiteral("/.done")))
        return;
    // Without `.done` the folder may hold part of an earlier attempt, so the tree is made again
    // from nothing.
    QDir(treeFolder).removeRecursively();
    QDir().mkpath(treeFolder);
    QProcess r;
    r.start(QStringLiteral("Rscript"), {QStringLiteral("--vanilla"), QStringLiteral("-e"), QString::fromUtf8(treeScript),
                                        treeFolder});
    // -1 waits without a time limit. The wait also returns false when Rscript cannot be started.
    // Every benchmark needs the tree, so the program ends here.
    if (!r.waitForFinished(-1) || r.exitCode() != 0) {
        std::fprintf(stderr, "making the tree failed: %s\n", r.readAllStandardError().constData());
        std::exit(1);
    }
    // Written last, after R has succeeded, so an interrupted run leaves no marker. Only its
    // existence counts; it stays empty.
    QFile done(treeFolder + QStringLiteral("/.done"));
    done.open(QIODevice::WriteOnly);
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Benchmarks get an index into `words` as their argument, so the same index means the same word
// and limit for the walk and the tab.
struct Words {
    const char *word;
    qint64 limit;
};
// `function` hits nearly every file: its limit is raised so both tools do
// the same work.
const Words words[] = {{"missing", FindInFiles::resultLimit}, {"warning", FindInFiles::resultLimit},
                       {"is.null(", FindInFiles::resultLimit}, {"function", 10'000'000},
                       {"qzxjvkwh", FindInFiles::resultLimit}};

void BM_Walk(benchmark::State &state)
{
    const Words &w = words[state.range(0)];
    // Built once, outside the timed part. std::get throws if make() returned anything but a
    // matcher.
    const auto built = TextMatcher::make(SearchOptions{QString::fromLatin1(w.word), true, false, false});
    qint64 files = 0;
    for (auto _ : state) {
        // Reset for each iteration, so the counter shows the files of the last walk and not the
        // sum of three.
        files = 0;
        const auto start = std::chrono::steady_clock::now();
        FindInFiles::run(treeFolder, {}, std::get<TextMatcher>(built), w.limit,
                         [&](FindInFiles::Progress p) { files += p.hits.size(); });
        state.SetIterationTime(seconds(start));
    }
    state.SetLabel(w.word);
    state.counters["hit files"] = double(files);
}

void BM_Grep(benchmark::State &state)
{
    const Words &w = words[state.range(0)];
    // The quotes keep the shell from reading the bracket in `is.null(`, and -F makes grep take it
    // literally. The time includes starting the shell and grep.
    const std::string command = std::string("grep -rnF -- '") + w.word + "' '" + QFile::encodeName(treeFolder).constData()
                                + "' > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // grep exits with 1 when nothing matches, which is a valid run for a rare word, so only a
        // negative result, no shell started, is an error.
        if (std::system(command.c_str()) < 0)
            state.SkipWithError("grep failed");
        state.SetIterationTime(seconds(start));
    }
    state.SetLabel(w.word);
}

// The Find tab of a workspace on the tree, shown offscreen.
struct Tab {
    // Members are destroyed from the last to the first: the view goes before its workspace, the
    // workspace before the preferences, and the folder with their files last.
    QTemporaryDir home;
    Preferences preferences{home.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<NavigatorView> view;

    Tab()
    {
        preferences.registerDefaults();
        Workspace::Services services;
        services.findR = [](const QString &) { return std::nullopt; };
        services.historyFolder = home.filePath(QStringLiteral("History"));
        workspace = std::make_unique<Workspace>(preferences, services);
        workspace->setProjectURL(QUrl::fromLocalFile(treeFolder));
        // Chosen before the view is made, because navigator() needs the view's pane to be the
        // FindNavigator.
        workspace->viewState().setNavigatorTab(NavigatorTab::Find);
        view = std::make_unique<NavigatorView>(*workspace);
        view->resize(300, 900);
        view->show();
    }
    FindNavigator &navigator() const { return *qobject_cast<FindNavigator *>(view->pane()); }

    // A scrollMs or clickMs of -1 means not measured. search() uses it to do each only once, and
    // it stays -1 if the search finishes with too few rows.
    struct Run {
        double seconds = 0;
        double stallMs = 0;
        qint64 rows = 0;
        double scrollMs = -1;
        double clickMs = -1;
    };
    // Return in the field until the last row is in the list and painted.
    Run search(const QString &query, bool poke)
    {
        FindModel &find = workspace->find();
        // Iterations repeat the same word, so the previous query is cleared and its events handled
        // before the clock starts.
        find.setQuery(QString());
        QCoreApplication::processEvents();
        QLineEdit *field = navigator().queryField()->field();
        field->setText(query);
        Run run;
        QElapsedTimer beat;
        beat.start();
        qint64 last = 0;
        QTimer ticker;
        ticker.setInterval(1);
        // A tick is due every millisecond, so a longer gap is time the event loop was held up:
        // ticks at 10 and 45 ms give a stall of 35. The first gap counts from the start of `beat`.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = beat.elapsed();
            run.stallMs = std::max(run.stallMs, double(now - last));
            last = now;
        });
        ticker.start();
        const auto start = std::chrono::steady_clock::now();
        find.setQuery(query);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers the key before it returns. The loop below reads the status straight
        // after, so Return must have moved it off `finished` by then, or the loop would end at
        // once.
        QApplication::sendEvent(field, &press);
        QListView *list = navigator().results()->list();
        FindListModel &rows = navigator().results()->rows();
        while (find.status() != FindModel::Status::finished) {
            // The ticker also wakes this wait, so the status and row count are looked at again
            // even when the search delivers nothing.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (poke && run.scrollMs < 0 && rows.rowCount() > 20'000) {
                const auto at = std::chrono::steady_clock::now();
                // Half the range puts rows in the middle of the list in view. Handling events
                // inside the timed part counts the work the jump has queued, along with whatever
                // else is waiting.
                list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
                QCoreApplication::processEvents();
                run.scrollMs = seconds(at) * 1000;
            }
            if (poke && run.clickMs < 0 && rows.rowCount() > 40'000) {
                const auto at = std::chrono::steady_clock::now();
                // In viewport coordinates, so the click lands on whichever row is near the top
                // after the scroll above, not on a fixed match.
                const QPointF at30(80, 30);
                QMouseEvent down(QEvent::MouseButtonPress, at30, list->viewport()->mapToGlobal(at30), Qt::LeftButton,
                                 Qt::LeftButton, Qt::NoModifier);
                // The release names the left button as its cause but reports no button still held,
                // as Qt does for a real click.
                QMouseEvent up(QEvent::MouseButtonRelease, at30, list->viewport()->mapToGlobal(at30), Qt::LeftButton,
                               Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(list->viewport(), &down);
                QApplication::sendEvent(list->viewport(), &up);
                QCoreApplication::processEvents();
                run.clickMs = seconds(at) * 1000;
            }
        }
        list->scrollToBottom();
        // repaint() paints at once, where update() would only queue it, so the last row is drawn
        // before the clock is read. No events are handled after the loop, so this paint counts in
        // `seconds` but not in `stallMs`.
        list->viewport()->repaint();
        run.seconds = seconds(start);
        run.rows = rows.rowCount();
        ticker.stop();
        return run;
    }
};

// A pointer, because widgets need the application object and a static Tab would be built before
// main(). Made in `.before`, deleted in `.after`, and shared by the tab benchmarks.
Tab *tab = nullptr;

void BM_TabReturnToLastRow(benchmark::State &state)
{
    const Words &w = words[state.range(0)];
    tab->workspace->find().setMatchLimit(w.limit);
    Tab::Run run;
    double stall = 0;
    for (auto _ : state) {
        run = tab->search(QString::fromLatin1(w.word), false);
        // The worst stall of all iterations is kept, while the row count comes from the last run.
        stall = std::max(stall, run.stallMs);
        state.SetIterationTime(run.seconds);
    }
    // The tab is shared, so the usual limit is put back for whatever runs next.
    tab->workspace->find().setMatchLimit(FindInFiles::resultLimit);
    state.SetLabel(w.word);
    state.counters["rows"] = double(run.rows);
    state.counters["stall ms"] = stall;
}

void BM_TabParenthesis100k(benchmark::State &state)
{
    tab->workspace->find().setMatchLimit(100'000);
    Tab::Run run;
    for (auto _ : state) {
        // `true` turns on the scroll and the click, whose cost is then part of the run's time and
        // can show up in its stall. The counters below are those of the last run.
        run = tab->search(QStringLiteral("("), true);
        state.SetIterationTime(run.seconds);
    }
    tab->workspace->find().setMatchLimit(FindInFiles::resultLimit);
    state.counters["rows"] = double(run.rows);
    state.counters["stall ms"] = run.stallMs;
    state.counters["scroll ms"] = run.scrollMs;
    state.counters["click ms"] = run.clickMs;
}

void BM_WalkParenthesis100k(benchmark::State &state)
{
    const auto built = TextMatcher::make(SearchOptions{QStringLiteral("("), true, false, false});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The same query and limit as the tab's run with the hits dropped, so the difference
        // between the two is what the tab adds.
        FindInFiles::run(treeFolder, {}, std::get<TextMatcher>(built), 100'000, [](FindInFiles::Progress) {});
        state.SetIterationTime(seconds(start));
    }
}

} // namespace

// The initialiser runs before main() and hands over the two hooks; the variable itself is not
// read.
[[maybe_unused]] static const bool programSet = vesk::bench::setProgram({
    .before =
        [] {
            // Has to come first: the warm-up, the count and the Tab all use treeFolder.
            makeTree();
            // Warm the page cache so every side reads from memory.
            std::system((std::string("grep -rF qzxjvkwh '") + QFile::encodeName(treeFolder).constData()
                         + "' > /dev/null")
                            .c_str());
            qint64 files = 0, bytes = 0;
            // QDir::Files without QDir::Hidden leaves `.done` out of the count.
            for (QDirIterator it(treeFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
                it.next();
                ++files;
                bytes += it.fileInfo().size();
            }
            std::printf("tree: %lld files, %.1f MB\n", static_cast<long long>(files), double(bytes) / 1e6);
            tab = new Tab;
            // Five words with three benchmarks each give 15 entries. `i` reaches them as
            // state.range(0).
            for (int i = 0; i < int(std::size(words)); ++i) {
                // Alternating, so load changes hit both sides alike.
                benchmark::RegisterBenchmark("Walk", BM_Walk)
                    ->Arg(i)
                    ->Iterations(3)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark("Grep", BM_Grep)
                    ->Arg(i)
                    ->Iterations(3)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark("TabReturnToLastRow", BM_TabReturnToLastRow)
                    ->Arg(i)
                    ->Iterations(3)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
            benchmark::RegisterBenchmark("WalkParenthesis100k", BM_WalkParenthesis100k)
                ->Iterations(2)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("TabParenthesis100k", BM_TabParenthesis100k)
                ->Iterations(2)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        },
    .after = [] { delete tab; },
});
