// Replace All over 1,000 closed files of a project (40 lines each, five
// matches in every file) and 10 open scripts, confirmed at once: the time
// from the answer until the search after it has finished, and the longest
// stretch of main-thread work meanwhile (the gap between two ticks of a
// 5 ms timer). Next to it, what the replacement did in one turn of the
// event loop before: the same 1,000 files read, replaced and written with
// DocumentStore::write on the main thread, timed whole. Offscreen, warm
// cache.
#include "StallWatch.h"

#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Panes/FindModel.h"
#include "Panes/FindReplacer.h"
#include "Preferences/Preferences.h"
#include "Search/SearchableFiles.h"
#include "BenchMain.h"
#include "BenchWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace vesk;
using vesk::bench::StallWatch;

namespace {

using bench::waitFor;

constexpr int fileCount = 1000;
constexpr int openCount = 10;

QByteArray fileText(const char *word)
{
    QByteArray text;
    for (int line = 0; line < 40; ++line) {
        if (line % 8 == 0)
            text += QByteArray("result <- ") + word + "(data, line = " + QByteArray::number(line) + ")\n";
        else
            text += "value <- mean(c(1, 2, 3)) + " + QByteArray::number(line) + "\n";
    }
    return text;
}

struct Project {
    QTemporaryDir home;
    QString root = home.filePath(QStringLiteral("p"));
    Preferences preferences{home.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<Workspace> workspace;

    Project()
    {
        preferences.registerDefaults();
        Workspace::Services services;
        services.findR = [](const QString &) { return std::nullopt; };
        services.historyFolder = home.filePath(QStringLiteral("History"));
        // The question is answered "Replace All" at once.
        services.presenter = [](const WorkspaceAlert &, QObject *, WorkspaceAlert::Answer answer) { answer(0); };
        workspace = std::make_unique<Workspace>(preferences, services);
        QDir().mkpath(root);
        workspace->setProjectURL(QUrl::fromLocalFile(root));
    }
    // Every file holds `word` again; the open scripts too.
    void reset(const char *word)
    {
        DocumentStore &documents = workspace->documents();
        for (int i = 0; i < fileCount; ++i) {
            QFile file(root + QStringLiteral("/f%1.R").arg(i, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(fileText(word));
        }
        for (int i = 0; i < openCount; ++i) {
            const QUrl url = QUrl::fromLocalFile(root + QStringLiteral("/f%1.R").arg(i, 4, 10, QLatin1Char('0')));
            if (!documents.script(url))
                documents.open(url);
            documents.script(url)->setText(QString::fromUtf8(fileText(word)));
        }
    }
    FindModel &find() { return workspace->find(); }
    bool finished() { return find().status() == FindModel::Status::finished; }
};

Project *project = nullptr;

void BM_ReplaceAll_1000Files(benchmark::State &state)
{
    Project &p = *project;
    FindModel &find = p.find();
    double longest = 0;
    for (auto _ : state) {
        p.reset("oldName");
        p.workspace->findReplacer().setReplacement(QStringLiteral("newName"));
        find.setQuery(QStringLiteral("oldName"));
        find.search(0);
        waitFor([&] { return p.finished(); });
        if (find.results().size() != fileCount) {
            state.SkipWithError("the search found another number of files");
            return;
        }
        StallWatch watch;
        QElapsedTimer timer;
        timer.start();
        p.workspace->findReplacer().confirmReplaceAll();
        waitFor([&] { return p.finished(); });
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        longest = std::max(longest, watch.longest);
        if (find.matchCount() != 0) {
            state.SkipWithError("matches were left");
            return;
        }
    }
    state.counters["longest_stall_ms"] = longest;
}

// The anchor: the closed files' share of the work in one turn.
void BM_ReadReplaceWriteInOneTurn_1000Files(benchmark::State &state)
{
    Project &p = *project;
    for (auto _ : state) {
        p.reset("oldName");
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < fileCount; ++i) {
            const QString path = p.root + QStringLiteral("/f%1.R").arg(i, 4, 10, QLatin1Char('0'));
            const std::optional<QByteArray> bytes = SearchableFiles::readBytes(path);
            if (!bytes || !DocumentStore::write(QByteArray(*bytes).replace("oldName", "newName"), path)) {
                state.SkipWithError("a file could not be rewritten");
                return;
            }
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

} // namespace

BENCHMARK(BM_ReplaceAll_1000Files)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReplaceWriteInOneTurn_1000Files)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

[[maybe_unused]] static const bool programSet = vesk::bench::setProgram({
    .before = [] { project = new Project; },
    .after = [] { delete project; },
});
