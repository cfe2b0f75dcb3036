// A literal find in files over a generated project of about 15,000 files and
// 150 MB, next to grep -rnF of the same word over the same tree, warm cache.
#include "Search/FindInFiles.h"
#include "BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <string>

using namespace vesk;

namespace {

constexpr int folderCount = 150;
constexpr int filesPerFolder = 100;
constexpr qsizetype fileBytes = 10'000;
// Planted in one file of 40, twice: 750 hits, under the match budget.
const QByteArray word = "zebrafish";

// Held by pointer so that the hooks below decide when the folder is made and removed, instead of
// static construction and destruction. The benchmarks dereference it without a check.
QTemporaryDir *tree = nullptr;
qint64 expectedHits = 0;
// Shortest run in seconds under each of the names walk, walk -i, grep and grep -i; the closing
// summary looks them up by these exact strings.
std::map<std::string, double> best;

void generateTree()
{
    static const char *tokens[] = {"x",      "<-",     "function(", "data",    "mean(",  "summary",
                                   "df$col", "filter", "mutate(",   "value",   "1.5",    "NA",
                                   "TRUE",   "if",     "else",      "return(", "ggplot", "aes(",
                                   "library", "paste0(", "names",  "length(", "%>%",    "\"text\""};
    // The fixed seed repeats the same token sequence, so timings from separate runs are taken over
    // the same text.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, int(std::size(tokens)) - 1);
    tree = new QTemporaryDir;
    for (int f = 0; f < folderCount; ++f) {
        // Ten folders to a package: f = 137 gives /pkg13/R7.
        const QString folder = tree->path() + QString("/pkg%1/R%2").arg(f / 10).arg(f % 10);
        QDir().mkpath(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            QByteArray content;
            // The loop overshoots by at most 10 bytes and the planted words add 33, so the spare
            // 200 spare the buffer from growing.
            content.reserve(fileBytes + 200);
            int column = 0;
            while (content.size() < fileBytes) {
                const char *token = tokens[pick(random)];
                content += token;
                column += int(std::strlen(token)) + 1;
                if (column > 70) {
                    content += '\n';
                    column = 0;
                } else {
                    content += ' ';
                }
            }
            // The running file number picks 0, 40, 80 in the first folder, 20 and 60 in the
            // second, and so on: 375 files of 15,000.
            if ((f * filesPerFolder + i) % 40 == 0) {
                content.insert(content.size() / 3, " " + word + " ");
                // The capitalised copy is a hit only when case is ignored, so such a file holds
                // two hits with case and three without. That is why expectedHits grows by 2.
                content.insert(2 * content.size() / 3, " Zebrafish ");
                content.insert(content.size() / 2, " " + word + "\n");
                expectedHits += 2;
            }
            // The planted files all have an i divisible by 20, so each of them is an .md file; a
            // walk that left those out would find none of the words.
            const char *extension = i % 10 == 0 ? ".md" : ".R";
            QFile file(folder + QString("/file%1").arg(i) + extension);
            // A file left out would change both the amount of text and the number of hits, so the
            // run stops here.
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
            file.write(content);
        }
    }
}

// Keeps the minimum, which is the run least disturbed by other work on the machine.
void record(const std::string &name, double seconds)
{
    auto [it, inserted] = best.try_emplace(name, seconds);
    if (!inserted)
        it->second = std::min(it->second, seconds);
}

void BM_FindWalk(benchmark::State &state)
{
    const bool matchCase = state.range(0) != 0;
    const auto built = TextMatcher::make(SearchOptions{QString::fromLatin1(word), matchCase, false, false});
    // std::get throws if make returned its other alternative. The reference points into built,
    // which has to outlive the loop.
    const TextMatcher &matcher = std::get<TextMatcher>(built);
    qint64 hits = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Reset for each walk, so the counter shows the matches of the last walk and not a sum
        // over the iterations.
        hits = 0;
        FindInFiles::run(tree->path(), {}, matcher, FindInFiles::resultLimit, [&](FindInFiles::Progress p) {
            for (const SearchFileHit &hit : p.hits)
                hits += hit.matches.size();
        });
        record(matchCase ? "walk" : "walk -i",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["matches"] = double(hits);
}

void BM_Grep(benchmark::State &state)
{
    const bool matchCase = state.range(0) != 0;
    const std::string command = std::string("grep -rnF ") + (matchCase ? "" : "-i ") + word.constData()
                                + " '" + QFile::encodeName(tree->path()).constData() + "' > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // grep exits with 1 when it finds nothing and 2 on an error, so the planted words are also
        // what makes 0 the expected status.
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("grep failed");
        record(matchCase ? "grep" : "grep -i",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

BENCHMARK(BM_FindWalk)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Wall time is needed because grep works in a child process, whose CPU time is not counted as this
// process's own.
BENCHMARK(BM_Grep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

[[maybe_unused]] static const bool programSet = vesk::bench::setProgram({
    .before =
        [] {
            generateTree();
            // Warm the page cache so both sides read from memory.
            std::system((std::string("cat -- $(find '") + QFile::encodeName(tree->path()).constData()
                         + "' -type f) > /dev/null")
                            .c_str());
            std::printf("tree: %d files, about %lld MB, %lld case-sensitive hits planted\n",
                        folderCount * filesPerFolder,
                        static_cast<long long>(qint64(folderCount) * filesPerFolder * fileBytes / 1'000'000),
                        static_cast<long long>(expectedHits));
        },
    .after =
        [] {
            for (const auto &[walk, grep] : {std::pair{"walk", "grep"}, std::pair{"walk -i", "grep -i"}}) {
                // A benchmark filter can leave one side unrun; best[] would then insert a zero and
                // spoil the ratio. A ratio above 1 means the walk was slower: 300 ms against 200
                // ms prints 1.50.
                if (best.count(walk) && best.count(grep))
                    std::printf("%s: %.1f ms, %s: %.1f ms, ratio %.2f\n", walk, best[walk] * 1000, grep,
                                best[grep] * 1000, best[walk] / best[grep]);
            }
            delete tree;
        },
});
