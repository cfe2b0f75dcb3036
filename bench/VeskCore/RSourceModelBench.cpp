// Tokenizing and modelling a 50,000-line R file made of the R code that the
// installed R ships (only files that parse on their own in UTF-8), one
// keystroke's incremental re-lex in it, and R's own parse() of the same file.

#include "RSyntax/RSourceModel.h"
#include "RSyntax/RSyntax.h"
#include "RSyntax/RTokenizer.h"
#include "BenchMain.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vesk;

namespace {

// Falls back to a fixed path when Rscript isn't on PATH; if that is missing as well, the process
// fails to start and runR reports it.
QString rscript()
{
    const QString path = QStandardPaths::findExecutable(QStringLiteral("Rscript"));
    return path.isEmpty() ? QStringLiteral("/usr/bin/Rscript") : path;
}

// Runs a piece of R code to its end, blocking for at most ten minutes, and returns what it
// printed. A failed start, a timeout or a non-zero exit status prints R's error output and gives
// an empty string, so callers must cope with empty output.
QString runR(const QString &code, const QStringList &arguments)
{
    QProcess r;
    r.start(rscript(), QStringList{"--vanilla", "-e", code} + arguments);
    if (!r.waitForFinished(600000) || r.exitCode() != 0) {
        std::fprintf(stderr, "Rscript failed: %s\n", r.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(r.readAllStandardOutput());
}

// The directory object owns the files on disk and removes them when it is destroyed, so `path` is
// valid only as long as the Corpus lives.
struct Corpus {
    QTemporaryDir dir;
    QString path;
    QString text;
    qint64 lines = 0;
};

// Builds the corpus on the first call and returns the same object afterwards. It collects the R
// files, lets R pick those that parse, and joins their lines up to 50,000.
Corpus &corpus()
{
    static Corpus c = [] {
        Corpus built;
        QStringList files;
        QSet<QString> seen;
        const QStringList roots = {"/usr/lib/R", "/usr/share/R", "/usr/lib/R/site-library", "/usr/lib/R/library"};
        for (const QString &root : roots) {
            QDirIterator it(root, {"*.R"}, QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
            while (it.hasNext()) {
                // The roots overlap, since /usr/lib/R/library lies inside /usr/lib/R, and links
                // are followed. Comparing canonical paths keeps a file reached in several ways
                // from being listed twice.
                const QString canonical = QFileInfo(it.next()).canonicalFilePath();
                if (!seen.contains(canonical)) {
                    seen.insert(canonical);
                    files << canonical;
                }
            }
        }
        // Directory order isn't fixed; sorting gives the same corpus on each run with the same
        // installed files.
        files.sort();
        QFile list(built.dir.filePath("files.txt"));
        list.open(QIODevice::WriteOnly);
        list.write(files.join('\n').toUtf8());
        // R reads this list in another process, so it must be flushed and closed before runR
        // starts.
        list.close();
        // R prints the name of each file that is valid UTF-8 and parses, one per line; `try` lets
        // the loop go on past a file with a syntax error.
        const QString ok = runR(QStringLiteral(
            "for (f in readLines(commandArgs(TRUE)[1])) { x <- readLines(f, warn = FALSE, encoding = 'UTF-8');"
            " if (all(validUTF8(x)) && !inherits(try(parse(text = x, keep.source = FALSE), silent = TRUE),"
            " 'try-error')) cat(f, '\\n', sep = '') }"), {list.fileName()});
        QString text;
        qint64 lines = 0;
        const QStringList parsing = ok.split('\n', Qt::SkipEmptyParts);
        // Starts over from the first file until the line count is reached: 20,000 lines of source
        // would be used twice in full and then half again. Without the check for an empty list, a
        // failed R run would loop for ever.
        while (lines < 50000 && !parsing.isEmpty()) {
            for (const QString &f : parsing) {
                QFile file(f);
                file.open(QIODevice::ReadOnly);
                QString body = QString::fromUtf8(file.readAll());
                body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                if (!body.endsWith('\n'))
                    body += '\n';
                const QStringList bodyLines = body.split('\n');
                // The text ends in a newline, so split gives an empty last element, which the
                // condition leaves out: "a\nb\n" splits into three parts but counts as two lines.
                for (qsizetype i = 0; i + 1 < bodyLines.size() && lines < 50000; ++i, ++lines)
                    text += bodyLines[i] + '\n';
                if (lines >= 50000)
                    break;
            }
        }
        built.text = text;
        built.lines = lines;
        built.path = built.dir.filePath("corpus.R");
        QFile out(built.path);
        out.open(QIODevice::WriteOnly);
        // `out` is closed when the lambda ends, so the file is complete by the time anyone can
        // read its path.
        out.write(text.toUtf8());
        std::fprintf(stderr, "corpus: %d parsing files, %lld lines, %lld UTF-16 units\n", int(parsing.size()),
                     lines, qint64(text.size()));
        return built;
    }();
    return c;
}

void tokenizeWholeFile(benchmark::State &state)
{
    const QString &text = corpus().text;
    for (auto _ : state)
        benchmark::DoNotOptimize(RTokenizer::tokenize(text));
    // QString holds UTF-16, two bytes a unit, so the rate is in bytes of memory and not of the
    // UTF-8 file.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void buildSourceModel(benchmark::State &state)
{
    const QString &text = corpus().text;
    qint64 tokens = 0;
    for (auto _ : state) {
        RSourceModel model;
        model.reset(text);
        // Set back in each iteration, so the counter gives the tokens of one pass and not of the
        // whole run.
        tokens = 0;
        model.relex(text, [&](qint64, TextRange, const QList<RToken> &line) { tokens += line.size(); });
        benchmark::DoNotOptimize(model);
    }
    state.counters["tokens"] = double(tokens);
}

// One keystroke inside a name in the middle of the file: the edit report and
// the re-lex. Iterations alternately type and delete the letter; with
// `modelOnly` the text edit itself (a 3 MB move in QString) is not timed.
void keystroke(benchmark::State &state, bool modelOnly)
{
    // A copy, because the loop edits it; the corpus that the other benchmarks share stays as it
    // was.
    QString text = corpus().text;
    RSourceModel model;
    model.reset(text);
    // This full pass happens before timing starts, so the first timed keystroke already finds a
    // model that is up to date.
    model.relex(text, [](qint64, TextRange, const QList<RToken> &) {});
    // Three characters into the first "function" after the middle, so typing gives "funzction" and
    // deleting restores the keyword.
    qint64 at = text.indexOf(QStringLiteral("function"), text.size() / 2) + 3;
    qint64 visited = 0;
    bool typed = false;
    for (auto _ : state) {
        if (modelOnly)
            state.PauseTiming();
        if (typed)
            text.remove(at, 1);
        else
            text.insert(at, u'z');
        if (modelOnly)
            state.ResumeTiming();
        // The range is in terms of the text before the edit, followed by the new length, while
        // `text` already holds the result. Deleting thus reports one character replaced by none,
        // and typing an empty range replaced by one.
        if (typed)
            model.replaceCharacters({at, 1}, 0, text);
        else
            model.replaceCharacters({at, 0}, 1, text);
        typed = !typed;
        model.relex(text, [&](qint64, TextRange, const QList<RToken> &) { ++visited; });
    }
    // The callback runs once per line that is lexed again, so this average shows how far an edit
    // spreads.
    state.counters["linesPerKeystroke"] = double(visited) / double(state.iterations());
}

// What a command or a caret move costs: a snapshot of the model and the
// statement around a line in the middle of the file.
void snapshotAndStatement(benchmark::State &state)
{
    const QString &text = corpus().text;
    RSourceModel model;
    model.reset(text);
    model.relex(text, [](qint64, TextRange, const QList<RToken> &) {});
    for (auto _ : state) {
        const auto snapshot = model.snapshot(text);
        // The snapshot is taken anew in each iteration, so its cost is part of the figure along
        // with the statement lookup.
        benchmark::DoNotOptimize(RSyntax::statementRange(*snapshot, model.lineCount() / 2));
    }
}

BENCHMARK(tokenizeWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(buildSourceModel)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keystroke, withTextEdit, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystroke, modelOnly, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(snapshotAndStatement)->Unit(benchmark::kMicrosecond);

} // namespace

// Building the corpus here keeps it out of the timed runs. R then parses the same file five times
// with and without source references and prints the median elapsed time in milliseconds; if R
// fails, this line is left out.
[[maybe_unused]] static const bool programSet = vesk::bench::setProgram({.before = [] {
    corpus();
    const QString r = runR(QStringLiteral(
        "f <- commandArgs(TRUE)[1]; t <- function(k) median(sapply(1:5, function(i) system.time("
        "parse(f, encoding = 'UTF-8', keep.source = k))[['elapsed']])) * 1000;"
        "cat(sprintf('R parse() of the same file: %.0f ms (keep.source = FALSE), %.0f ms (keep.source = TRUE)\\n',"
        " t(FALSE), t(TRUE)))"), {corpus().path});
    std::fprintf(stderr, "%s", r.toUtf8().constData());
}});
